/*
 * Checks the table of preference keys as a whole, then follows one key through the answers a read
 * can give. With no stored entry, a value passed by the caller wins over the key's own missing
 * value, and a stored entry wins over both. The SetPref call must come after the reads that expect
 * nothing stored.
 */
#include <gtest/gtest.h>

#include <QSet>

#include "core/LumoraPreferences.h"
#include "core/PreferenceKeys.h"
#include "support/QtPrinters.h"

namespace {

TEST(PreferenceKeys, EveryKeyIsOneOptionOfTheFile) {
    QSet<QString> seen;
    for (const PreferenceKey* key : PreferenceKeys::all) {
        SCOPED_TRACE(key->name);
        EXPECT_TRUE(LumoraPreferences::isWritableKey(key->key()));
        // Keys compare without regard to case: two entries for one option would disagree on its default.
        EXPECT_FALSE(seen.contains(key->key().toCaseFolded()));
        seen.insert(key->key().toCaseFolded());
        if (key->type == PreferenceType::Integer && key->missing) {
            EXPECT_EQ(QString::number(key->missingNumber()), key->missingValue());
        }
    }
}

TEST(PreferenceKeys, AReaderGetsTheStoredTextOrWhatAMissingKeyMeans) {
    LumoraPreferences prefs(LumoraContext::current());
    const PreferenceKey& key = PreferenceKeys::UsePreUpdate; // written "1", missing means "0"
    EXPECT_EQ(key.read(nullptr), QStringLiteral("0"));
    EXPECT_EQ(key.read(&prefs), QStringLiteral("0"));
    EXPECT_EQ(key.read(&prefs, "1"), QStringLiteral("1"));
    // An entry stored as empty text still counts as present, so neither the "1" passed in nor the
    // missing "0" replaces it.
    prefs.SetPref(QStringLiteral("usepreupdate"), QString());
    EXPECT_EQ(key.read(&prefs), QString());
    EXPECT_EQ(key.read(&prefs, "1"), QString());
}

} // namespace
