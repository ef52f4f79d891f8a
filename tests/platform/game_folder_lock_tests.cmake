lumora_add_test(NAME game_folder_lock_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/GameFolderLockTest.cpp
    LIBS lumora_platform)
