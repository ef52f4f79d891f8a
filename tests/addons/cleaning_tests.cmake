lumora_add_test(NAME cleaning_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/CleaningTest.cpp
    LIBS lumora_addons)
