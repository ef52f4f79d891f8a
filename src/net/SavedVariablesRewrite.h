#pragma once

#include <functional>

#include <QByteArray>
#include <QString>

#include "platform/FileItem.h"

/// Takes an uploaded block out of a saved-variables file without ever putting the player's data at risk.
/// The whole text first goes to NAME.old, then the cut text replaces the file; each is written to a
/// temporary file in the same folder, flushed to the disk and renamed over its target. A kill at any
/// moment therefore leaves the full text either in the file or in NAME.old.
class SavedVariablesRewrite {
public:
    /// The moments of a rewrite, in order; a probe is called at each (tests stop the process there).
    enum class Point { Start, OldCopyHalfWritten, OldCopyWritten, FileHalfWritten, FileWritten };
    using Probe = std::function<void(Point)>;

    /// Rewrites the file, which must still hold exactly `original`: a file the game changed since it was
    /// read is left alone (its block goes up again with the next upload). Answers false with the reason
    /// when the file was not rewritten; the file is then whole, and so is any NAME.old already there
    /// unless the new copy replaced it completely.
    static bool rewrite(const FileItem& file, const QByteArray& original, const QByteArray& cut, QString* error,
                        const Probe& probe = {});

    /// The copy of the file's earlier text beside it: its name + ".old", found ignoring case.
    static FileItem oldCopyOf(const FileItem& file);
};
