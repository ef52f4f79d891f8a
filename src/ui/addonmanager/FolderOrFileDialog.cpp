/*
 * A chooser that accepts either a folder or a single archive file. It runs Qt's dialog in folder
 * mode with files visible, and accept lets a matching file through before the folder rules of
 * QFileDialog apply. The static choose wraps construction, the modal run and the reading of the
 * result.
 */
#include "ui/addonmanager/FolderOrFileDialog.h"

#include <algorithm>

#include <QFileInfo>

FolderOrFileDialog::FolderOrFileDialog(QWidget* parent, const QString& prompt, const QString& startFolder,
                                       const QStringList& suffixes)
    : QFileDialog(parent, prompt, startFolder)
    , m_suffixes(suffixes) {
    setObjectName(QStringLiteral("installChooser"));
    // Set first, because QFileDialog expects this option before its other properties are changed.
    setOption(QFileDialog::DontUseNativeDialog);
    setFileMode(QFileDialog::Directory);
    // Files beside the folders, so that an archive can be picked.
    setOption(QFileDialog::ShowDirsOnly, false);
    setLabelText(QFileDialog::Accept, QStringLiteral("Install"));
}

void FolderOrFileDialog::accept() {
    const QStringList files = selectedFiles();
    if (files.size() == 1) {
        const QFileInfo info(files.first());
        const bool archive = std::any_of(m_suffixes.cbegin(), m_suffixes.cend(), [&info](const QString& suffix) {
            return info.fileName().endsWith(suffix, Qt::CaseInsensitive);
        });
        // A folder whose name ends in a suffix fails isFile and is treated as a folder. For a real
        // archive QDialog::accept is called directly, since QFileDialog::accept in folder mode
        // does not take a file.
        if (info.isFile() && archive) {
            m_chosen = info.absoluteFilePath();
            QDialog::accept();
            return;
        }
        if (info.isDir())
            m_chosen = info.absoluteFilePath();
    }
    // A folder is accepted as the chooser of folders does; any other file is not.
    QFileDialog::accept();
}

QString FolderOrFileDialog::choose(QWidget* parent, const QString& prompt, const QString& startFolder,
                                   const QStringList& suffixes) {
    FolderOrFileDialog dialog(parent, prompt, startFolder, suffixes);
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    // When accept recorded no path, the first selected entry is used; value(0) gives an empty text
    // if there is none.
    return dialog.chosen().isEmpty() ? dialog.selectedFiles().value(0) : dialog.chosen();
}
