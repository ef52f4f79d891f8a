# The promises of the platform's Windows files, run under Wine (scripts/windows-test.sh).
if(NOT WIN32)
    return()
endif()
lumora_add_test(NAME windows_platform_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/WindowsPlatformTest.cpp
    LIBS lumora_platform lumora_install)
