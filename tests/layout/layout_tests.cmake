lumora_add_test(NAME layout_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/LumraFunctionsTest.cpp ${CMAKE_CURRENT_LIST_DIR}/AddOnPlacesTest.cpp
    LIBS lumora_layout)
