lumora_add_test(NAME uninstall_view_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/QtUninstallViewTest.cpp
    LIBS lumora_ui
    GUI)
