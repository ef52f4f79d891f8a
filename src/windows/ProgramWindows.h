#pragma once

#include <functional>

#include <QtGlobal>

/// The open windows by their program-state value (the value the context's programState holds while the window is in
/// front), so that the handler of unhandled errors can close whichever window was in front. A window adds
/// itself in its open handler and removes itself in its close handler.
namespace ProgramWindows {

/// Registers the window that is in front under the state value; the closer closes it (running its close
/// handler). A later registration for the same value replaces the earlier one.
void add(qint32 state, const void* owner, std::function<void()> closer);
/// Removes the registration when it still belongs to the owner.
void remove(qint32 state, const void* owner);
bool isOpen(qint32 state);
/// Closes the window registered under the state value; false when none is.
bool close(qint32 state);

} // namespace ProgramWindows
