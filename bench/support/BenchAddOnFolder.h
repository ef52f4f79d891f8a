#pragma once

#include <QList>
#include <QString>
#include <QStringList>

/// A deterministic game folder full of invented addons, for the addon manager's benchmark and for looking
/// at its window: names of many shapes (a few of the game maker's, some with blanks or accents), about a
/// tenth disabled and a few in both folders, coloured titles, notes, dependencies (some on disabled or
/// missing addons), the protection list, and files in nested folders. The same arguments always give the
/// same folder.
class BenchAddOnFolder {
public:
    struct Layout {
        QString gameFolder;
        /// The relative names of the compilation's files, as the preferences store them.
        QStringList compilationFiles;
        QStringList addonNames;
        int files = 0;
    };

    /// Writes the addons below the game folder (made with its two addon folders) and answers what it made.
    static Layout write(const QString& gameFolder, int addons = 500, int files = 20000);
};
