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

#include "core/LumoraConstants.h"
#include "core/LumoraPreferences.h"
#include "core/TextUtil.h"

namespace {

enum Declaration { Interface, Notes, Author, OptionalDeps, RequiredDeps, Dependencies, DeclarationCount };

// Each pattern anchors at a line start and holds only single-character repeats that a fixed character or a
// line end follows, so one attempt costs at most the length of its line and a search is linear in the text.
constexpr std::array<const char*, DeclarationCount> patterns = {
    "^## *Interface: *(\\d+) *$",  "^## *Notes: *(.*) *$",        "^## *Author: *(.*) *$",
    "^## *OptionalDeps: *(.*) *$", "^## *RequiredDeps: *(.*) *$", "^## *Dependencies: *(.*) *$",
};

struct CodeDeleter {
    void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
struct MatchDataDeleter {
    void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};

class CompiledPatterns {
public:
    CompiledPatterns() {
        pcre2_compile_context* context = pcre2_compile_context_create(nullptr);
        // CR, LF and CR LF all end a line, so files from any system give the same values.
        pcre2_set_newline(context, PCRE2_NEWLINE_ANYCRLF);
        for (int i = 0; i < DeclarationCount; ++i) {
            int error = 0;
            PCRE2_SIZE offset = 0;
            pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(patterns[i]), PCRE2_ZERO_TERMINATED,
                                             PCRE2_CASELESS | PCRE2_MULTILINE, &error, &offset, context);
            if (code)
                pcre2_jit_compile(code, PCRE2_JIT_COMPLETE); // without JIT the interpreter serves
            m_codes[i].reset(code);
        }
        pcre2_compile_context_free(context);
    }

    const pcre2_code* code(Declaration d) const { return m_codes[d].get(); }

private:
    std::array<std::unique_ptr<pcre2_code, CodeDeleter>, DeclarationCount> m_codes;
};

const CompiledPatterns& compiledPatterns() {
    static const CompiledPatterns compiled;
    return compiled;
}

QString textOf(QByteArrayView bytes) {
    return bytes.isValidUtf8() ? QString::fromUtf8(bytes) : QString::fromLatin1(bytes);
}

/// Searches the text for the declaration; answers whether it was found and its first captured group.
bool findDeclaration(Declaration d, QByteArrayView text, pcre2_match_data* data, QByteArrayView* captured) {
    const pcre2_code* code = compiledPatterns().code(d);
    if (!code)
        return false;
    static const char empty[] = "";
    const auto subject = reinterpret_cast<PCRE2_SPTR>(text.isEmpty() ? empty : text.data());
    const auto length = static_cast<PCRE2_SIZE>(text.size());
    int rc = pcre2_match(code, subject, length, 0, 0, data, nullptr);
    if (rc < 0 && rc != PCRE2_ERROR_NOMATCH) // a JIT resource limit: the interpreter tries again
        rc = pcre2_match(code, subject, length, 0, PCRE2_NO_JIT, data, nullptr);
    if (rc < 2)
        return false;
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data);
    if (ovector[2] == PCRE2_UNSET || ovector[3] < ovector[2])
        return false;
    *captured = text.sliced(static_cast<qsizetype>(ovector[2]), static_cast<qsizetype>(ovector[3] - ovector[2]));
    return true;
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
    const std::unique_ptr<pcre2_match_data, MatchDataDeleter> data(pcre2_match_data_create(2, nullptr));
    if (!data)
        return toc;

    QByteArrayView captured;
    if (findDeclaration(Interface, view, data.get(), &captured))
        toc->InterfaceVersion = TextUtil::leadingNumber32(QString::fromLatin1(captured));
    if (findDeclaration(Notes, view, data.get(), &captured))
        toc->Description = textOf(captured);
    if (findDeclaration(Author, view, data.get(), &captured))
        toc->Author = textOf(captured);
    if (findDeclaration(OptionalDeps, view, data.get(), &captured))
        addNames(toc->OptionalDeps, textOf(captured));
    if (findDeclaration(RequiredDeps, view, data.get(), &captured))
        addNames(toc->Requires, textOf(captured));
    if (findDeclaration(Dependencies, view, data.get(), &captured))
        addNames(toc->Requires, textOf(captured));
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

qint64 TOCManager::MaxTocSize() {
    QString value;
    if (LumoraConstants::gPreferences && LumoraConstants::gPreferences->GetPref(maxTocSizeKey(), value)) {
        const qint64 limit = TextUtil::leadingNumber(value);
        if (limit > 0)
            return limit;
    }
    return defaultMaxTocSize;
}

FileItem TOCManager::TocFileIn(const FileItem& addonFolder, const QString& addonName) {
    return addonFolder.child(addonName + QStringLiteral(".toc"));
}

QByteArray TOCManager::ReadTocFile(const FileItem& tocFile, bool* ok) {
    const QFileInfo info(tocFile.absolutePath());
    if (tocFile.isNull() || !info.isFile()) {
        if (ok)
            *ok = false;
        return {};
    }
    // Never more than the file holds, so a large limit does not mean a large allocation.
    return tocFile.readAll(qMin(MaxTocSize(), qMax<qint64>(info.size(), 0)), ok);
}
