# The store runs in a probe process of its own per scenario, so each test meets the keychain with a fresh
# bus connection (the keychain libraries keep theirs for the life of a process).
add_executable(keychain_probe ${CMAKE_CURRENT_LIST_DIR}/KeychainProbe.cpp)
target_link_libraries(keychain_probe PRIVATE lumora_build_settings lumora_platform)

lumora_add_test(NAME credential_store_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/CredentialStoreTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/KeyringSession.cpp
            ${CMAKE_CURRENT_LIST_DIR}/KeyringSession.h
    LIBS lumora_platform)
target_compile_definitions(credential_store_tests PRIVATE KEYCHAIN_PROBE="$<TARGET_FILE:keychain_probe>")
add_dependencies(credential_store_tests keychain_probe)
