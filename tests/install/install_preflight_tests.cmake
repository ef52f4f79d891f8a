lumora_add_test(NAME install_preflight_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/InstallPreflightTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/InstallTestSupport.cpp
            ${CMAKE_CURRENT_LIST_DIR}/InstallTestSupport.h
    LIBS lumora_install ZLIB::ZLIB)
