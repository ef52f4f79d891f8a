lumora_add_test(NAME dropped_files_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/DroppedFilesTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/InstallTestSupport.cpp
            ${CMAKE_CURRENT_LIST_DIR}/InstallTestSupport.h
    LIBS lumora_install ZLIB::ZLIB)
