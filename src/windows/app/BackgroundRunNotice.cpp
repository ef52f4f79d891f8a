/*
 * Turns an unattended run's exit status and its record of changes into the summary and body of a
 * desktop notification, or into nothing when there is nothing to tell. The counts of installed,
 * removed and cleaned entries are first joined into one phrase; the exit status then picks the
 * title and decides whether that phrase, the failures or the error text fills the body. No state
 * is kept between calls.
 */
#include "windows/app/BackgroundRunNotice.h"

#include "core/UpdateRecord.h"
#include "windows/app/HeadlessRun.h"

namespace {

QString files(qsizetype count) {
    return count == 1 ? QStringLiteral("1 file") : QStringLiteral("%1 files").arg(count);
}

} // namespace

std::optional<BackgroundRunNotice> BackgroundRunNotice::forRun(int exitStatus, const UpdateRecord& record,
                                                               const QString& release, const QString& error) {
    const QString atRelease = release.isEmpty() ? QString() : QStringLiteral(" (release %1)").arg(release);
    // An empty group adds no part, so an empty phrase means the run changed nothing, which the
    // cases below rely on. Three installed and one removed give "3 files updated, 1 file no longer
    // in the release moved to the trash".
    QStringList done;
    if (!record.installed.isEmpty())
        done.append(files(record.installed.size()) + QStringLiteral(" updated"));
    if (!record.removed.isEmpty())
        done.append(files(record.removed.size()) + QStringLiteral(" no longer in the release moved to the trash"));
    if (!record.cleaned.isEmpty())
        done.append(QStringLiteral("%1 foreign %2 cleaned out")
                        .arg(record.cleaned.size())
                        .arg(record.cleaned.size() == 1 ? QStringLiteral("item") : QStringLiteral("items")));
    const QString did = done.join(QStringLiteral(", "));
    switch (exitStatus) {
    case HeadlessRun::Done:
        if (did.isEmpty())
            return std::nullopt;
        return BackgroundRunNotice{QStringLiteral("Lumora was updated") + atRelease, did + u'.'};
    case HeadlessRun::NotAllInstalled:
        return BackgroundRunNotice{QStringLiteral("Lumora was updated, but not completely") + atRelease,
                                   (did.isEmpty() ? QString() : did + QStringLiteral("; ")) +
                                       files(record.failed.size()) +
                                       QStringLiteral(" could not be installed. Open Lumora Patcher to see which.")};
    case HeadlessRun::Cancelled:
        // Someone stopped it on purpose; only what it changed before is news.
        if (did.isEmpty())
            return std::nullopt;
        return BackgroundRunNotice{QStringLiteral("The Lumora update was stopped"), did + u'.'};
    // Failed and any status not listed above end here; changes made before the failure are not
    // mentioned.
    default:
        return BackgroundRunNotice{QStringLiteral("The Lumora update failed"),
                                   error.isEmpty() ? QStringLiteral("Open Lumora Patcher to see why.") : error};
    }
}
