#include "core/LumoraPreferences.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include <libxml/parserInternals.h>

#include <QDateTime>

#include "core/LoggingClass.h"
#include "core/LumoraContext.h"
#include "core/LumoraError.h"
#include "core/MainWindowHooks.h"
#include "core/PreferenceKeys.h"
#include "core/PreferencesCache.h"
#include "core/PreferencesReader.h"
#include "core/RelativeNames.h"
#include "core/TextUtil.h"
#include "platform/Base64.h"
#include "platform/CredentialStore.h"
#include "platform/NameFolding.h"
#include "platform/Platform.h"
#include "platform/Prompter.h"

namespace {

// The key of the two file indexes. Stored names are almost always ASCII, where folding is lowering.
QString folded(const QString& text) {
    const char16_t* p = reinterpret_cast<const char16_t*>(text.utf16());
    const qsizetype n = text.size();
    bool ascii = true;
    bool lower = true;
    for (qsizetype i = 0; i < n && ascii; ++i) {
        ascii = p[i] < 0x80;
        lower = lower && !(p[i] >= u'A' && p[i] <= u'Z');
    }
    if (!ascii)
        return text.toCaseFolded();
    if (lower)
        return text;
    QString result(n, Qt::Uninitialized);
    char16_t* r = reinterpret_cast<char16_t*>(result.data());
    for (qsizetype i = 0; i < n; ++i)
        r[i] = NameFolding::loweredAscii(p[i]);
    return result;
}

// The same key for a lookup, written into a buffer kept per thread, so that looking a name up allocates
// nothing: the checks look up every file of the list.
const QString& foldedForLookup(const QString& text) {
    thread_local QString buffer;
    const char16_t* p = reinterpret_cast<const char16_t*>(text.utf16());
    const qsizetype n = text.size();
    bool lower = true;
    for (qsizetype i = 0; i < n; ++i) {
        if (p[i] >= 0x80)
            return buffer = text.toCaseFolded();
        lower = lower && !(p[i] >= u'A' && p[i] <= u'Z');
    }
    if (lower)
        return text;
    buffer.resize(n);
    char16_t* r = reinterpret_cast<char16_t*>(buffer.data());
    for (qsizetype i = 0; i < n; ++i)
        r[i] = NameFolding::loweredAscii(p[i]);
    return buffer;
}

// The leading part of a name up to and including the "\\" that ends its addon's name, found as
// LumraFunctions::BuildAddOnNameFromAbsPath finds it (one character after the first "Interface\\AddOns"):
// every name that begins with that part has the same addon. Empty for a name the rule does not cover.
QString addOnFolderOf(const QString& name) {
    static const QString marker = QStringLiteral("Interface\\AddOns");
    if (name.contains(u'/'))
        return {};
    const qsizetype at = TextUtil::indexOfIgnoringCase(name, marker);
    const qsizetype end = at < 0 ? -1 : name.indexOf(u'\\', at + marker.size() + 1);
    return end < 0 ? QString() : name.left(end + 1);
}

} // namespace

LumoraPreferences::LumoraPreferences() = default;
LumoraPreferences::~LumoraPreferences() = default;

void LumoraPreferences::markDirty() {
    Dirty = true;
    ++m_changeCount;
}

bool LumoraPreferences::GetPref(const QString& key, QString& value) {
    if (isPasswordKey(key)) {
        QString secret;
        if (m_app.platform.credentials().readPassword(&secret) != CredentialStore::Result::Ok)
            return false;
        value = secret;
        return true;
    }
    const QString* stored = Prefs.find(key);
    if (!stored)
        return false;
    value = *stored;
    return true;
}

void LumoraPreferences::SetPref(const QString& key, const QString& value, const QString& comment) {
    if (isPasswordKey(key)) {
        storePassword(value, false);
        markDirty();
        return;
    }
    Prefs.insert(key, value);
    PrefMessage.insert(key, comment);
    markDirty();
}

