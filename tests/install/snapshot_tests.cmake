lumora_add_test(NAME snapshot_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/SavedVariablesSnapshotsTest.cpp
    LIBS lumora_install)
