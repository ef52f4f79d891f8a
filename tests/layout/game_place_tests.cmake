lumora_add_test(NAME game_place_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/GamePlaceTest.cpp
    LIBS lumora_layout)
