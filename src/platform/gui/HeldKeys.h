#pragma once

#include <optional>

#include <QChar>

/// Whether a letter key is held down at this moment, read from the window system. Only X11 answers
/// (through the key map of the X server); Wayland and the offscreen platform give no answer.
namespace HeldKeys {

/// True or false for a held or released key; no value where the platform cannot tell.
std::optional<bool> isLetterHeld(QChar letter);

} // namespace HeldKeys
