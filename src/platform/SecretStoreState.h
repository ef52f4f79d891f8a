#pragma once

#include <chrono>

/// What the system's credential store behind QtKeychain can be asked before a job is started, one file per
/// system (SecretStoreState_linux.cpp: the secret service on the session bus; _windows.cpp: the credential
/// store).
namespace SecretStoreState {

/// Whether the store can be reached without starting anything (on Linux: a session bus is there; a job
/// without one would try to launch a bus and wait).
bool reachable();
/// Whether the store hides its entries for now (a locked keyring), so that "not found" from it means nothing.
bool entriesHidden(std::chrono::milliseconds timeout);

} // namespace SecretStoreState
