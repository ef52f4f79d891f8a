#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

/// Reads the bytes of a preferences file by the file's reading rules. Any well-formed XML document whose
/// root element is LumoraPrefs (in any case) is taken, however deeply nested and however long its texts;
/// of it only what the rules read is kept: the options (the child elements of the root), the distributions
/// and the stored files, in document order. A document with another root is some other program's, and
/// nothing of it is taken: saving over it would lose it.
///
/// The document is outside input: entities are never substituted (a text that is an entity reference
/// reads as empty), no external DTD or entity is loaded, nothing is fetched from the network, and
/// libxml2's guard against entity expansion stays on (a document that trips it is not well-formed).
class PreferencesReader {
public:
    struct Entry {
        enum class Kind { Option, Distribution, File };
        Kind kind = Kind::Option;
        /// The option's key as written (with its prefix), the distribution's name or the file's name.
        QString name;
        /// The option's value, the distribution's number as written or the file's MD5.
        QString text;
        /// The option's comment: its attribute "message".
        QString message;
    };

    enum class Result {
        Read,
        NotWellFormed, ///< why gives the line and libxml2's reason
        NotOurs,       ///< well-formed, with another root element; why names it
    };

    /// Reads the document into entries; they are left empty unless it was read.
    static Result read(const QByteArray& document, QList<Entry>& entries, QString* why);
};
