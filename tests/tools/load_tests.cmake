# 200 concurrent sessions against one server; labelled so it can be told apart (ctest -L load / -LE load),
# and run alone, as it keeps every core busy for its whole run.
lumora_add_test(NAME tools_load_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/LoadTest.cpp ${CMAKE_CURRENT_LIST_DIR}/WireClient.cpp ${CMAKE_CURRENT_LIST_DIR}/WireClient.h
    LIBS lumora_tools Qt6::Network
    SERIAL
    LABELS load)
