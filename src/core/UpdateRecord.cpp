/*
 * Collects the outcome of an update in separate lists. Only failures are reconciled by name: a
 * later success withdraws them; the other note methods append duplicates as they come.
 */
#include "core/UpdateRecord.h"

// A list added to the record must be emptied here too, or old names carry over.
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

void UpdateRecord::noteInstalled(const QString& name) {
    installed.append(name);
    // A file whose first block failed (in the .toc download) and that got in after all is no failure.
    failed.removeIf([&name](const Failure& failure) { return failure.name.compare(name, Qt::CaseInsensitive) == 0; });
}

void UpdateRecord::noteBackedUp(const QString& name) {
    backedUp.append(name);
}

void UpdateRecord::noteFailed(const QString& name, const QString& reason) {
    // The first reason wins; a later one for the same name, in whatever case, is dropped.
    if (!hasFailed(name))
        failed.append({name, reason});
}

void UpdateRecord::noteCleaned(const QString& name) {
    cleaned.append(name);
}

void UpdateRecord::noteRemoved(const QString& name) {
    removed.append(name);
}

void UpdateRecord::noteLeftInPlace(const QString& name, const QString& reason) {
    leftInPlace.append({name, reason});
}
