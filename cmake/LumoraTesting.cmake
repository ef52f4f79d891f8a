# lumora_add_test(NAME name SOURCES ... LIBS ... [GUI] [LABELS ...])
# One test executable with the shared test main. GUI tests get a QApplication on the offscreen platform,
# the others a QCoreApplication. Discovery runs before each ctest run, not at build time, so a test main
# never starts without the ctest environment.
function(lumora_add_test)
    cmake_parse_arguments(T "GUI" "NAME" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${T_NAME} ${T_SOURCES} ${CMAKE_SOURCE_DIR}/tests/support/TestMain.cpp)
    target_link_libraries(${T_NAME} PRIVATE lumora_build_settings lumora_test_support ${T_LIBS} GTest::gtest GTest::gmock)
    if(T_GUI)
        target_compile_definitions(${T_NAME} PRIVATE LUMORA_TEST_GUI=1)
        target_link_libraries(${T_NAME} PRIVATE Qt6::Widgets)
    endif()
    target_compile_definitions(${T_NAME} PRIVATE
        LUMORA_TEST_DATA_DIR="${CMAKE_SOURCE_DIR}/tests/data"
        LUMORA_BINARY_DIR="${CMAKE_BINARY_DIR}")
    set(env "QT_QPA_PLATFORM=offscreen;LUMORA_BINARY_DIR=${CMAKE_BINARY_DIR}")
    if(LUMORA_SANITIZE)
        list(APPEND env "ASAN_OPTIONS=detect_leaks=0:abort_on_error=0" "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
    endif()
    gtest_discover_tests(${T_NAME}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60)
    # gtest_discover_tests (CMake 3.25) flattens list values of PROPERTIES, which scatters the variables of
    # ENVIRONMENT over the properties after them. So the properties are set by a script of our own that
    # ctest runs after discovery, on every test the program reported.
    set(properties_script ${CMAKE_CURRENT_BINARY_DIR}/${T_NAME}_properties.cmake)
    file(WRITE ${properties_script}
        "foreach(test IN LISTS ${T_NAME}_TESTS)\n"
        "    set_tests_properties(\"\${test}\" PROPERTIES ENVIRONMENT \"${env}\" LABELS \"${T_LABELS}\" TIMEOUT 300)\n"
        "endforeach()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${properties_script})
endfunction()
