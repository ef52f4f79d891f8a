lumora_add_test(NAME prompter_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/QtPrompterTest.cpp
            ${CMAKE_SOURCE_DIR}/tests/windows/installer/InstallerFixture.cpp
            ${CMAKE_SOURCE_DIR}/tests/windows/installer/InstallerFixture.h
    LIBS lumora_ui
    GUI)
