# The look test again on a real X server of its own, at the normal and the 1.5-times font, keeping each
# window's picture in the build folder (see the script); it skips only where Xvfb is missing.
add_test(NAME WindowShots.EveryWindowInEveryLookOnARealDisplay
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/WindowShotsTest.sh ${CMAKE_BINARY_DIR})
set_tests_properties(WindowShots.EveryWindowInEveryLookOnARealDisplay PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)
