#pragma once

#include <QFileDialog>
#include <QStringList>

/// The chooser of the addon to install: a folder as before, or an archive file (".zip") as addons are
/// published. The platform's own chooser takes one or the other, so Qt's chooser is used, showing files
/// beside folders and accepting a folder or a file with one of the suffixes.
class FolderOrFileDialog : public QFileDialog {
    Q_OBJECT
public:
    FolderOrFileDialog(QWidget* parent, const QString& prompt, const QString& startFolder, const QStringList& suffixes);

    /// The chosen folder or file; empty until accepted.
    QString chosen() const { return m_chosen; }
    /// Shows the chooser modally and answers the chosen path, or an empty text when cancelled.
    static QString choose(QWidget* parent, const QString& prompt, const QString& startFolder,
                          const QStringList& suffixes);

    void accept() override;

private:
    QStringList m_suffixes;
    QString m_chosen;
};
