# Updates into game folders holding links, entries of the wrong kind, names that differ only in case,
# leftovers of a killed run, and full or read-only disks.
lumora_add_test(NAME game_folder_shapes_tests OWN_APPLICATION
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/GameFolderShapesTest.cpp
            ${CMAKE_SOURCE_DIR}/tests/windows/installer/InstallerFixture.cpp
            ${CMAKE_SOURCE_DIR}/tests/windows/FakeViews.h
    LIBS lumora_windows)
