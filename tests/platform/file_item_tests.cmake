lumora_add_test(NAME file_item_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/FileItemTest.cpp
    LIBS lumora_platform)
