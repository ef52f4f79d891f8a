#include "platform/gui/HeldKeys.h"

namespace HeldKeys {

// Without a window system whose key map can be read, no key is known to be held.
std::optional<bool> isLetterHeld(QChar letter) {
    Q_UNUSED(letter);
    return std::nullopt;
}

} // namespace HeldKeys
