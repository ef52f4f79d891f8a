lumora_add_test(NAME window_look_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/WindowLookTest.cpp
    LIBS lumora_ui
    GUI OWN_APPLICATION)
