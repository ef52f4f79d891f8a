#pragma once

#include <QChar>
#include <QHashFunctions>
#include <QStringView>

/// A borrowed text as a hash key that ignores case, compared as QString::compare with Qt::CaseInsensitive
/// does, without folding it into a new string: lists of tens of thousands of names are looked up this way.
/// The text it views must outlive the key.
struct CaseFoldedKey {
    QStringView text;

    friend bool operator==(CaseFoldedKey a, CaseFoldedKey b) noexcept {
        return a.text.compare(b.text, Qt::CaseInsensitive) == 0;
    }

    /// Hashes the folded code points, so that texts equal ignoring case hash alike.
    friend size_t qHash(CaseFoldedKey key, size_t seed = 0) noexcept {
        // 64-bit FNV-1a over the folded code points; names are short, and this is all the work per name.
        quint64 hash = 14695981039346656037ULL ^ quint64(seed);
        const QChar* p = key.text.data();
        const qsizetype n = key.text.size();
        for (qsizetype i = 0; i < n; ++i) {
            char32_t c = p[i].unicode();
            if (c < 0x80) {
                if (c >= u'A' && c <= u'Z')
                    c += 32;
            } else {
                if (QChar::isHighSurrogate(c) && i + 1 < n && p[i + 1].isLowSurrogate())
                    c = QChar::surrogateToUcs4(char16_t(c), p[++i].unicode());
                c = QChar::toCaseFolded(c);
            }
            hash = (hash ^ c) * 1099511628211ULL;
        }
        return size_t(hash ^ (hash >> 29));
    }
};
