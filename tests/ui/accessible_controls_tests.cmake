# The running program read over AT-SPI as a screen reader reads it, on a display and buses of its own (see
# the script); it skips only where Xvfb, the accessibility bus or its Python bindings are missing.
add_test(NAME AccessibleControls.EveryControlOfTheMainWindowAndTheAddonManagerHasAName
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/AccessibleControlsTest.sh ${CMAKE_BINARY_DIR})
set_tests_properties(AccessibleControls.EveryControlOfTheMainWindowAndTheAddonManagerHasAName PROPERTIES
    SKIP_RETURN_CODE 77 TIMEOUT 120)
