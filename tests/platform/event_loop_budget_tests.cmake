lumora_add_test(NAME event_loop_budget_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/EventLoopBudgetTest.cpp
    LIBS lumora_platform)
