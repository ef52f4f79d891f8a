#include "core/UpdateRecord.h"

namespace {

UpdateRecord* s_current = nullptr;

} // namespace

void UpdateRecord::clear() {
    installed.clear();
    backedUp.clear();
    skipped.clear();
    failed.clear();
    cleaned.clear();
    removed.clear();
    leftInPlace.clear();
}

bool UpdateRecord::hasFailed(const QString& name) const {
    for (const Failure& failure : failed) {
        if (failure.name.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

UpdateRecord* UpdateRecord::current() {
    return s_current;
}

void UpdateRecord::setCurrent(UpdateRecord* record) {
    s_current = record;
}

void UpdateRecord::noteInstalled(const QString& name) {
    if (!s_current)
        return;
    s_current->installed.append(name);
    // A file whose first block failed (in the .toc download) and that got in after all is no failure.
    s_current->failed.removeIf(
        [&name](const Failure& failure) { return failure.name.compare(name, Qt::CaseInsensitive) == 0; });
}

void UpdateRecord::noteBackedUp(const QString& name) {
    if (s_current)
        s_current->backedUp.append(name);
}

void UpdateRecord::noteFailed(const QString& name, const QString& reason) {
    if (s_current && !s_current->hasFailed(name))
        s_current->failed.append({name, reason});
}

void UpdateRecord::noteCleaned(const QString& name) {
    if (s_current)
        s_current->cleaned.append(name);
}

void UpdateRecord::noteRemoved(const QString& name) {
    if (s_current)
        s_current->removed.append(name);
}

void UpdateRecord::noteLeftInPlace(const QString& name, const QString& reason) {
    if (s_current)
        s_current->leftInPlace.append({name, reason});
}
