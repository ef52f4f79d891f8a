lumora_add_test(NAME useful_functions_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/UsefulFunctionsTest.cpp
    LIBS lumora_core)
