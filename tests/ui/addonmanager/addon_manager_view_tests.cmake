lumora_add_test(NAME addon_manager_view_tests
    SOURCES ${CMAKE_SOURCE_DIR}/tests/windows/addonmanager/AddonManagerFixture.cpp
            ${CMAKE_SOURCE_DIR}/tests/windows/addonmanager/AddonManagerFixture.h
            ${CMAKE_CURRENT_LIST_DIR}/QtAddonManagerWinViewTest.cpp
    LIBS lumora_ui
    GUI)
# Not a test: shows the window on a game folder, for looking at it (see its source).
add_executable(addonmanager_showcase ${CMAKE_CURRENT_LIST_DIR}/AddonManagerShowcase.cpp)
target_link_libraries(addonmanager_showcase PRIVATE lumora_build_settings lumora_ui Qt6::Test)
