/*
 * Builds the folder from two sources of variety: remainders of the addon's index decide its name,
 * state and most of its .toc lines, while one pseudo-random state, passed along by reference,
 * decides file names, dependency targets and protection entries. Since that state runs through the
 * whole build, an added or removed draw changes what follows it. The write method creates the
 * addons in index order, spreads the files over them and collects the protection list, which it
 * saves last.
 */
#include "BenchAddOnFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// A state of zero would stay zero for good, so the seed must be another value.
quint32 next(quint32& state) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

// The 24 words here and 16 below give 384 pairs. The 24 is also written out in the code that
// builds the notes and the dependencies, so a change of length has to be made there too.
const char* const kFirst[] = {"Bag",    "Quest", "Map",   "Raid",  "Loot",  "Chat",  "Cast",  "Buff",
                              "Market", "Tip",   "Plate", "Meter", "Heal",  "Aggro", "Mail",  "Trade",
                              "Guild",  "Pet",   "Mount", "Bar",   "Focus", "Party", "Arena", "Rune"};
const char* const kSecond[] = {"Helper", "Tracker", "Frames", "Tools", "Timer", "Assist", "Master", "Lite",
                               "Plus",   "Notes",   "Bars",   "Kit",   "Core",  "Sense",  "Watch",  "Box"};
const char* const kColours[] = {"ff33ff99", "ffffd100", "ff00ccff", "ffff7f3f"};

// Depends on the index alone, so a dependency can name an addon before it is written. Index 25
// gives QuestTracker; index 400 starts the pairs again and gives GuildHelper2.
QString addonName(int index) {
    constexpr int firsts = sizeof(kFirst) / sizeof(kFirst[0]);
    constexpr int seconds = sizeof(kSecond) / sizeof(kSecond[0]);
    QString name =
        QString::fromLatin1(kFirst[index % firsts]) + QString::fromLatin1(kSecond[(index / firsts) % seconds]);
    if (index >= firsts * seconds)
        name += QString::number(index / (firsts * seconds) + 1);
    // The first matching remainder wins, so a name gets at most one of these three changes.
    if (index % 97 == 5)
        return QStringLiteral("Blizzard_") + name;
    if (index % 113 == 7)
        return name + QStringLiteral(" Classic");
    if (index % 131 == 9)
        return QStringLiteral("Carte_Été_") + name;
    return name;
}

void writeFile(const QString& path, const QByteArray& contents) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(contents);
}

// The file number is part of each result, which keeps names within one addon distinct. Two of the
// cases draw a second time.
QString nameInAddOn(int file, quint32& state) {
    switch (next(state) % 5) {
    case 0:
        return QStringLiteral("Locales/locale%1.lua").arg(file);
    case 1:
        return QStringLiteral("Media/Textures/texture%1.blp").arg(file);
    case 2:
        return QStringLiteral("Modules/Module%1/part%2.lua").arg(next(state) % 3).arg(file);
    case 3:
        return QStringLiteral("Libs/Lib%1/lib%2.lua").arg(next(state) % 2).arg(file);
    default:
        return QStringLiteral("file%1.lua").arg(file);
    }
}

} // namespace

BenchAddOnFolder::Layout BenchAddOnFolder::write(const QString& gameFolder, int addons, int files) {
    Layout layout;
    layout.gameFolder = gameFolder;
    const QString enabledFolder = gameFolder + QStringLiteral("/Interface/AddOns/");
    const QString disabledFolder = gameFolder + QStringLiteral("/Interface/DisabledAddOns/");
    QDir().mkpath(enabledFolder);
    QDir().mkpath(disabledFolder);
    quint32 state = 0x2545f491u;
    QByteArray protection;
    int made = 0;
    for (int a = 0; a < addons; ++a) {
        const QString name = addonName(a);
        layout.addonNames.append(name);
        const bool disabled = a % 10 == 3;
        // These indexes end in 1, so none of them is among the disabled ones: the full addon goes
        // to the enabled folder and only a second .toc to the other.
        const bool both = a % 50 == 11;
        const bool compilation = a % 5 < 2;
        QByteArray toc = "## Interface: " + QByteArray(a % 3 == 0 ? "110002, 40401" : "110002") + "\n";
        toc += "## Title: |c" + QByteArray(kColours[a % 4]) + name.toUtf8() + "|r\n";
        toc += "## Notes: Keeps an eye on " + QByteArray(kFirst[a % 24]).toLower() + " things|nfor player " +
               QByteArray::number(a) + ".\n";
        toc += "## Author: Author" + QByteArray::number(next(state) % 40) + "\n";
        // Targets are among the first 24 addons, which have no such line themselves, so these
        // dependencies cannot form a circle. Some targets, such as index 3, are disabled.
        if (a >= 24 && a % 4 == 0)
            toc += "## Dependencies: " + addonName(static_cast<int>(next(state) % 24)).toUtf8() + "\n";
        if (a % 7 == 0)
            toc +=
                "## OptionalDeps: " + addonName(static_cast<int>(next(state) % static_cast<quint32>(addons))).toUtf8() +
                ", Missing" + QByteArray::number(a) + "\n";
        if (a % 61 == 17)
            toc += "## RequiredDeps: NotInstalled" + QByteArray::number(a) + "\n";
        const QString folder = (disabled ? disabledFolder : enabledFolder) + name + u'/';
        // Shares out what is left, so the total comes out exactly: 10 files over 3 addons give 3,
        // 3 and 4. With fewer files than addons, the early ones get none.
        const int count = (files - made) / (addons - a);
        for (int f = 0; f < count; ++f) {
            const QString rest = f == 0   ? name + QStringLiteral(".toc")
                                 : f == 1 ? name + QStringLiteral(".lua")
                                          : nameInAddOn(f, state);
            writeFile(folder + rest, f == 0 ? toc : "-- " + name.toUtf8() + " " + rest.toUtf8() + "\n");
            // Recorded below AddOns even when the addon was written to the disabled folder.
            if (compilation)
                layout.compilationFiles.append(QStringLiteral("Interface\\AddOns\\") + name + u'\\' +
                                               QString(rest).replace(u'/', u'\\'));
            ++made;
        }
        if (both)
            writeFile(disabledFolder + name + u'/' + name + QStringLiteral(".toc"), toc);
        // Of 100 possible values, 8 protect the whole addon, 4 only its Media folder and 88
        // nothing.
        const quint32 roll = next(state) % 100;
        if (roll < 8)
            protection += name.toUtf8() + ";\n";
        else if (roll < 12)
            protection += "Interface\\AddOns\\" + name.toUtf8() + "\\Media;\n";
    }
    writeFile(enabledFolder + QStringLiteral("NoPatch.nopatch"), protection);
    // Leaves out the second .toc files and the protection list.
    layout.files = made;
    return layout;
}
