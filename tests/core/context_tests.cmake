# The context an update runs in and the update value it holds.
lumora_add_test(NAME context_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/LumoraContextTest.cpp
    LIBS lumora_layout)
