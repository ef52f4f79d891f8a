lumora_add_test(NAME file_verification_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/FileVerificationTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/InstallTestSupport.cpp
            ${CMAKE_CURRENT_LIST_DIR}/InstallTestSupport.h
    LIBS lumora_install ZLIB::ZLIB)
