/*
 * Keeps one table from state value to owner and closer, shared by the whole process.
 */
#include "windows/ProgramWindows.h"

#include <QHash>

namespace ProgramWindows {

namespace {

struct Entry {
    // Serves only as an identity to compare in remove(); it is never dereferenced.
    const void* owner = nullptr;
    std::function<void()> closer;
};

QHash<qint32, Entry>& registry() {
    static QHash<qint32, Entry> s_registry;
    return s_registry;
}

} // namespace

void add(qint32 state, const void* owner, std::function<void()> closer) {
    registry().insert(state, Entry{owner, std::move(closer)});
}

void remove(qint32 state, const void* owner) {
    const auto it = registry().constFind(state);
    // If a second window has registered under the same value, the first one's late removal finds
    // another owner and leaves the newer entry in place.
    if (it != registry().constEnd() && it->owner == owner)
        registry().remove(state);
}

bool isOpen(qint32 state) {
    return registry().contains(state);
}

bool close(qint32 state) {
    const auto it = registry().constFind(state);
    if (it == registry().constEnd())
        return false;
    // Copied: the closer runs the window's close handler, which removes the entry.
    const std::function<void()> closer = it->closer;
    // An entry with an empty closer still counts as found.
    if (closer)
        closer();
    return true;
}

} // namespace ProgramWindows
