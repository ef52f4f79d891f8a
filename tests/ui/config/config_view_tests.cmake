# The Qt views of the configuration window, the restore window and the replace prompt, offscreen.
lumora_add_test(NAME config_view_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/QtConfigViewsTest.cpp
    LIBS lumora_ui
    GUI)
