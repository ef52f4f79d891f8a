lumora_add_test(NAME installer_update_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/InstallerUpdateTest.cpp ${CMAKE_CURRENT_LIST_DIR}/InstallerFixture.cpp
    LIBS lumora_windows)
