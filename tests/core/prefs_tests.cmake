lumora_add_test(NAME prefs_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/LumoraPreferencesTest.cpp ${CMAKE_CURRENT_LIST_DIR}/PreferenceKeysTest.cpp
    LIBS lumora_core)
