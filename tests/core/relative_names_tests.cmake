lumora_add_test(NAME relative_names_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/RelativeNamesTest.cpp ${CMAKE_CURRENT_LIST_DIR}/RecordsTest.cpp
    LIBS lumora_core)
