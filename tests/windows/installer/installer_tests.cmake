lumora_add_test(NAME installer_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/InstallerFixture.cpp
            ${CMAKE_CURRENT_LIST_DIR}/InstallerFixture.h
            ${CMAKE_CURRENT_LIST_DIR}/InstallerTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/InstallerChoicesTest.cpp
    LIBS lumora_windows)
