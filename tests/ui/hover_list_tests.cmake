lumora_add_test(NAME hover_list_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/HoverListboxTest.cpp
            ${CMAKE_SOURCE_DIR}/tests/ui/dependents/QtDependentsViewTest.cpp
    LIBS lumora_ui
    GUI)
