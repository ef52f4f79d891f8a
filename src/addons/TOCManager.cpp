#include "addons/TOCManager.h"

#include <array>
#include <memory>
#include <vector>

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <QByteArrayView>
#include <QFileInfo>
#include <QHash>
#include <QList>

#include "addons/TocFlavor.h"
#include "core/LumoraPreferences.h"
#include "core/TextUtil.h"

namespace {

// The declarations in the order of the capture groups of the pattern below.
enum Declaration {
    Interface,
    Notes,
    Author,
    OptionalDeps,
    OptionalDependencies,
    RequiredDeps,
    Dependencies,
    Title,
    Version,
    DeclarationCount
};

// One pattern for every declaration: a single pass over the text finds them all, and each declaration's
// first matching line is the one that counts, as if it had been searched alone. A match never leaves its
// line, so the pass sees every line. The pattern anchors at a line start and holds only single-character
// repeats that a fixed character or a line end follows (the Interface list's repeat is possessive), so one
// attempt costs at most the length of its line, needs no memory per character, and the pass is linear.
// The Interface value is numbers separated by commas, blanks allowed around them; the pattern lets through
// digits, blanks and commas in any order, and interfaceNumbers turns away the lines that are not a list.
constexpr const char* pattern = "^## *(?:"
                                "Interface: *(\\d[\\d ,]*+)"
                                "|Notes: *(.*)"
                                "|Author: *(.*)"
                                "|OptionalDeps: *(.*)"
                                "|OptionalDependencies: *(.*)"
                                "|RequiredDeps: *(.*)"
                                "|Dependencies: *(.*)"
                                "|Title: *(.*)"
                                "|Version: *(.*)"
                                ") *$";

struct CodeDeleter {
    void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
struct MatchDataDeleter {
    void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};

class CompiledPattern {
public:
    CompiledPattern() {
        pcre2_compile_context* context = pcre2_compile_context_create(nullptr);
        // CR, LF and CR LF all end a line, so files from any system give the same values.
        pcre2_set_newline(context, PCRE2_NEWLINE_ANYCRLF);
        int error = 0;
        PCRE2_SIZE offset = 0;
        pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern), PCRE2_ZERO_TERMINATED,
                                         PCRE2_CASELESS | PCRE2_MULTILINE, &error, &offset, context);
        if (code)
            pcre2_jit_compile(code, PCRE2_JIT_COMPLETE); // without JIT the interpreter serves
        m_code.reset(code);
        pcre2_compile_context_free(context);
    }

    const pcre2_code* code() const { return m_code.get(); }

private:
    std::unique_ptr<pcre2_code, CodeDeleter> m_code;
};

const CompiledPattern& compiledPattern() {
    static const CompiledPattern compiled;
    return compiled;
}

QString textOf(QByteArrayView bytes) {
    return bytes.isValidUtf8() ? QString::fromUtf8(bytes) : QString::fromLatin1(bytes);
}

/// Every number of an Interface list ("110002, 40401"), each clamped to 32 bits; false when the text is
/// not such a list (an empty piece, or blanks between two digits).
bool interfaceNumbers(QByteArrayView list, QList<qint32>* numbers) {
    QList<qint32> found;
    for (const QByteArray& piece : list.toByteArray().split(',')) {
        const QByteArray number = piece.trimmed();
        if (number.isEmpty() || number.contains(' '))
            return false;
        found.append(TextUtil::leadingNumber32(QString::fromLatin1(number)));
    }
    *numbers = found;
    return true;
}

/// The captured value of each declaration's first matching line; found[d] tells whether there is one.
struct Declarations {
    std::array<bool, DeclarationCount> found{};
    std::array<QByteArrayView, DeclarationCount> value{};
    QList<qint32> interfaceVersions;
};

