lumora_add_test(NAME addon_archive_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/AddOnArchiveTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/ZipWriter.h
    LIBS lumora_install)