void LumoraPreferences::RemovePref(const QString& key) {
    if (isPasswordKey(key)) {
        if (m_app.platform.credentials().deletePassword() == CredentialStore::Result::Ok)
            markDirty();
        return;
    }
    if (Prefs.remove(key))
        markDirty();
    PrefMessage.remove(key);
}

void LumoraPreferences::ClearPrefs() {
    Prefs.clear();
    PrefMessage.clear();
}

QString LumoraPreferences::GetPrefMessage(const QString& key) const {
    return PrefMessage.value(key);
}

LumoraFilePtr LumoraPreferences::GetFile(qint32 index) const {
    if (index < 0 || index >= LumoraFiles.size())
        return nullptr;
    return LumoraFiles.at(index);
}

void LumoraPreferences::indexFile(qint32 index, bool nameIndexed) {
    const QString& name = LumoraFiles.at(index)->fileName;
    if (!nameIndexed)
        LumoraFileDict.insert(folded(name), index);
    // The files of an addon stand together in the list: a name inside the addon folder of the one indexed
    // before lies in the same addon, which is already entered unless it was removed since.
    if (!m_lastAddOnFolder.isEmpty() && name.startsWith(m_lastAddOnFolder) && !name.contains(u'/') &&
        LumoraAddons.contains(m_lastAddOn))
        return;
    m_lastAddOn = folded(LumraFunctions::BuildAddOnNameFromAbsPath(name));
    LumoraAddons.insert(m_lastAddOn, 0);
    m_lastAddOnFolder = addOnFolderOf(name);
}

qint32 LumoraPreferences::SetFile(qint32 index, const LumoraFilePtr& file) {
    if (!file)
        return -1;
    if (index == -1) {
        LumoraFiles.append(file);
        const qint32 added = static_cast<qint32>(LumoraFiles.size() - 1);
        indexFile(added);
        markDirty();
        return added;
    }
    if (index < 0 || index >= LumoraFiles.size())
        return -1;
    // A record replaced by one of the same name, as every check and installation does for each file,
    // keeps its index entry when that names this entry already; a replacement under another name must not
    // leave the old name pointing at this entry.
    const QString& oldName = LumoraFiles.at(index)->fileName;
    const bool sameName = NameFolding::same(oldName, file->fileName);
    const bool oldNameHere = LumoraFileDict.value(foldedForLookup(oldName), -1) == index;
    if (!sameName && oldNameHere)
        LumoraFileDict.remove(folded(oldName));
    LumoraFiles[index] = file;
    indexFile(index, sameName && oldNameHere);
    markDirty();
    return index;
}

qint32 LumoraPreferences::GetFileIndex(const QString& fileName) const {
    // The checks look the files of a list up in the order they were stored in, nearly always, so the
    // entry after the one found last is tried first, sparing a lookup in an index too large for the
    // processor's caches. It is the answer only while every stored name has an index entry of its own.
    const qint32 guess = m_nextLookup;
    if (guess >= 0 && guess < LumoraFiles.size() && LumoraFileDict.size() == LumoraFiles.size()) {
        const LumoraFilePtr& file = LumoraFiles.at(guess);
        if (file && NameFolding::same(file->fileName, fileName)) {
            m_nextLookup = guess + 1;
            return guess;
        }
    }
    const qint32 found = LumoraFileDict.value(foldedForLookup(fileName), -1);
    if (found >= 0)
        m_nextLookup = found + 1;
    return found;
}

qint32 LumoraPreferences::GetFileCount() const {
    return static_cast<qint32>(LumoraFiles.size()) - 1;
}

void LumoraPreferences::ClearFiles() {
    LumoraFiles.clear();
    LumoraFileDict.clear();
    LumoraAddons.clear();
    markDirty();
}

QStringList LumoraPreferences::BuildFileList() const {
    QStringList names;
    names.reserve(LumoraFiles.size());
    for (const LumoraFilePtr& file : LumoraFiles)
        names.append(file->fileName);
    return names;
}

