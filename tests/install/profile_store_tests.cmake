# The profiles: the program's own preferences as the first, each further one a preferences folder of its own.
lumora_add_test(NAME profile_store_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ProfileStoreTest.cpp
    LIBS lumora_install)
