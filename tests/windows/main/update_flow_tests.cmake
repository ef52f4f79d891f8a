# The whole update through the main window's logic against the reference server on loopback.
lumora_add_test(NAME update_flow_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/UpdateFlowTest.cpp ${CMAKE_SOURCE_DIR}/tests/windows/FakeViews.h
    LIBS lumora_windows)