void LumoraPreferences::RemoveFileIdx(qint32 index, bool rebuild) {
    if (index < 0 || index >= LumoraFiles.size())
        return;
    const QString name = LumoraFiles.at(index)->fileName;
    LumoraFileDict.remove(folded(name));
    LumoraAddons.remove(folded(LumraFunctions::BuildAddOnNameFromAbsPath(name)));
    LumoraFiles.removeAt(index);
    markDirty();
    if (rebuild) {
        RebuildFileDictionary();
        RebuildAddOnDictionary();
    }
}

void LumoraPreferences::RemoveFileKey(const QString& fileName, bool rebuild) {
    auto it = LumoraFileDict.find(folded(fileName));
    if (it == LumoraFileDict.end())
        return;
    const qint32 index = it.value();
    LumoraFileDict.erase(it);
    if (index >= 0 && index < LumoraFiles.size()) {
        LumoraFiles.removeAt(index);
        markDirty();
    }
    if (rebuild)
        RebuildFileDictionary();
}

void LumoraPreferences::RebuildFileDictionary() {
    LumoraFileDict.clear();
    for (qint32 i = 0; i < LumoraFiles.size(); ++i)
        LumoraFileDict.insert(folded(LumoraFiles.at(i)->fileName), i);
}

void LumoraPreferences::RebuildAddOnDictionary() {
    LumoraAddons.clear();
    for (const LumoraFilePtr& file : std::as_const(LumoraFiles))
        LumoraAddons.insert(folded(LumraFunctions::BuildAddOnNameFromAbsPath(file->fileName)), 0);
}

bool LumoraPreferences::IsLumoraFile(const QString& fileName) const {
    return LumoraFileDict.contains(foldedForLookup(fileName));
}

bool LumoraPreferences::IsLumoraAddon(const QString& addonName) const {
    return LumoraAddons.contains(foldedForLookup(addonName));
}

QString LumoraPreferences::recordsFolder() {
    return QString::fromUtf8(Base64::decode(PreferenceKeys::FilesWoWPath.read(this).toLatin1()));
}

void LumoraPreferences::setRecordsFolder(const QString& folderPath) {
    SetPref(PreferenceKeys::FilesWoWPath.key(), QString::fromLatin1(Base64::encode(folderPath.toUtf8(), false)));
}

LumoraDistributionPtr LumoraPreferences::GetDist(qint32 index) const {
    if (index < 0 || index >= LumoraDist.size())
        return nullptr;
    return LumoraDist.at(index);
}

qint32 LumoraPreferences::SetDist(qint32 index, const LumoraDistributionPtr& dist) {
    if (!dist)
        return -1;
    if (index == -1) {
        LumoraDist.append(dist);
        markDirty();
        return static_cast<qint32>(LumoraDist.size() - 1);
    }
    if (index < 0 || index >= LumoraDist.size())
        return -1;
    LumoraDist[index] = dist;
    markDirty();
    return index;
}

