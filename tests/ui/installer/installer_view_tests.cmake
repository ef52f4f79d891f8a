lumora_add_test(NAME installer_view_tests
    SOURCES ${CMAKE_SOURCE_DIR}/tests/windows/installer/InstallerFixture.cpp
            ${CMAKE_SOURCE_DIR}/tests/windows/installer/InstallerFixture.h
            ${CMAKE_CURRENT_LIST_DIR}/QtInstallerViewTest.cpp
    LIBS lumora_ui
    GUI)
# Not a test: shows the window on a made-up distribution, for looking at it (see its source).
add_executable(installer_showcase ${CMAKE_CURRENT_LIST_DIR}/InstallerShowcase.cpp)
target_link_libraries(installer_showcase PRIVATE lumora_build_settings lumora_test_support lumora_ui)
