# lumora_add_test(NAME name SOURCES ... LIBS ... [GUI] [OWN_APPLICATION] [SERIAL] [LABELS ...])
# One test executable with the shared test main. GUI tests get a QApplication on the offscreen platform,
# the others a QCoreApplication; with OWN_APPLICATION the test program makes its application object itself
# (it defines lumoraCreateTestApplication, see tests/support/TestMain.cpp). SERIAL tests run alone: they
# keep every core busy, and the deadlines of the tests beside them would not hold on a two-core machine.
# Discovery runs before each ctest run, not at build time, so a test main never starts without the ctest
# environment.
function(lumora_add_test)
    cmake_parse_arguments(T "GUI;OWN_APPLICATION;SERIAL" "NAME" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${T_NAME} ${T_SOURCES} ${CMAKE_SOURCE_DIR}/tests/support/TestMain.cpp)
    target_link_libraries(${T_NAME} PRIVATE lumora_build_settings lumora_test_support ${T_LIBS} GTest::gtest GTest::gmock)
    if(T_GUI)
        target_compile_definitions(${T_NAME} PRIVATE LUMORA_TEST_GUI=1)
        target_link_libraries(${T_NAME} PRIVATE Qt6::Widgets)
    endif()
    if(T_OWN_APPLICATION)
        target_compile_definitions(${T_NAME} PRIVATE LUMORA_TEST_OWN_APPLICATION=1)
    endif()
    target_compile_definitions(${T_NAME} PRIVATE
        LUMORA_BINARY_DIR="${CMAKE_BINARY_DIR}")
    set(env "QT_QPA_PLATFORM=offscreen;LUMORA_BINARY_DIR=${CMAKE_BINARY_DIR}")
    if(LUMORA_SANITIZE)
        # Leaks are checked too; the suppressions name only what Qt's widgets keep. Qt's libraries have no
        # frame pointers, so in the widget tests allocations are traced with the full unwinder, or the
        # suppressions could not see Qt's frames; elsewhere the fast one keeps servers and clients at speed.
        set(asan "detect_leaks=1:abort_on_error=0")
        if(T_GUI)
            string(APPEND asan ":fast_unwind_on_malloc=0")
        endif()
        list(APPEND env "ASAN_OPTIONS=${asan}"
             "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0"
             "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
    endif()
    # A list given as the ENVIRONMENT property does not survive discovery at test time (its entries become
    # separate properties, so only the first variable was set), so every run of the program, discovery
    # included, goes through `cmake -E env` instead.
    # A cross build's tests run through its emulator (Wine for Windows) once the variables are set.
    set(runner ${CMAKE_COMMAND} -E env ${env} ${CMAKE_CROSSCOMPILING_EMULATOR})
    set_target_properties(${T_NAME} PROPERTIES CROSSCOMPILING_EMULATOR "${runner}")
    set(properties TIMEOUT 300)
    if(T_LABELS)
        list(APPEND properties LABELS "${T_LABELS}")
    endif()
    if(T_SERIAL)
        list(APPEND properties RUN_SERIAL TRUE)
    endif()
    gtest_discover_tests(${T_NAME}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        PROPERTIES ${properties})
endfunction()
