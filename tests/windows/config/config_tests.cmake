# The configuration window and the restore of cleaned addons, driven through scripted views.
lumora_add_test(NAME config_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ConfigWindowTest.cpp
            ${CMAKE_SOURCE_DIR}/tests/windows/restore/RestoreCleanWinTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/ConfigureFlowTest.cpp
            ${CMAKE_SOURCE_DIR}/tests/windows/FakeViews.h ${CMAKE_CURRENT_LIST_DIR}/FakeConfigViews.h
            ${CMAKE_SOURCE_DIR}/tests/windows/restore/FakeRestoreViews.h
    LIBS lumora_windows)
