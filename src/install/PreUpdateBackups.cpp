#include "install/PreUpdateBackups.h"

#include "core/LumoraContext.h"
#include "core/MainWindowHooks.h"
#include "layout/LumraFunctions.h"
#include "layout/UpdateFindings.h"
#include "layout/UpdateRun.h"
#include "platform/Platform.h"

namespace Install {

void RollBackFind(LumoraContext& context, const FileItem& folder, QList<FileItem>& list, bool quiet,
                  const QSet<QString>* skip) {
    if (!folder)
        return;
    const QList<FileItem> items = folder.entries();
    for (qint32 position = 1; position <= items.size(); ++position) {
        const FileItem& item = items.at(position - 1);
        if (item.isFolder() && !item.isAlias() && !(skip && skip->contains(item.absolutePath()))) {
            if (!quiet)
                context.progress().LumoraUpdateProgressText(QStringLiteral("Checking folder ") + item.name(), position);
            RollBackFind(context, item, list, quiet, skip);
            if (!quiet)
                context.progress().LumoraUpdateProgressText(QStringLiteral("Checking folder ") + item.name(), position);
        }
        Platform::yieldToEventLoop();
        if (item.name().contains(QStringLiteral(".PreUpdate"), Qt::CaseInsensitive))
            list.append(item);
    }
}

void CleanPreUpdateFiles(LumoraContext& context, qint32 lastIndex, const QSet<QString>* skip) {
    const FileItem game = context.installation.GetWoWFolder();
    if (!game || lastIndex == -1)
        return;
    context.progress().LumoraUpdateStatus(QStringLiteral("Cleaning PreUpdate files"));
    CleanPreUpdateFilesIn(context, game, Layout::GetWowInterfaceFolder(context.installation), skip);
}

namespace {

// The folders this update said it leaves alone because their names differ only in case from the ones it
// uses: what lies in them, backups included, is not the update's.
QSet<QString> twinsLeftAlone(LumoraContext& context, const FileItem& game, const QSet<QString>* skip) {
    QSet<QString> folders = skip ? *skip : QSet<QString>();
    for (const UpdateFindings::SameNames& same : UpdateRun::of(context).findings.sameNames()) {
        QString base = game.absolutePath();
        if (!same.folder.isEmpty())
            base += u'/' + QString(same.folder).replace(u'\\', u'/');
        for (const QString& name : same.names) {
            if (name != same.used)
                folders.insert(base + u'/' + name);
        }
    }
    return folders;
}

} // namespace

void CleanPreUpdateFilesIn(LumoraContext& context, const FileItem& game, const FileItem& interface,
                           const QSet<QString>* given) {
    if (!game)
        return;
    const QSet<QString> folders = twinsLeftAlone(context, game, given);
    const QSet<QString>* skip = &folders;
    QList<FileItem> backups;
    backups.append(game.child(QStringLiteral("Lumora.txt.PreUpdate")));
    RollBackFind(context, interface, backups, false, skip);
    // The game's own addon folders are followed when they are links (moved to another disk), as the
    // installation follows them; linked folders below them stay closed.
    if (interface) {
        for (const QString& name : {QStringLiteral("AddOns"), QStringLiteral("DisabledAddOns")}) {
            const FileItem folder = interface.child(name);
            if (folder.isAlias() && folder.isFolder())
                RollBackFind(context, folder, backups, false, skip);
        }
    }
    // A folder still holding other items is not deleted, and a delete that fails stays quiet.
    for (const FileItem& backup : std::as_const(backups))
        backup.remove();
}

} // namespace Install