Declarations findDeclarations(QByteArrayView text) {
    Declarations result;
    const pcre2_code* code = compiledPattern().code();
    if (!code)
        return result;
    const std::unique_ptr<pcre2_match_data, MatchDataDeleter> data(pcre2_match_data_create_from_pattern(code, nullptr));
    if (!data)
        return result;
    static const char empty[] = "";
    const auto subject = reinterpret_cast<PCRE2_SPTR>(text.isEmpty() ? empty : text.data());
    const auto length = static_cast<PCRE2_SIZE>(text.size());
    int missing = DeclarationCount;
    PCRE2_SIZE start = 0;
    while (missing > 0 && start <= length) {
        int rc = pcre2_match(code, subject, length, start, 0, data.get(), nullptr);
        if (rc < 0 && rc != PCRE2_ERROR_NOMATCH) // a JIT resource limit: the interpreter tries again
            rc = pcre2_match(code, subject, length, start, PCRE2_NO_JIT, data.get(), nullptr);
        if (rc < 2)
            break;
        const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data.get());
        // Only one alternative matched, so the highest group set is the declaration's.
        const int d = rc - 2;
        const PCRE2_SIZE from = ovector[2 * (rc - 1)];
        const PCRE2_SIZE to = ovector[2 * (rc - 1) + 1];
        if (d < DeclarationCount && !result.found[d] && from != PCRE2_UNSET && to >= from) {
            const QByteArrayView value = text.sliced(static_cast<qsizetype>(from), static_cast<qsizetype>(to - from));
            if (d != Interface || interfaceNumbers(value, &result.interfaceVersions)) {
                result.found[d] = true;
                result.value[d] = value;
                --missing;
            }
        }
        start = ovector[1] > start ? ovector[1] : start + 1;
    }
    return result;
}

/// Takes a dependency list apart: only the first space goes, then every comma separates two names, each
/// trimmed; empty pieces stay as the empty name. A list of nothing but white space names nothing.
void addNames(CaseInsensitiveDictionary<AddOnItemPtr>& names, const QString& list) {
    if (list.trimmed().isEmpty())
        return;
    QString text = list;
    const qsizetype space = text.indexOf(u' ');
    if (space >= 0)
        text.remove(space, 1);
    const QStringList pieces = text.split(u',');
    for (const QString& piece : pieces)
        names.insert(piece.trimmed(), nullptr);
}

} // namespace

TOCManager::TOCManager() = default;

AddOnTOCPtr TOCManager::ParseTOC(const QByteArray& text) const {
    auto toc = std::make_shared<AddOnTOC>();
    QByteArrayView view(text);
    if (view.startsWith("\xEF\xBB\xBF")) // a UTF-8 byte order mark is not part of the first line
        view = view.sliced(3);
    const Declarations found = findDeclarations(view);
    if (found.found[Interface]) {
        toc->InterfaceVersions = found.interfaceVersions;
        toc->InterfaceVersion = toc->InterfaceVersions.value(0);
    }
    if (found.found[Notes])
        toc->Description = textOf(found.value[Notes]);
    if (found.found[Author])
        toc->Author = textOf(found.value[Author]);
    if (found.found[Title])
        toc->Title = textOf(found.value[Title]);
    if (found.found[Version])
        toc->Version = textOf(found.value[Version]);
    for (const Declaration d : {OptionalDeps, OptionalDependencies}) {
        if (found.found[d])
            addNames(toc->OptionalDeps, textOf(found.value[d]));
    }
    for (const Declaration d : {RequiredDeps, Dependencies}) {
        if (found.found[d])
            addNames(toc->Requires, textOf(found.value[d]));
    }
    return toc;
}

AddOnTOCPtr TOCManager::ParseTOC(const QString& text) const {
    return ParseTOC(text.toUtf8());
}

AddOnTOCPtr TOCManager::GetToc(const QString& name) const {
    return tocs.value(name);
}

void TOCManager::SetTOC(const QString& name, const AddOnTOCPtr& toc) {
    tocs.insert(name, toc);
}

