#pragma once

#include <QStringView>

/// Names compared ignoring case as the game folder compares them: equal when their case foldings
/// (QString::toCaseFolded) are. Names are nearly always ASCII, where folding is lowering A-Z; that is
/// done in place, without building the folded text, since every name of a list is compared or hashed.
namespace NameFolding {

/// The character with A-Z lowered.
inline char16_t loweredAscii(char16_t c) {
    return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
}

bool isAscii(QStringView text);
bool same(QStringView a, QStringView b);
/// Equal for names that are the same().
size_t hash(QStringView text, size_t seed = 0);

} // namespace NameFolding
