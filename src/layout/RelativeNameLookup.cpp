/*
 * Splits a relative name at its last backslash, takes the folder part from a hash or, the first
 * time, from the full lookup, and then finds the last component in that folder.
 */
#include "layout/RelativeNameLookup.h"

#include "layout/LumraFunctions.h"

RelativeNameLookup::RelativeNameLookup(FileItem root)
    : m_root(std::move(root)) {}

FileItem RelativeNameLookup::item(const QString& relativeName, bool* exists) {
    if (exists)
        *exists = false;
    if (!m_root)
        return {};
    // One trailing separator is dropped, as the full lookup does.
    const qsizetype length = relativeName.endsWith(u'\\') ? relativeName.size() - 1 : relativeName.size();
    const qsizetype slash = length > 0 ? relativeName.lastIndexOf(u'\\', length - 1) : -1;
    FileItem folder = m_root;
    if (slash >= 0) {
        // The search key borrows the characters of relativeName without copying them, which is
        // enough for a find. The insert below builds a real copy, because a stored key outlives
        // the argument.
        const QString part = QString::fromRawData(relativeName.constData(), slash);
        auto it = m_folders.constFind(part);
        if (it == m_folders.cend()) {
            bool found = false;
            FileItem resolved =
                LumraFunctions::GetFileFolderItem(QString(part.constData(), part.size()), m_root, false, &found);
            // A folder on the way that is missing makes the whole name resolve to nothing.
            it = m_folders.insert(QString(part.constData(), part.size()), found ? resolved : FileItem());
        }
        folder = it.value();
        if (!folder)
            return {};
    }
    bool found = false;
    const FileItem leaf = folder.child(relativeName.mid(slash + 1, length - slash - 1), &found);
    if (exists)
        *exists = leaf && found;
    return leaf;
}
