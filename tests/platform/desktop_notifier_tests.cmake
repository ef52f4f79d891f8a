# Desktop notifications over a session bus of the test's own, with a notification service of its own.
lumora_add_test(NAME desktop_notifier_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/FreedesktopNotifierTest.cpp
    LIBS lumora_platform Qt6::DBus)
