# Finding the game's installations in a fake home folder and on fake mounted disks.
lumora_add_test(NAME installation_finder_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/InstallationFinderTest.cpp
    LIBS lumora_install)
