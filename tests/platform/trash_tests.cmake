lumora_add_test(NAME trash_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/TrashTest.cpp
    LIBS lumora_layout)
