# The main window's choice among the kept installations, with the scripted views.
lumora_add_test(NAME installation_choice_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/InstallationChoiceTest.cpp ${CMAKE_SOURCE_DIR}/tests/windows/FakeViews.h
    LIBS lumora_windows)
