// The .toc reader and the dependency graph built on it.
//
// Input: one or more addons separated by the line "@@". An addon's first line is "key|item name|1"
// (item name defaults to the key, "-" means no item, "1" marks the item disabled); the rest is the text
// of its .toc file. Each text is parsed, and the values must be what a plain line-by-line reading of
// the declarations gives. The addons are then registered, and the reverse relation and the missing
// required addons must be what their definitions (every record against every other) give.

#include <cstddef>
#include <cstdint>

#include <QByteArrayView>
#include <QStringList>

#include "FuzzEnvironment.h"
#include "addons/TOCManager.h"
#include "core/TextUtil.h"

namespace {

bool isLineEnd(char c) {
    return c == '\r' || c == '\n';
}

QList<QByteArray> linesOf(QByteArrayView text) {
    QList<QByteArray> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i == text.size() || isLineEnd(text.at(i))) {
            lines.append(text.sliced(start, i - start).toByteArray());
            start = i + 1;
        }
    }
    return lines;
}

bool sameLetters(QByteArrayView a, const char* b) {
    const qsizetype n = qsizetype(qstrlen(b));
    if (a.size() != n)
        return false;
    for (qsizetype i = 0; i < n; ++i) {
        char c = a.at(i);
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        char d = b[i];
        if (d >= 'A' && d <= 'Z')
            d = char(d - 'A' + 'a');
        if (c != d)
            return false;
    }
    return true;
}

// An interface value: numbers separated by commas, blanks around each allowed, nothing else.
bool isInterfaceList(const QByteArray& rest, QByteArray* first) {
    const QList<QByteArray> pieces = rest.split(',');
    for (qsizetype p = 0; p < pieces.size(); ++p) {
        const QByteArray number = pieces.at(p).trimmed();
        if (number.isEmpty())
            return false;
        for (char c : number) {
            if (c < '0' || c > '9')
                return false;
        }
        if (p == 0)
            *first = number;
    }
    for (char c : rest) {
        if (c != ' ' && c != ',' && (c < '0' || c > '9'))
            return false;
    }
    return true;
}

// The value of the first line "##", blanks, key, ":", blanks, value; digitsOnly for the interface
// numbers, whose value is a list of numbers (the first of them is given).
bool declaration(QByteArrayView text, const char* key, bool digitsOnly, QByteArray* value) {
    for (const QByteArray& line : linesOf(text)) {
        if (!line.startsWith("##"))
            continue;
        qsizetype i = 2;
        while (i < line.size() && line.at(i) == ' ')
            ++i;
        const qsizetype keyLength = qsizetype(qstrlen(key));
        if (!sameLetters(QByteArrayView(line).sliced(i, std::min(keyLength, line.size() - i)), key))
            continue;
        i += keyLength;
        if (i >= line.size() || line.at(i) != ':')
            continue;
        ++i;
        while (i < line.size() && line.at(i) == ' ')
            ++i;
        QByteArray rest = line.mid(i);
        if (digitsOnly) {
            QByteArray first;
            if (!isInterfaceList(rest, &first))
                continue;
            rest = first;
        }
        *value = rest;
        return true;
    }
    return false;
}

QString textOf(const QByteArray& bytes) {
    return QByteArrayView(bytes).isValidUtf8() ? QString::fromUtf8(bytes) : QString::fromLatin1(bytes);
}

// A name list: the first space goes, commas separate, pieces are trimmed, a blank list names nothing.
QStringList namesOf(const QByteArray& bytes) {
    QString list = textOf(bytes);
    if (list.trimmed().isEmpty())
        return {};
    const qsizetype space = list.indexOf(u' ');
    if (space >= 0)
        list.remove(space, 1);
    QStringList names;
    for (const QString& piece : list.split(u','))
        names.append(piece.trimmed());
    return names;
}

void checkKeys(const CaseInsensitiveDictionary<AddOnItemPtr>& names, const QStringList& expected, const char* what) {
    CaseInsensitiveDictionary<AddOnItemPtr> wanted;
    for (const QString& name : expected)
        wanted.insert(name, nullptr);
    FuzzEnvironment::check(names.keys() == wanted.keys(), what, names.keys().join(u'|'));
}

