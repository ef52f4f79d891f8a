#include "platform/SecretStoreState.h"

// The Windows credential store is always there for a signed-in user and hides nothing.
namespace SecretStoreState {

bool reachable() {
    return true;
}

bool entriesHidden(std::chrono::milliseconds) {
    return false;
}

} // namespace SecretStoreState
