lumora_add_test(NAME hover_list_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/HoverListboxTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/QtDependentsViewTest.cpp
    LIBS lumora_ui
    GUI)
