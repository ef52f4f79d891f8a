lumora_add_test(NAME addon_manager_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/AddonManagerFixture.cpp
            ${CMAKE_CURRENT_LIST_DIR}/AddonManagerFixture.h
            ${CMAKE_CURRENT_LIST_DIR}/AddonManagerListTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/AddonManagerActionsTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/AddonManagerBrowsingTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/ContrastColorsTest.cpp
    LIBS lumora_windows)
