#pragma once

#include <QString>
#include <QtGlobal>

#include "platform/FileItem.h"

/// Shared helpers of the windows with addon lists: the default colour of selected rows and the recursive folder
/// copy used to install an addon from a folder of the user's choice.
namespace UsefulFunctions {

/// The background colour of selected list rows until start-up sets the context's selectedColor.
constexpr quint32 defaultSelectedColor = 0xFF000000u;

/// Creates in the destination a folder named after the source (an existing one is used as it is) and
/// copies the source's contents into it. Does nothing unless both are folders. Answers whether everything
/// was copied; with error given, the first failure (what, where, and the system's reason).
bool CopyDirectoryToDest(const FileItem& destination, const FileItem& source, QString* error = nullptr);
/// Copies every entry of the source folder into the destination folder, depth first, hidden entries
/// included. Symbolic links are copied as links, never followed; an entry that cannot be copied is skipped
/// and the copy goes on. Answers whether everything was copied, with the first failure in error.
bool ProcessCopyDirectory(const FileItem& destination, const FileItem& source, QString* error = nullptr);

} // namespace UsefulFunctions
