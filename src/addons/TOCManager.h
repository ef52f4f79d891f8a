#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "addons/AddOnTOC.h"
#include "core/CaseInsensitiveDictionary.h"
#include "core/PreferenceKeys.h"
#include "platform/FileItem.h"

class LumoraPreferences;

/// The cache of the parsed .toc records of all known addons, keyed by addon name (case ignored), and the
/// reverse relation "which known addons use this one". Rebuilt by the windows: ClearTOCs, one SetTOC per
/// addon with a .toc file (with addonRoot set), then FillInUtilizes.
///
/// Parsing works on the raw bytes of the file and never fails; it takes time linear in the text's size
/// whatever the text holds. Captured values become text as UTF-8 when they are valid UTF-8, otherwise as
/// Latin-1 (every byte one character), so no value is lost or rejected for its encoding.
class TOCManager {
public:
    TOCManager();

    /// A new record for the whole text of a .toc file; never nullptr, not registered.
    AddOnTOCPtr ParseTOC(const QByteArray& text) const;
    /// The text as UTF-8 bytes.
    AddOnTOCPtr ParseTOC(const QString& text) const;

    AddOnTOCPtr GetToc(const QString& name) const;
    void SetTOC(const QString& name, const AddOnTOCPtr& toc);
    void ClearTOCs();
    /// Adds to UtilizedBy of every registered record with an addonRoot the names and items of the
    /// registered addons (with an addonRoot) that require it or list it as optional, in the order of tocs.
    void FillInUtilizes();
    /// True when the addon is enabled and requires a registered addon whose item is disabled.
    bool IsRequiredMissing(const QString& name, bool addonDisabled) const;
    /// The names the record requires that no registered record has (not installed, or not loading
    /// in the game's flavour), in its order; empty names left out.
    QStringList RequiredNotFound(const AddOnTOC& record) const;
    /// The names the record requires whose registered addon is disabled, as the record spells them.
    QStringList RequiredDisabled(const AddOnTOC& record) const;

    /// The preference key of the largest number of bytes read from a .toc file.
    static QString maxTocSizeKey() { return PreferenceKeys::MaxTocSize.key(); }
    static constexpr qint64 defaultMaxTocSize = PreferenceKeys::MaxTocSize.missingNumber();
    /// The limit in bytes: the preference (of prefs; nullptr: none) when it holds a positive number, else
    /// the default.
    static qint64 MaxTocSize(LumoraPreferences* prefs);
    /// The .toc file of an addon in its folder as the game picks it for the flavour of the preferences
    /// (TocFlavor): the flavour file when present, else the plain addon name + ".toc"; an item that does not
    /// exist when the addon does not load in the flavour.
    static FileItem TocFileIn(LumoraPreferences* prefs, const FileItem& addonFolder, const QString& addonName);
    /// Reads at most MaxTocSize(prefs) bytes of a .toc file. Anything but a readable regular file (a folder, a
    /// device, a pipe) gives an empty text and ok false, so a strange entry can neither block nor flood.
    static QByteArray ReadTocFile(LumoraPreferences* prefs, const FileItem& tocFile, bool* ok = nullptr);

    CaseInsensitiveDictionary<AddOnTOCPtr> tocs;
};