void TOCManager::ClearTOCs() {
    tocs.clear();
}

void TOCManager::FillInUtilizes() {
    // The same result as comparing every record with every other one, from a reverse index: for each
    // folded name, the positions (ascending, each once) of the records that require it or list it as optional.
    const auto& entries = tocs.entries();
    std::vector<AddOnItemPtr> roots(static_cast<size_t>(entries.size()));
    QHash<QString, QList<qsizetype>> usersByName;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const AddOnTOCPtr& toc = entries.at(i).value;
        if (!toc)
            continue;
        roots[static_cast<size_t>(i)] = toc->addonRoot.lock();
        if (!roots[static_cast<size_t>(i)])
            continue;
        auto note = [&](const QString& used) {
            QList<qsizetype>& users = usersByName[used.toCaseFolded()];
            if (users.isEmpty() || users.last() != i)
                users.append(i);
        };
        for (const auto& e : toc->Requires.entries())
            note(e.key);
        for (const auto& e : toc->OptionalDeps.entries())
            note(e.key);
    }
    for (qsizetype a = 0; a < entries.size(); ++a) {
        const AddOnItemPtr& root = roots[static_cast<size_t>(a)];
        if (!root)
            continue;
        const auto found = usersByName.constFind(root->name.toCaseFolded());
        if (found == usersByName.constEnd())
            continue;
        const AddOnTOCPtr& toc = entries.at(a).value;
        for (qsizetype b : found.value()) {
            const AddOnItemPtr& user = roots[static_cast<size_t>(b)];
            toc->SetUses(user->name, user);
        }
    }
}

bool TOCManager::IsRequiredMissing(const QString& name, bool addonDisabled) const {
    const AddOnTOCPtr toc = GetToc(name);
    if (!toc || addonDisabled)
        return false;
    for (const auto& e : toc->Requires.entries()) {
        const AddOnTOCPtr required = GetToc(e.key);
        if (!required)
            continue;
        const AddOnItemPtr root = required->addonRoot.lock();
        if (root && root->disabled)
            return true;
    }
    return false;
}

QStringList TOCManager::RequiredNotFound(const AddOnTOC& record) const {
    QStringList names;
    for (const auto& e : record.Requires.entries()) {
        if (!e.key.isEmpty() && !GetToc(e.key))
            names.append(e.key);
    }
    return names;
}

QStringList TOCManager::RequiredDisabled(const AddOnTOC& record) const {
    QStringList names;
    for (const auto& e : record.Requires.entries()) {
        const AddOnTOCPtr required = e.key.isEmpty() ? nullptr : GetToc(e.key);
        const AddOnItemPtr root = required ? required->addonRoot.lock() : nullptr;
        if (root && root->disabled)
            names.append(e.key);
    }
    return names;
}

qint64 TOCManager::MaxTocSize(LumoraPreferences* prefs) {
    QString value;
    if (prefs && prefs->GetPref(maxTocSizeKey(), value)) {
        const qint64 limit = TextUtil::leadingNumber(value);
        if (limit > 0)
            return limit;
    }
    return defaultMaxTocSize;
}

FileItem TOCManager::TocFileIn(LumoraPreferences* prefs, const FileItem& addonFolder, const QString& addonName) {
    return TocFlavor::tocFileIn(addonFolder, addonName, TocFlavor::current(prefs));
}

QByteArray TOCManager::ReadTocFile(LumoraPreferences* prefs, const FileItem& tocFile, bool* ok) {
    const QFileInfo info(tocFile.absolutePath());
    if (tocFile.isNull() || !info.isFile()) {
        if (ok)
            *ok = false;
        return {};
    }
    // Never more than the file holds, so a large limit does not mean a large allocation.
    return tocFile.readAll(qMin(MaxTocSize(prefs), qMax<qint64>(info.size(), 0)), ok);
}
