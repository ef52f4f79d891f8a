lumora_add_test(NAME main_window_gui_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/QtMainWindowTest.cpp
    LIBS lumora_ui
    GUI OWN_APPLICATION)
