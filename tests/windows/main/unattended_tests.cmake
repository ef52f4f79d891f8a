# The pieces of the runs without a window: their JSON output, the notice after a background run, and the
# distribution named on the command line.
lumora_add_test(NAME unattended_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/HeadlessOutputTest.cpp
            ${CMAKE_SOURCE_DIR}/tests/windows/app/BackgroundRunNoticeTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/DistributionChoiceTest.cpp
    LIBS lumora_windows)