void checkParse(const TOCManager& manager, const QByteArray& text) {
    const AddOnTOCPtr toc = manager.ParseTOC(text);
    FuzzEnvironment::check(bool(toc), "parsing gives a record");
    QByteArrayView body(text);
    if (body.startsWith("\xEF\xBB\xBF"))
        body = body.sliced(3);
    QByteArray value;
    const qint32 interface =
        declaration(body, "Interface", true, &value) ? TextUtil::leadingNumber32(QString::fromLatin1(value)) : 0;
    FuzzEnvironment::check(toc->InterfaceVersion == interface, "the interface number is the first valid declaration",
                           QString::number(toc->InterfaceVersion) + QStringLiteral(" != ") +
                               QString::number(interface));
    const QString notes = declaration(body, "Notes", false, &value) ? textOf(value) : QString();
    FuzzEnvironment::check(toc->Description == notes, "the notes are the first declaration's value", toc->Description);
    const QString author = declaration(body, "Author", false, &value) ? textOf(value) : QString();
    FuzzEnvironment::check(toc->Author == author, "the author is the first declaration's value", toc->Author);

    QStringList optional;
    if (declaration(body, "OptionalDeps", false, &value))
        optional = namesOf(value);
    if (declaration(body, "OptionalDependencies", false, &value))
        optional += namesOf(value);
    checkKeys(toc->OptionalDeps, optional, "the optional names are those of the first declaration of each key");
    QStringList required;
    if (declaration(body, "RequiredDeps", false, &value))
        required = namesOf(value);
    if (declaration(body, "Dependencies", false, &value))
        required += namesOf(value);
    checkKeys(toc->Requires, required, "the required names are those of both declarations");
}

void checkGraph(TOCManager& manager) {
    const auto& entries = manager.tocs.entries();
    // The definition: every record with an item against every record with an item, in the order of tocs.
    QList<CaseInsensitiveDictionary<AddOnItemPtr>> expected(entries.size());
    for (qsizetype a = 0; a < entries.size(); ++a) {
        const AddOnItemPtr rootA = entries.at(a).value->addonRoot.lock();
        if (!rootA)
            continue;
        for (qsizetype b = 0; b < entries.size(); ++b) {
            const AddOnTOCPtr& tocB = entries.at(b).value;
            const AddOnItemPtr rootB = tocB->addonRoot.lock();
            if (rootB && (tocB->IsRequired(rootA->name) || tocB->IsOptional(rootA->name)))
                expected[a].insert(rootB->name, rootB);
        }
    }
    manager.FillInUtilizes();
    for (qsizetype a = 0; a < entries.size(); ++a) {
        const auto& got = entries.at(a).value->UtilizedBy;
        FuzzEnvironment::check(got.keys() == expected.at(a).keys(), "the users of an addon are those that name it",
                               entries.at(a).key + QStringLiteral(": ") + got.keys().join(u'|') +
                                   QStringLiteral(" != ") + expected.at(a).keys().join(u'|'));
        for (const auto& e : got.entries())
            FuzzEnvironment::check(e.value == expected.at(a).value(e.key), "each user comes with its own item");
    }

    for (const auto& entry : entries) {
        for (const bool disabled : {false, true}) {
            bool missing = false;
            for (const auto& r : entry.value->Requires.entries()) {
                const AddOnTOCPtr required = manager.GetToc(r.key);
                const AddOnItemPtr root = required ? required->addonRoot.lock() : nullptr;
                missing = missing || (root && root->disabled && !disabled);
            }
            FuzzEnvironment::check(manager.IsRequiredMissing(entry.key, disabled) == missing,
                                   "a required addon is missing exactly when it is known and disabled", entry.key);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    TOCManager manager;
    QList<AddOnItemPtr> items; // the windows own the items; the records only point at them
    for (const QByteArray& addon : FuzzEnvironment::split(input, "\n@@\n")) {
        const qsizetype lf = addon.indexOf('\n');
        const QByteArray header = lf < 0 ? addon : addon.left(lf);
        const QByteArray text = lf < 0 ? QByteArray() : addon.mid(lf + 1);
        checkParse(manager, text);

        const QStringList fields = QString::fromUtf8(header).split(u'|');
        const QString key = fields.at(0);
        const QString itemName = fields.size() > 1 && !fields.at(1).isEmpty() ? fields.at(1) : key;
        const AddOnTOCPtr toc = manager.ParseTOC(text);
        if (itemName != QStringLiteral("-")) {
            auto item = std::make_shared<AddOnItem>();
            item->name = itemName;
            item->disabled = fields.size() > 2 && fields.at(2) == QStringLiteral("1");
            toc->addonRoot = item;
            items.append(item);
        }
        manager.SetTOC(key, toc);
    }
    checkGraph(manager);
    return 0;
}
