lumora_add_test(NAME preupdate_backup_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/PreUpdateBackupsTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/InstallTestSupport.cpp
            ${CMAKE_CURRENT_LIST_DIR}/InstallTestSupport.h
    LIBS lumora_install ZLIB::ZLIB)
