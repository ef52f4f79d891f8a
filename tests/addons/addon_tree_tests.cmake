lumora_add_test(NAME addon_tree_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/AddOnTreeTest.cpp
    LIBS lumora_addons)
