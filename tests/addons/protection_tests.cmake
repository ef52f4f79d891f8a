lumora_add_test(NAME protection_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/UnifiedNoPatchTest.cpp
    LIBS lumora_addons)
