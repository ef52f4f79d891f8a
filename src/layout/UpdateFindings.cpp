/*
 * Collects what one update has to tell the user, in one list per kind of finding, and turns the
 * lists into text. Each note method first looks for an entry it already holds, so a repeated
 * finding adds no second entry or log line. Link, file and name findings take their wording from
 * the static line overloads, which the log, reportText and attentionText share. Relative names are
 * compared without regard to case, with backslashes between their parts.
 */
#include "layout/UpdateFindings.h"

#include <algorithm>

#include "core/LoggingClass.h"
#include "core/LumoraContext.h"
#include "layout/LumraFunctions.h"

namespace {

// Looks the log up at each call, so the text goes to the context current at that moment. Without a
// log only the text is lost; the caller still stores its finding.
void logWarning(const QString& text) {
    if (LoggingClass* log = LumoraContext::current().log)
        log->WarnString(text);
}

bool sameIgnoringCase(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QString kindText(const FileItem::Shape& shape) {
    switch (shape.kind) {
    case FileItem::Kind::File:
        return QStringLiteral("a file");
    case FileItem::Kind::Folder:
        return QStringLiteral("a folder");
    case FileItem::Kind::Other:
        return QStringLiteral("neither a file nor a folder");
    // Missing leaves the switch and shares the return below, which gives every path a text.
    case FileItem::Kind::Missing:
        break;
    }
    return QStringLiteral("missing");
}

} // namespace

void UpdateFindings::clear() {
    m_leftAlone.clear();
    m_notInstalled.clear();
    m_sameNames.clear();
    m_protectedMissing.clear();
    m_removedLeftovers.clear();
}

QString UpdateFindings::describe(const FileItem& entry) {
    const FileItem::Shape shape = entry.shape();
    const QString path = entry.absolutePath();
    // Asked before the plain link case: a dangling link has no kind of target worth naming, so it
    // gets its own wording.
    if (shape.dangling())
        return QStringLiteral("%1 is a symbolic link to %2, which does not exist").arg(path, entry.linkTarget());
    if (shape.link)
        return QStringLiteral("%1 is a symbolic link to %2 (%3)").arg(path, entry.linkTarget(), kindText(shape));
    return QStringLiteral("%1 is %2").arg(path, kindText(shape));
}

// A dangling link gets its own text only when it is the addon folder itself, because there
// removing the link is enough to have the addon installed. A dangling link deeper inside falls
// through to the last text, which names both the addon and the link.
QString UpdateFindings::line(const LeftAlone& found) {
    if (found.wholeFolder && found.dangling)
        return QStringLiteral("Left alone: %1 is a symbolic link to %2, which does not exist; remove the link to "
                              "have the update install the addon.")
            .arg(found.addOn, found.linkTarget);
    if (found.wholeFolder)
        return QStringLiteral("Left alone: %1 is a symbolic link to %2; the update writes nothing through it, as if "
                              "the addon were protected.")
            .arg(found.addOn, found.linkTarget);
    return QStringLiteral("Left alone: %1 holds a symbolic link, %2 to %3; the update writes nothing in the addon, "
                          "as if it were protected.")
        .arg(found.addOn, found.link, found.linkTarget);
}

// Here what is a whole clause from describe, so the text reads "Not installed: F, because PATH is
// a folder where the file belongs".
QString UpdateFindings::line(const NotInstalled& found) {
    return QStringLiteral("Not installed: %1, because %2 where %3 belongs; move it out of the game folder and the "
                          "next update installs the file.")
        .arg(found.fileName, found.what, found.needed);
}

QString UpdateFindings::line(const SameNames& found) {
    QStringList others = found.names;
    // The comparison must be exact, since the names differ only in case. With the names "Addons"
    // and "AddOns" and "AddOns" used, only "Addons" remains to be left alone.
    others.removeAll(found.used);
    const QString folder = found.folder.isEmpty() ? QStringLiteral("The game folder") : found.folder;
    return QStringLiteral("Names that differ only in case: %1 holds %2; the update uses %3 and leaves %4 alone. "
                          "Merge or remove them yourself.")
        .arg(folder, found.names.join(QStringLiteral(" and ")), found.used, others.join(QStringLiteral(" and ")));
}

QString UpdateFindings::line(const ProtectedMissing& found) {
    if (found.addOn)
        return QStringLiteral("Not installed: %1 (%2 %3) is protected from updates but is in neither addon folder; "
                              "unprotect it in the addon manager to have the next update install it.")
            .arg(found.name, QString::number(found.files),
                 found.files == 1 ? QStringLiteral("file") : QStringLiteral("files"));
    return QStringLiteral("Not installed: %1 is protected from updates but is not in the game folder; unprotect it "
                          "in the addon manager to have the next update install it.")
        .arg(found.name);
}

void UpdateFindings::noteProtectedMissing(const QString& fileName, const FileItem& game) {
    const QStringList parts = fileName.split(u'\\');
    QString addOn;
    // Four parts are the least that name a file inside an addon: Interface, AddOns, X and the
    // file. A file directly in AddOns has three and is noted by itself. Names under DisabledAddOns
    // are filed under Interface\AddOns\X too, so both spellings count towards one addon.
    if (parts.size() >= 4 && sameIgnoringCase(parts.at(0), QStringLiteral("Interface")) &&
        (sameIgnoringCase(parts.at(1), QStringLiteral("AddOns")) ||
         sameIgnoringCase(parts.at(1), QStringLiteral("DisabledAddOns"))))
        addOn = QStringLiteral("Interface\\AddOns\\") + parts.at(2);
    // For an addon already noted as a whole, a further file only raises the count, without looking
    // at the disk again. An empty addOn matches nothing here, because a finding for a whole addon
    // has a name.
    for (ProtectedMissing& known : m_protectedMissing) {
        if (known.addOn && sameIgnoringCase(known.name, addOn)) {
            ++known.files;
            return;
        }
        if (!known.addOn && sameIgnoringCase(known.name, fileName))
            return;
    }
    // The addon as a whole when it is in neither addon folder; else the file, whose addon is there.
    bool whole = false;
    if (!addOn.isEmpty()) {
        // Looked up without creating folders, so that the question itself does not change the game
        // folder.
        const FileItem enabled = LumraFunctions::GetFileFolderItem(addOn, game, false);
        const FileItem disabled =
            LumraFunctions::GetFileFolderItem(LumraFunctions::DisabledLocation(addOn), game, false);
        whole = !enabled.exists() && !disabled.exists();
    }
    ProtectedMissing found{whole ? addOn : fileName, 1, whole};
    logWarning(
        QStringLiteral("Left out of the update: %1 is protected from updates but is not installed").arg(found.name));
    m_protectedMissing.append(found);
}

// Installed names are first brought to their enabled form, the form in which addons are noted. One
// installed file below an addon is enough to drop the finding for the whole addon; a single file
// needs its own name.
void UpdateFindings::forgetProtectedMissingIn(const QStringList& installed) {
    if (m_protectedMissing.isEmpty() || installed.isEmpty())
        return;
    QStringList names;
    names.reserve(installed.size());
    for (const QString& name : installed)
        names.append(LumraFunctions::EnabledName(name));
    m_protectedMissing.removeIf([&names](const ProtectedMissing& found) {
        // The closing backslash keeps addons with a common beginning apart: a file in
        // Interface\AddOns\XY must not clear the finding for Interface\AddOns\X.
        const QString within = found.name + u'\\';
        return std::any_of(names.cbegin(), names.cend(), [&](const QString& name) {
            return found.addOn ? name.startsWith(within, Qt::CaseInsensitive) : sameIgnoringCase(name, found.name);
        });
    });
}

// Keeps the first link met for an addon; later links in the same addon are not recorded.
void UpdateFindings::noteLeftAlone(const QString& addOn, const FileItem& link) {
    if (isLeftAlone(addOn))
        return;
    const FileItem::Shape shape = link.shape();
    // Without a backslash lastIndexOf gives -1, and mid(0) keeps the whole name.
    const QString folderName = addOn.mid(addOn.lastIndexOf(u'\\') + 1);
    // The name alone is not enough: for the addon X, a link AddOns/X is the whole folder, but
    // AddOns/X/X is something inside it, as its parent is X.
    const bool wholeFolder = sameIgnoringCase(link.name(), folderName) &&
                             (sameIgnoringCase(link.parent().name(), QStringLiteral("AddOns")) ||
                              sameIgnoringCase(link.parent().name(), QStringLiteral("DisabledAddOns")));
    LeftAlone found{addOn, link.absolutePath(), link.linkTarget(), shape.dangling(), wholeFolder};
    logWarning(line(found));
    m_leftAlone.append(found);
}

bool UpdateFindings::isLeftAlone(const QString& addOn) const {
    for (const LeftAlone& l : m_leftAlone) {
        if (sameIgnoringCase(l.addOn, addOn))
            return true;
    }
    return false;
}

void UpdateFindings::noteNotInstalled(const QString& fileName, const FileItem& entry, const QString& needed) {
    for (const NotInstalled& n : std::as_const(m_notInstalled)) {
        if (sameIgnoringCase(n.fileName, fileName))
            return;
    }
    // The description is taken now, so the report tells what was in the way at the time, even if
    // the entry is moved later.
    NotInstalled found{fileName, entry.absolutePath(), describe(entry), needed};
    logWarning(line(found));
    m_notInstalled.append(found);
}

void UpdateFindings::noteSameNames(const QString& folder, const QStringList& names, const QString& used) {
    for (const SameNames& s : std::as_const(m_sameNames)) {
        // One folder can hold several groups of such names, so the folder alone does not identify
        // a finding. Comparing the first names is enough, since the names within a group are equal
        // when case is ignored.
        if (sameIgnoringCase(s.folder, folder) && !s.names.isEmpty() && !names.isEmpty() &&
            sameIgnoringCase(s.names.first(), names.first()))
            return;
    }
    SameNames found{folder, names, used};
    logWarning(line(found));
    m_sameNames.append(found);
}

void UpdateFindings::noteRemovedLeftover(const FileItem& file) {
    // Absolute paths are compared exactly, unlike the relative names above, so two files differing
    // only in case are both recorded.
    if (m_removedLeftovers.contains(file.absolutePath()))
        return;
    if (LoggingClass* log = LumoraContext::current().log)
        log->LogString(
            QStringLiteral("Removed the leftover temporary file %1 of an earlier run").arg(file.absolutePath()));
    m_removedLeftovers.append(file.absolutePath());
}

// Files that were not installed come first. Removed leftovers are not reported; they appear only
// in the log and in their own list.
QString UpdateFindings::reportText() const {
    QString text;
    for (const NotInstalled& n : m_notInstalled)
        text += line(n) + u'\n';
    for (const LeftAlone& l : m_leftAlone)
        text += line(l) + u'\n';
    for (const SameNames& s : m_sameNames)
        text += line(s) + u'\n';
    for (const ProtectedMissing& p : m_protectedMissing)
        text += line(p) + u'\n';
    return text;
}

// Addons left alone are not included, since they are treated like protected ones. The lines are
// joined without a final line feed, so no findings give an empty string.
QString UpdateFindings::attentionText() const {
    QStringList lines;
    for (const NotInstalled& n : m_notInstalled)
        lines.append(line(n));
    for (const SameNames& s : m_sameNames)
        lines.append(line(s));
    for (const ProtectedMissing& p : m_protectedMissing)
        lines.append(line(p));
    return lines.join(u'\n');
}
