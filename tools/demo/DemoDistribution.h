#pragma once

#include <QList>
#include <QString>
#include <QStringList>

/// A synthetic compilation for demonstrations and tests: our own invented addons with .toc files
/// (interface version, title, notes, author, required and optional dependencies) and Lua files of
/// realistic sizes, and a "Lumora.txt" release tag. The output depends only on the options.
class DemoDistribution {
public:
    struct Addon {
        QString name;
        QString title;
        QString notes;
        QStringList dependencies;
        QStringList optionalDeps;
        QStringList files; // relative to the addon folder, "/" separated
        bool inLite = false;
    };

    DemoDistribution(bool lite, int revision);

    /// Writes the tree below `outDir`, which must be empty or absent.
    bool write(const QString& outDir, QString* error) const;

    const QList<Addon>& addons() const { return m_addons; }

private:
    QByteArray tocText(const Addon& addon) const;
    QByteArray luaText(const Addon& addon, const QString& file, qint64 targetSize) const;
    QByteArray releaseTag() const;

    bool m_lite;
    int m_revision;
    QList<Addon> m_addons;
};
