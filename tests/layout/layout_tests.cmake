lumora_add_test(NAME layout_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/LumraFunctionsTest.cpp
    LIBS lumora_layout)
