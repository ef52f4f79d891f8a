#include "install/FileVerification.h"

#include <memory>
#include <optional>
#include <vector>

#include "addons/UnifiedNoPatch.h"
#include "core/LumoraContext.h"
#include "core/LumoraError.h"
#include "core/LumoraPreferences.h"
#include "core/MainWindowHooks.h"
#include "core/TextUtil.h"
#include "install/FileDigester.h"
#include "install/LeftoverTemporaries.h"
#include "install/ParallelFileDigester.h"
#include "layout/GamePlace.h"
#include "layout/LumraFunctions.h"
#include "layout/UpdateFindings.h"
#include "layout/UpdateRun.h"
#include "net/LumoraRetrieveData.h"
#include "platform/EventLoopBudget.h"
#include "platform/FolderListingCache.h"
#include "platform/Platform.h"

namespace FileCheckingAndInstallFunctions {

namespace {

// How far the workers may read ahead of the check: enough to keep them busy past a large file, little
// enough that a cancel wastes almost nothing.
constexpr qint32 ReadAheadFiles = 256;
constexpr qint64 ReadAheadBytes = 64LL << 20;

bool isName(const QString& name, const QString& special) {
    return name.compare(special, Qt::CaseInsensitive) == 0;
}

bool isWindowsProgram(const QString& name) {
    return isName(name, QStringLiteral("Lumora.exe"));
}

bool isUpdaterProgram(const QString& name) {
    return isName(name, QStringLiteral("Lumora.app"));
}

bool inEnabledAddOns(const QString& name) {
    return TextUtil::containsIgnoringCase(name, u"Interface\\AddOns\\");
}

LumoraPreferences& preferences(LumoraContext& context) {
    if (!context.installation.preferences)
        throw LumoraError(0, QStringLiteral("The file check has no preferences."));
    return *context.installation.preferences;
}

FileItem programFolder(const LumoraContext& context) {
    return FileItem::fromPath(context.platform.applicationFolder());
}

void mark(const LumoraFilePtr& file, qint32 changeType, LumoraFileList& changed) {
    file->changeType = changeType;
    file->install = true;
    changed.append(file);
}

[[noreturn]] void raiseUnreadable(const LumoraFile& file, const FileItem& item, const FileDigester::Result& result) {
    throw LumoraError(result.errorNumber, QStringLiteral("The file %1 could not be read to check it: %2: %3")
                                              .arg(file.fileName, item.absolutePath(), result.error));
}

// Where a name lies below the game folder, as the checks need it. A game folder whose own folders are not
// folders cannot be checked or installed into: that ends the update with what the user must move. An
// addon that is a link is left alone, as if protected.
GamePlace placeOf(const QString& name, const FileItem& game, UpdateFindings& findings) {
    const GamePlace place = GamePlace::inspect(name, game, false, findings);
    if (place.way == GamePlace::Way::LayoutBroken)
        throw LumoraError(0, QStringLiteral("%1 cannot be installed: %2 where %3 belongs. Move it out of the way; the "
                                            "update then creates the folder.")
                                 .arg(name, UpdateFindings::describe(place.obstacle), place.needed));
    if (place.way == GamePlace::Way::Linked)
        findings.noteLeftAlone(place.addOnFolder, place.obstacle);
    return place;
}

// The installed item of a name below the game folder: where it is or, when a folder on the way is missing,
// at its disabled location. It exists for the checks only when it is a file: a link to nothing is missing
// (the update replaces the link), and so is an entry of another kind (the installation says what to move).
struct Installed {
    FileItem item;
    bool exists = false;
    bool linked = false;
};

Installed installedItem(const QString& name, const FileItem& game, UpdateFindings& findings) {
    GamePlace place = placeOf(name, game, findings);
    // A linked addon is left alone where it is; its disabled place is not looked at instead.
    const bool linked = place.way == GamePlace::Way::Linked;
    if (!place.item && !linked && inEnabledAddOns(name))
        place = placeOf(Core::DisabledLocation(name), game, findings);
    return {place.item, place.holdsFile(), linked || place.way == GamePlace::Way::Linked};
}

// The installed item the complete check compares a file with: the updater in the program's folder,
// anything else below the game folder.
Installed completeCheckItem(const LumoraFile& file, const FileItem& game, const FileItem& program,
                            UpdateFindings& findings) {
    if (isUpdaterProgram(file.fileName)) {
        Installed updater;
        updater.item = Layout::GetFileFolderItem(file.fileName, program, false, &updater.exists);
        return updater;
    }
    return installedItem(file.fileName, game, findings);
}

bool isChecked(const LumoraFile& file, const LumoraContext& context) {
    if (isWindowsProgram(file.fileName))
        return false;
    return !isUpdaterProgram(file.fileName) || !context.dontAutoUpdate;
}

// CheckFile for an item whose existence the lookup already found. A digest the workers computed ahead
// for the same path and length stands for the length test and the read; anything else is tested and
// read here.
bool checkFileWith(const FileItem& item, bool exists, LumoraFile& file, FileDigester& digester,
                   ParallelFileDigester* ahead, qint32 key) {
    if (!exists) {
        file.changeType = 2;
        return true;
    }
    std::optional<FileDigester::Result> result;
    if (ahead) {
        std::optional<ParallelFileDigester::Digest> early = ahead->take(key);
        if (early && early->path == item.absolutePath() && early->expectedLength == file.fileSize &&
            early->result.status != FileDigester::Status::Unreadable)
            result = std::move(early->result);
    }
    // The digester tests the length of the opened file before it reads anything.
    if (!result)
        result = digester.digest(item.absolutePath(), file.fileSize);
    switch (result->status) {
    case FileDigester::Status::Unreadable:
        raiseUnreadable(file, item, *result);
    case FileDigester::Status::LengthDiffers:
        file.changeType = 1;
        return true;
    case FileDigester::Status::Digested:
        break;
    }
    if (result->md5.compare(file.md5Sum, Qt::CaseInsensitive) != 0) {
        file.changeType = 1;
        return true;
    }
    return false;
}

} // namespace

void setDigestThreads(LumoraContext& context, int count) {
    context.digestThreads = count < 0 ? -1 : count;
}

int digestThreads(const LumoraContext& context) {
    return context.digestThreads < 0 ? ParallelFileDigester::defaultThreadCount() : context.digestThreads;
}

bool CheckFile(const FileItem& item, LumoraFile& file) {
    FileDigester digester;
    // A link to nothing is a missing file: the installation replaces the link.
    return checkFileWith(item, item.exists() && !item.shape().dangling(), file, digester, nullptr, 0);
}

LumoraFileList PerformCompleteCheck(LumoraContext& context, const LumoraFileList& fileList) {
    LumoraFileList changed;
    const FileItem game = context.installation.GetWoWFolder();
    if (!game)
        return changed;
    UpdateRun& update = UpdateRun::of(context);
    // A copy of the list: the records are shared, and the loop's length stays what it was at the start.
    const LumoraFileList files = fileList;
    const qint32 n = static_cast<qint32>(files.size()) - 1;
    UnifiedNoPatch registry(context);
    registry.OpenFile();
    context.progress().LumoraUpdateStatus(QStringLiteral("Checking Lumora Files"));
    context.progress().LumoraUpdateProgressBar(0, n);

    update.findings.clear();
    const FileItem program = programFolder(context);
    FolderListingCache::Scope listings;
    if (!context.lookOnly)
        Install::RemoveLeftoverTemporaries(files, game, program, update.findings);
    FileDigester digester;
    const int threads = n < 0 ? 0
                        : context.digestThreads >= 0
                            ? context.digestThreads
                            : ParallelFileDigester::defaultThreadCount(ParallelFileDigester::MostThreadsForAllFiles);
    std::unique_ptr<ParallelFileDigester> ahead;
    if (threads > 0)
        ahead = std::make_unique<ParallelFileDigester>(threads, n + 1);
    qint32 planned = 0;
    // The items the read-ahead looked up, kept for the check of the same file (the listings do not change
    // in between), so each name is mapped once.
    struct Looked {
        Installed installed;
        bool known = false;
    };
    std::vector<Looked> looked(ahead ? size_t(n + 1) : 0);
    // Hands the workers the files after the current one, in list order, within the read-ahead window.
    // The window is refilled in batches once half of it has been used, so the workers are woken seldom.
    auto planAhead = [&](qint32 current) {
        if (planned > current && planned - current > ReadAheadFiles / 2)
            return;
        while (planned <= n && (planned <= current ||
                                (planned - current <= ReadAheadFiles && ahead->pendingBytes() < ReadAheadBytes))) {
            const LumoraFile& next = *files.at(planned);
            if (isChecked(next, context)) {
                Looked& entry = looked[size_t(planned)];
                entry.installed = completeCheckItem(next, game, program, update.findings);
                entry.known = true;
                if (entry.installed.exists)
                    ahead->submit(planned, entry.installed.item.absolutePath(), next.fileSize);
            }
            ++planned;
        }
        ahead->startBatch();
    };

    // The cancel request is read before every file; the event loop, through which it arrives, runs on a
    // time budget.
    EventLoopBudget events;
    for (qint32 i = 0; i <= n; ++i) {
        const LumoraFilePtr& f = files.at(i);
        f->changeType = 0;
        f->install = false;
        if (update.cancelRequested)
            break;
        events.yieldIfDue();
        if (ahead)
            planAhead(i);
        context.progress().LumoraUpdateProgressText(QStringLiteral("Checking file ") + f->fileName, i);
        context.progress().LumoraUpdateProgressBar(i, n);
        if (!isChecked(*f, context)) {
            if (ahead)
                ahead->discard(i);
            continue;
        }
        Installed installed;
        if (ahead && looked[size_t(i)].known)
            installed = std::move(looked[size_t(i)].installed);
        else
            installed = completeCheckItem(*f, game, program, update.findings);
        const FileItem& item = installed.item;
        const bool exists = installed.exists;
        if (isUpdaterProgram(f->fileName) && !exists) {
            if (ahead)
                ahead->discard(i);
            mark(f, 2, changed);
            continue;
        }
        if (item) {
            const bool protectedByEntry = registry.IsProtected(f->fileName, item);
            f->ProtectedFile = protectedByEntry || installed.linked;
            if (protectedByEntry && !installed.linked && !exists)
                update.findings.noteProtectedMissing(f->fileName, game);
            if (checkFileWith(item, exists, *f, digester, ahead.get(), i)) {
                changed.append(f);
                f->install = true;
            }
        } else {
            if (installed.linked)
                f->ProtectedFile = true;
            mark(f, 2, changed);
        }
        // A digest read ahead for a file found missing or of another length is not wanted.
        if (ahead)
            ahead->discard(i);
        events.yieldIfDue();
    }
    return changed;
}

LumoraFileList PerformQuickCheck(LumoraContext& context, const LumoraFileList& fileList) {
    LumoraFileList changed;
    LumoraPreferences& prefs = preferences(context);
    UpdateRun& update = UpdateRun::of(context);
    const LumoraFileList files = fileList;
    const qint32 n = static_cast<qint32>(files.size()) - 1;
    UnifiedNoPatch registry(context);
    registry.OpenFile();
    const FileItem game = context.installation.GetWoWFolder();
    if (!game)
        return changed;
    context.progress().LumoraUpdateStatus(QStringLiteral("Checking Lumora Files"));
    context.progress().LumoraUpdateProgressBar(0, n);

    update.findings.clear();
    const FileItem program = programFolder(context);
    FolderListingCache::Scope listings;
    if (!context.lookOnly)
        Install::RemoveLeftoverTemporaries(files, game, program, update.findings);
    EventLoopBudget events;
    for (qint32 i = 0; i <= n; ++i) {
        const LumoraFilePtr& f = files.at(i);
        const QString& name = f->fileName;
        f->changeType = 0;
        f->install = false;
        if (update.cancelRequested)
            break;
        events.yieldIfDue();
        if (isWindowsProgram(name))
            continue;
        // The updater lives in the program's folder; every step below looks for it there.
        const bool updater = isUpdaterProgram(name);
        FileItem item;
        bool exists = false;
        bool linked = false;
        GamePlace place;
        if (updater) {
            if (context.dontAutoUpdate)
                continue;
            item = Layout::GetFileFolderItem(name, program, false, &exists);
            if (!exists) {
                mark(f, 2, changed);
                continue;
            }
        }
        context.progress().LumoraUpdateProgressText(QStringLiteral("Checking file ") + name, i);
        context.progress().LumoraUpdateProgressBar(i, n);
        if (!updater) {
            place = placeOf(name, game, update.findings);
            item = place.item;
            exists = place.holdsFile();
            linked = place.way == GamePlace::Way::Linked;
        }
        const bool protectedByEntry = registry.IsProtected(name, item);
        f->ProtectedFile = protectedByEntry || linked;
        // Left out while it is not there, the file would never come back: the update names it.
        if (protectedByEntry && !linked && !updater && !exists &&
            !(inEnabledAddOns(name) && placeOf(Core::DisabledLocation(name), game, update.findings).holdsFile()))
            update.findings.noteProtectedMissing(name, game);

        const bool addOnName = inEnabledAddOns(name);
        qint32 stored = prefs.GetFileIndex(name);
        if (stored < 0 && addOnName)
            stored = prefs.GetFileIndex(Core::DisabledLocation(name));
        if (stored < 0) {
            mark(f, 2, changed);
            continue;
        }
        // The installed copy, when the files are looked at: its length is compared with the list's.
        FileItem installed;
        if (!context.skipMissingCheck) {
            if (item && !exists) {
                mark(f, 2, changed);
                continue;
            }
            if (!item && addOnName) {
                const GamePlace disabled = placeOf(Core::DisabledLocation(name), game, update.findings);
                if (disabled.way == GamePlace::Way::Linked)
                    f->ProtectedFile = true;
                if (!disabled.holdsFile()) {
                    mark(f, 2, changed);
                    continue;
                }
                installed = disabled.item;
            } else {
                installed = item;
            }
        }
        const LumoraFilePtr entry = prefs.GetFile(stored);
        const bool recordDiffers = entry && (entry->md5Sum.compare(f->md5Sum, Qt::CaseInsensitive) != 0 ||
                                             entry->md5Sum == changedOnDiskMd5());
        // A file cut short, emptied or grown since it was installed is not what its record says, whatever
        // the record says. The listings read ahead know the lengths, so this costs no look of its own.
        if (recordDiffers || (installed && FolderListingCache::lengthOf(installed.absolutePath()) != f->fileSize))
            mark(f, 1, changed);
        events.yieldIfDue();
    }
    return changed;
}

} // namespace FileCheckingAndInstallFunctions
