# The steps of one update driven without a window, two updates side by side against the reference server.
lumora_add_test(NAME update_sequencer_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/UpdateSequencerTest.cpp
    LIBS lumora_windows)
