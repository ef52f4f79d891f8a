#pragma once

#include <QHashFunctions>
#include <QStringView>

#include "platform/NameFolding.h"

/// A borrowed text as a hash key that ignores case as the game folder does (NameFolding), without folding
/// it into a new string: lists of tens of thousands of names are looked up this way. The text it views
/// must outlive the key.
struct CaseFoldedKey {
    QStringView text;

    friend bool operator==(CaseFoldedKey a, CaseFoldedKey b) noexcept { return NameFolding::same(a.text, b.text); }
    friend size_t qHash(CaseFoldedKey key, size_t seed = 0) noexcept { return NameFolding::hash(key.text, seed); }
};
