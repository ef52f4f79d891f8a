lumora_add_test(NAME addon_manager_view_tests
    SOURCES ${CMAKE_SOURCE_DIR}/tests/windows/AddonManagerFixture.cpp
            ${CMAKE_SOURCE_DIR}/tests/windows/AddonManagerFixture.h
            ${CMAKE_CURRENT_LIST_DIR}/QtAddonManagerWinViewTest.cpp
    LIBS lumora_ui
    GUI)
