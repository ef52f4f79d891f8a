lumora_add_test(NAME extraction_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ExtractionTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/InstallTestSupport.cpp
            ${CMAKE_CURRENT_LIST_DIR}/InstallTestSupport.h
    LIBS lumora_install ZLIB::ZLIB)
