/*
 * Cuts, rewrites and checks file names purely as text, with "\" as the separator. Absolute paths
 * go through ConvertPath first, so that the marker searches, which ignore case, meet one
 * separator; the functions for relative names expect that form already. A name without the marker
 * is no error: it is handled as if it began where the marker would have ended, or comes back
 * whole. No function here calls IsSafeRelativeName, so checking a name is a separate step for the
 * caller.
 */
#include "core/RelativeNames.h"

#include "core/TextUtil.h"

namespace Core {

namespace {

const QString kAddOnsMarker = QStringLiteral("Interface\\AddOns");
const QString kDisabledMarker = QStringLiteral("Interface\\DisabledAddOns");

QString dropTrailingBackslash(QString text) {
    if (text.endsWith(u'\\'))
        text.chop(1);
    return text;
}

// s[from..to] of a 1-based character range, read as a number and written back: "08" gives "8".
QString numberText(const QString& s, qsizetype from, qsizetype to) {
    return QString::number(TextUtil::leadingNumber(s.mid(from - 1, to - from + 1)));
}

} // namespace

QString ConvertPath(const QString& path) {
    QString converted = path;
    converted.replace(u'/', u'\\');
    return converted;
}

// "/g/Interface/AddOns/X/Y.lua" gives "X", and so does the same path under DisabledAddOns. A path
// that ends at the marker gives an empty name.
QString BuildAddOnNameFromAbsPath(const QString& path) {
    QString name = ConvertPath(path);
    qsizetype pos = TextUtil::indexOfIgnoringCase(name, kAddOnsMarker);
    if (pos >= 0) {
        name = name.mid(pos + kAddOnsMarker.size() + 1);
    } else {
        pos = TextUtil::indexOfIgnoringCase(name, kDisabledMarker);
        if (pos >= 0)
            name = name.mid(pos + kDisabledMarker.size() + 1);
    }
    const qsizetype slash = name.indexOf(u'\\');
    return slash >= 0 ? name.left(slash) : name;
}

// Unlike BuildAddOnNameFromAbsPath this keeps the marker: "/g/Interface/AddOns/X/" gives
// "Interface\AddOns\X".
QString BuildAddOnFileNameFromAbs(const QString& path) {
    const QString converted = ConvertPath(path);
    qsizetype pos = TextUtil::indexOfIgnoringCase(converted, kAddOnsMarker);
    if (pos < 0)
        pos = TextUtil::indexOfIgnoringCase(converted, kDisabledMarker);
    return dropTrailingBackslash(pos >= 0 ? converted.mid(pos) : converted);
}

QString TrimString(const QString& marker, const QString& text) {
    const qsizetype pos = TextUtil::indexOfIgnoringCase(text, marker);
    return pos >= 0 ? text.mid(pos + marker.size()) : text;
}

LumoraItemDictionary BuildLumoraFileList(const QStringList& names, bool includeFiles) {
    LumoraItemDictionary items;
    for (const QString& name : names) {
        const QStringList parts = name.split(u'\\');
        // Names of one or two parts have no folder below the first two to list, so they go in
        // whole.
        if (parts.size() <= 2) {
            items.insert(name, 0);
            continue;
        }
        // Four parts mean something directly in an addon's folder: "Interface\AddOns\X\Y.lua" adds
        // "X" with 1. Deeper names add only their folders.
        if (parts.size() == 4 && !items.contains(parts.at(2)))
            items.insert(parts.at(2), 1);
        QString prefix = parts.at(0) + u'\\' + parts.at(1);
        // The last part is the file itself and stays out: "Interface\AddOns\X\lib\Z.lua" adds
        // "Interface\AddOns\X" and "Interface\AddOns\X\lib".
        for (qsizetype i = 2; i < parts.size() - 1; ++i) {
            prefix += u'\\' + parts.at(i);
            if (!items.contains(prefix))
                items.insert(prefix, 0);
        }
    }
    if (includeFiles) {
        for (const QString& name : names) {
            if (!items.contains(name))
                items.insert(name, 0);
        }
    }
    return items;
}

QString StrInterfaceVersion(qint32 interfaceNumber) {
    const QString s = QString::number(interfaceNumber);
    // Must come before the switch, since the minus sign counts in the length: "-12" would pass for
    // three digits.
    if (interfaceNumber < 0)
        return {};
    // The number of digits decides the split: 335 gives "3.3.5", 11200 gives "1.12.0" and 110002
    // gives "11.0.2". Other lengths give an empty string.
    switch (s.size()) {
    case 3:
        return s.mid(0, 1) + u'.' + numberText(s, 2, 2) + u'.' + numberText(s, 3, 3);
    case 4:
        return s.mid(0, 1) + u'.' + numberText(s, 2, 2) + u'.' + numberText(s, 3, 4);
    case 5:
        return s.mid(0, 1) + u'.' + numberText(s, 2, 3) + u'.' + numberText(s, 4, 5);
    case 6:
        return s.mid(0, 2) + u'.' + numberText(s, 3, 4) + u'.' + numberText(s, 5, 6);
    default:
        return {};
    }
}

QString EnabledName(const QString& relativeName) {
    return TextUtil::replaceFirstIgnoringCase(relativeName, QStringLiteral("\\DisabledAddOns\\"),
                                              QStringLiteral("\\AddOns\\"));
}

QStringView EnabledNameView(const QString& relativeName, QStringList& kept) {
    QString enabled = EnabledName(relativeName);
    // The view borrows the caller's string here, so that string must outlive it.
    if (enabled.isSharedWith(relativeName))
        return relativeName;
    // Moving a QString keeps its character buffer, so views handed out earlier stay valid while
    // the list grows.
    kept.append(std::move(enabled));
    return kept.last();
}

QString DisabledLocation(const QString& relativeName) {
    const QString marker = QStringLiteral("Interface\\AddOns\\");
    const qsizetype pos = TextUtil::indexOfIgnoringCase(relativeName, marker);
    if (pos < 0)
        return relativeName;
    QString result = relativeName;
    result.replace(pos, marker.size(), QStringLiteral("Interface\\DisabledAddOns\\"));
    return result;
}

bool IsSafeRelativeName(QStringView name) {
    if (name.endsWith(u'\\'))
        name.chop(1);
    if (name.isEmpty())
        return false;
    // Each component as FileItem::isSafeComponent takes it, in one pass: a list names tens of thousands of
    // files.
    qsizetype start = 0;
    // Runs one step past the end, where a "\" is assumed, so that the last component is checked
    // too: in "A\.." the ".." is refused at i = 4.
    for (qsizetype i = 0; i <= name.size(); ++i) {
        const char16_t c = i < name.size() ? name[i].unicode() : u'\\';
        if (c == u'/' || c == 0)
            return false;
        if (c != u'\\')
            continue;
        const QStringView component = name.sliced(start, i - start);
        if (component.isEmpty() || component == u"." || component == u"..")
            return false;
        start = i + 1;
    }
    return true;
}

} // namespace Core