qint32 LumoraPreferences::GetDistIndex(const QString& distName) const {
    for (qint32 i = 0; i < LumoraDist.size(); ++i) {
        if (LumoraDist.at(i)->DistName.compare(distName, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

qint32 LumoraPreferences::GetDistCount() const {
    return static_cast<qint32>(LumoraDist.size()) - 1;
}

void LumoraPreferences::ClearDists() {
    LumoraDist.clear();
}

// The upload password: kept in the credential store only, never in the file or in memory.

bool LumoraPreferences::isPasswordKey(const QString& key) {
    return key.compare(PreferenceKeys::Password.key(), Qt::CaseInsensitive) == 0;
}

QString LumoraPreferences::noCredentialStoreMessage() {
    return QStringLiteral("No credential store (keyring) is available, so your upload password cannot be saved. "
                          "Start your desktop's keyring to keep it.");
}

QString LumoraPreferences::noCredentialStoreForFileMessage() {
    return QStringLiteral("No credential store (keyring) is available, so the upload password found in the "
                          "preferences file cannot be kept; it is removed from the file. Start your desktop's "
                          "keyring and enter the password again in the settings to keep it.");
}

void LumoraPreferences::storePassword(const QString& secret, bool fromFile) {
    if (m_app.platform.credentials().writePassword(secret) == CredentialStore::Result::Ok)
        return;
    // Nothing is lost when there was nothing to keep.
    if (!secret.isEmpty())
        tellNoCredentialStore(fromFile ? noCredentialStoreForFileMessage() : noCredentialStoreMessage());
}

void LumoraPreferences::tellNoCredentialStore(const QString& message) {
    if (m_toldNoCredentialStore)
        return;
    m_toldNoCredentialStore = true;
    m_app.platform.prompter().showMessage(message);
}

// Writing the file.

namespace {

constexpr int kPrefsWriteError = 1;
constexpr int kPrefsReadError = 2;
// A save that keeps finding new changes after this many passes leaves the store dirty for the next one.
constexpr int kMaxSavePasses = 8;

bool isLatin1NameStart(char16_t c) {
    return c == u':' || c == u'_' || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= 0xC0 && c <= 0xD6) ||
           (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0xFF);
}

bool isLatin1NameChar(char16_t c) {
    return isLatin1NameStart(c) || c == u'-' || c == u'.' || (c >= u'0' && c <= u'9') || c == 0xB7;
}

char* writeCharacterReference(char* w, char32_t codePoint) {
    char digits[8];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + codePoint % 10);
        codePoint /= 10;
    } while (codePoint != 0);
    *w++ = '&';
    *w++ = '#';
    while (count > 0)
        *w++ = digits[--count];
    *w++ = ';';
    return w;
}

template <std::size_t N> char* writeLiteral(char* w, const char (&literal)[N]) {
    std::memcpy(w, literal, N - 1);
    return w + N - 1;
}

// Appends text in the file's encoding (ISO-8859-1, character references beyond it). Characters that XML
// cannot hold at all (most control characters, lone surrogates, U+FFFE and U+FFFF) are left out, since no
// reader could take them back. A carriage return is written as a reference, and in an attribute tab and
// line feed too, because a reader normalizes them otherwise. In element text the ">" of "]]>" is escaped,
// the one place where XML forbids it.
void appendText(QByteArray& out, const QString& text, bool attribute) {
    const char16_t* p = reinterpret_cast<const char16_t*>(text.utf16());
    const qsizetype n = text.size();
    const qsizetype start = out.size();
    // No UTF-16 unit takes more than eight bytes ("&#65533;"); the array is cut back to what was written.
    out.resize(start + n * 8);
    char* const base = out.data();
    char* w = base + start;
    for (qsizetype i = 0; i < n; ++i) {
        // Names and sums are plain printable ASCII: copied as they are, until a character needs a look.
        while (i < n && p[i] >= 0x20 && p[i] < 0x7f && p[i] != u'&' && p[i] != u'<' && p[i] != u'>' && p[i] != u'"')
            *w++ = static_cast<char>(p[i++]);
        if (i == n)
            break;
        const char16_t c = p[i];
        if (c >= 0x20 && c < 0x100) {
            switch (c) {
            case u'&':
                w = writeLiteral(w, "&amp;");
                break;
            case u'<':
                w = writeLiteral(w, "&lt;");
                break;
            case u'"':
                if (attribute)
                    w = writeLiteral(w, "&quot;");
                else
                    *w++ = '"';
                break;
            case u'>':
                if (!attribute && w - base >= 2 && w[-1] == ']' && w[-2] == ']')
                    w = writeLiteral(w, "&gt;");
                else
                    *w++ = '>';
                break;
            default:
                *w++ = static_cast<char>(c);
            }
            continue;
        }
        if (c < 0x20) {
            if (c == u'\r' || (attribute && (c == u'\t' || c == u'\n')))
                w = writeCharacterReference(w, c);
            else if (c == u'\t' || c == u'\n')
                *w++ = static_cast<char>(c);
            continue;
        }
        if (QChar::isHighSurrogate(c)) {
            if (i + 1 < n && QChar::isLowSurrogate(p[i + 1])) {
                w = writeCharacterReference(w, QChar::surrogateToUcs4(c, p[i + 1]));
                ++i;
            }
            continue;
        }
        if (QChar::isLowSurrogate(c) || c == 0xFFFE || c == 0xFFFF)
            continue;
        w = writeCharacterReference(w, c);
    }
    out.truncate(w - base);
}

// libxml2 takes no attribute value longer than this (in UTF-8) without XML_PARSE_HUGE, and then rejects
// the whole file, so a longer comment is never written. Element texts of any length are read.
bool fitsInAttribute(const QString& text) {
    return text.size() <= XML_MAX_TEXT_LENGTH / 3 || text.toUtf8().size() <= XML_MAX_TEXT_LENGTH;
}

void appendLatin1(QByteArray& out, const QString& text) {
    for (const QChar c : text)
        out += static_cast<char>(c.unicode());
}

} // namespace

bool LumoraPreferences::isWritableKey(const QString& key) {
    if (key.isEmpty() || key.size() > XML_MAX_NAME_LENGTH || !isLatin1NameStart(key.at(0).unicode()))
        return false;
    // A second colon can make the name one that a namespace-aware reader cannot take apart ("A:B:1"), and
    // the two list elements would be read as lists.
    if (key.count(u':') > 1 || key.compare(QStringLiteral("Distributions"), Qt::CaseInsensitive) == 0 ||
        key.compare(QStringLiteral("DistributionFiles"), Qt::CaseInsensitive) == 0)
        return false;
    return std::all_of(key.begin(), key.end(), [](QChar c) { return isLatin1NameChar(c.unicode()); });
}

QByteArray LumoraPreferences::serialize() {
    return buildFile(false);
}

QByteArray LumoraPreferences::buildFile(bool reportProgress) {
    // The file list can change while the event loop runs between entries; a copy keeps this pass whole
    // (the records are shared, the copy costs one reference count).
    const LumoraFileList files = LumoraFiles;
    qsizetype estimate = 256 + Prefs.size() * 64 + LumoraDist.size() * 64;
    for (const LumoraFilePtr& file : files) {
        if (file)
            estimate += file->fileName.size() + file->md5Sum.size() + 40;
    }
    QByteArray out;
    out.reserve(estimate + estimate / 8);

    out += "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"yes\" ?>\n<LumoraPrefs>\n";
    if (reportProgress)
        m_app.progress().LumoraUpdateStatus(QStringLiteral("Saving Option preferences this may take a moment"));
    for (const auto& entry : Prefs.entries()) {
        const QString* message = PrefMessage.find(entry.key);
        if (isPasswordKey(entry.key) || !isWritableKey(entry.key) || (message && !fitsInAttribute(*message)))
            continue;
        out += '<';
        appendLatin1(out, entry.key);
        if (message && !message->isEmpty()) {
            out += " message=\"";
            appendText(out, *message, true);
            out += '"';
        }
        out += '>';
        appendText(out, entry.value, false);
        out += "</";
        appendLatin1(out, entry.key);
        out += ">\n";
    }

    out += "<Distributions>\n";
    if (reportProgress)
        m_app.progress().LumoraUpdateStatus(QStringLiteral("Saving Distribution preferences this may take a moment"));
    for (const LumoraDistributionPtr& dist : std::as_const(LumoraDist)) {
        if (!dist)
            continue;
        out += "<Distribution>\n<Name>";
        appendText(out, dist->DistName, false);
        out += "</Name>\n<Value>";
        out += QByteArray::number(dist->DistValue);
        out += "</Value>\n</Distribution>\n";
    }
    out += "</Distributions>\n<DistributionFiles>\n";

    if (reportProgress)
        m_app.progress().LumoraUpdateStatus(QStringLiteral("Saving Files preferences this may take a moment"));
    for (const LumoraFilePtr& file : files) {
        if (file) {
            out += "<File>\n<Name>";
            appendText(out, file->fileName, false);
            out += "</Name>\n<md5Sum>";
            appendText(out, file->md5Sum, false);
            out += "</md5Sum>\n</File>\n";
        }
        if (reportProgress)
            m_events.yieldIfDue();
    }
    out += "</DistributionFiles>\n</LumoraPrefs>";
    return out;
}

void LumoraPreferences::SavePrefs() {
    // Loading rebuilds the store entry by entry; a save asked for meanwhile would write half of it. The
    // store is dirty after loading, so the next save writes it all. A save asked for while one is running
    // is done by the running one, which writes again when the state moved on.
    if (!Dirty || m_saving || m_loading)
        return;
    // Quitting is blocked while the file is written, and allowed again however the save ends.
    struct SaveScope {
        LumoraPreferences& prefs;
        explicit SaveScope(LumoraPreferences& p)
            : prefs(p) {
            prefs.m_saving = true;
            prefs.m_app.progress().SetQuitAllowed(false);
        }
        ~SaveScope() {
            prefs.m_saving = false;
            prefs.m_app.progress().SetQuitAllowed(true);
        }
        SaveScope(const SaveScope&) = delete;
        SaveScope& operator=(const SaveScope&) = delete;
    };
    m_app.progress().LumoraUpdateStatus(QStringLiteral("Saving preferences this may take a moment"));
    const SaveScope scope(*this);

    for (int pass = 0; pass < kMaxSavePasses; ++pass) {
        const quint64 snapshot = m_changeCount;
        const QByteArray bytes = buildFile(true);
        QString error;
        // A file that already holds these very bytes is left as it is: most saves (the end of an update
        // that found everything up to date) would only write it again as it was.
        if (!holdsAlready(bytes) && !theFile.writeAtomically(bytes, &error))
            throw LumoraError(kPrefsWriteError, QStringLiteral("The preferences file \"%1\" could not be written: %2")
                                                    .arg(theFile.absolutePath(), error));
        if (m_changeCount == snapshot) {
            Dirty = false;
            break;
        }
    }
    m_app.progress().LumoraUpdateStatus(QStringLiteral("Preferences Saved"));
}

bool LumoraPreferences::holdsAlready(const QByteArray& bytes) const {
    if (theFile.shape() != FileItem::Shape{FileItem::Kind::File, false} || theFile.length() != bytes.size())
        return false;
    bool ok = false;
    const QByteArray current = theFile.readAll(bytes.size() + 1, &ok);
    return ok && current == bytes;
}

void LumoraPreferences::GenerateDefaults() {
    // The keys a new file gets, in the table's order, which is the order they are written in.
    for (const PreferenceKey* key : PreferenceKeys::all) {
        if (key->written)
            SetPref(key->key(), QString::fromLatin1(key->written), QString());
    }
    if (FetchDistributions)
        FetchDistributions();
    SavePrefs();
}

// Reading the file.

FileItem LumoraPreferences::defaultFile() {
    return FileItem::fromPath(LumoraContext::current().platform.preferencesFolder()).child(fileName());
}

void LumoraPreferences::LoadPrefs() {
    if (m_loading)
        return;
    theFile = defaultFile();
    if (!theFile.exists())
        GenerateDefaults();

    ClearDists();
    ClearFiles();
    ClearPrefs();

    // The version of the file read, taken before it is read: should it change meanwhile, the cache made
    // of it is for a version that no longer exists, and is not used.
    const std::optional<FileItem::Identity> identity = theFile.identity();
    if (!identity || !PreferencesCache::read(theFile, *identity, XmlDoc)) {
        bool readOk = false;
        const QByteArray data = theFile.readAll(-1, &readOk);
        if (!readOk)
            throw LumoraError(
                kPrefsReadError,
                QStringLiteral("The preferences file \"%1\" could not be read.").arg(theFile.absolutePath()));
        QString why;
        if (const PreferencesReader::Result result = PreferencesReader::read(data, XmlDoc, &why);
            result != PreferencesReader::Result::Read) {
            XmlDoc.clear();
            setDamagedFileAside(data, why, result == PreferencesReader::Result::NotOurs);
            GenerateDefaults();
            return;
        }
        // A password still in the file goes to the credential store and out of the file at the next save;
        // it is never copied into the cache.
        const bool holdsPassword =
            std::any_of(XmlDoc.cbegin(), XmlDoc.cend(), [](const PreferencesReader::Entry& entry) {
                return entry.kind == PreferencesReader::Entry::Kind::Option && isPasswordKey(entry.name);
            });
        if (identity && !holdsPassword)
            PreferencesCache::write(theFile, *identity, XmlDoc);
    }

    m_loading = true;
    const qsizetype fileEntries =
        std::count_if(XmlDoc.cbegin(), XmlDoc.cend(), [](const PreferencesReader::Entry& entry) {
            return entry.kind == PreferencesReader::Entry::Kind::File;
        });
    LumoraFiles.reserve(fileEntries);
    LumoraFileDict.reserve(fileEntries);
    try {
        for (const PreferencesReader::Entry& entry : std::as_const(XmlDoc)) {
            switch (entry.kind) {
            case PreferencesReader::Entry::Kind::Distribution:
                SetDist(-1, makeLumoraDistribution(TextUtil::leadingNumber32(entry.text), entry.name));
                break;
            case PreferencesReader::Entry::Kind::File:
                SetFile(-1, makeLumoraFile(entry.name, entry.text));
                break;
            case PreferencesReader::Entry::Kind::Option:
                if (isPasswordKey(entry.name)) {
                    storePassword(entry.text, true);
                    markDirty();
                } else {
                    SetPref(entry.name, entry.text, entry.message);
                }
                break;
            }
            m_events.yieldIfDue();
        }
    } catch (...) {
        m_loading = false;
        XmlDoc.clear();
        throw;
    }
    m_loading = false;
    XmlDoc.clear();
    markUnmarkedRecords();
}

void LumoraPreferences::markUnmarkedRecords() {
    // A file from before the list was marked with its game folder: the list was made in the folder the
    // file names, the only one the program knew of then.
    QString folder;
    if (!LumoraFiles.isEmpty() && !Prefs.find(PreferenceKeys::FilesWoWPath.key()) &&
        GetPref(PreferenceKeys::WoWPath.key(), folder))
        SetPref(PreferenceKeys::FilesWoWPath.key(), folder);
}

void LumoraPreferences::setDamagedFileAside(const QByteArray& contents, const QString& why, bool notOurs) {
    // Beside the file, under a name that says what it is and when it was found; never over another one.
    const FileItem folder = theFile.parent();
    const QString base = fileName() + QStringLiteral(".damaged-") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString name = base;
    for (int n = 2; folder.child(name).exists(); ++n)
        name = base + u'-' + QString::number(n);
    const FileItem aside = folder.child(name);
    // Moved aside; where a rename is refused, the bytes just read are kept there instead.
    QString error;
    const bool kept = theFile.renameTo(name) || aside.writeAtomically(contents, &error);
    // Another program's file is kept as it is too: it is never read as empty and saved over.
    const QString problem = notOurs ? QStringLiteral("is not a preferences file of this program")
                                    : QStringLiteral("is damaged and could not be read");
    QString message;
    if (kept)
        message =
            QStringLiteral("The preferences file \"%1\" %2 (%3). It was set aside as \"%4\", and the program goes "
                           "on with the default settings.")
                .arg(theFile.absolutePath(), problem, why, aside.absolutePath());
    else
        message =
            QStringLiteral("The preferences file \"%1\" %2 (%3), and it could not be set aside as \"%4\": %5. The "
                           "program goes on with the default settings.")
                .arg(theFile.absolutePath(), problem, why, aside.absolutePath(), error);
    if (m_app.log)
        m_app.log->WarnString(message);
    m_app.platform.prompter().showMessage(message);
}
