/*
 * Generates a folder of invented addons as input for trying out the publishing tools. The
 * constructor selects addons from a fixed table and decides which files each one has; write() then
 * produces the release text, a toc file and Lua files for each addon. Random choices come from
 * sequences seeded with hashes of addon and file names, not from the clock or a shared generator.
 * An addon therefore keeps its texts when others are added to the table, and has the same files in
 * the lite and the full edition. The revision shows only in the release text and in a line added
 * to some main Lua files.
 */
#include "DemoDistribution.h"

#include <cmath>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// A small generator of our own so the output is the same on every machine and every run.
class Sequence {
public:
    // The seed fixes the whole sequence, so the order of calls matters: an extra draw in the
    // middle shifts each later choice made from the same object.
    explicit Sequence(quint64 seed)
        : m_state(seed) {}
    // Steps the state by a constant and mixes a copy of it with shifts and multiplications.
    // Unsigned arithmetic wraps at 64 bits, which the mixing relies on.
    quint64 next() {
        quint64 z = (m_state += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    // Gives 0 to n - 1; n must be positive, because zero would divide by zero. The remainder is
    // taken in unsigned arithmetic, so the result can't be negative.
    int below(int n) { return static_cast<int>(next() % static_cast<quint64>(n)); }
    // Dropping 11 of the 64 bits leaves 53, the precision of a double, and the divisor is 2 to the
    // power of 53. The result is therefore at least 0 and below 1.
    double unit() { return static_cast<double>(next() >> 11) / 9007199254740992.0; }
    template <typename T, std::size_t N> const T& pick(const T (&items)[N]) { return items[below(int(N))]; }

private:
    quint64 m_state;
};

// Hashes the bytes with 64-bit FNV-1a. The result serves as a seed and for small per-addon
// choices, so changing this function changes practically all generated text.
quint64 fnv1a(const QByteArray& text) {
    quint64 h = 0xcbf29ce484222325ULL;
    for (const char c : text) {
        // char may be signed; without the cast a byte such as 0xE4 would be extended with ones and
        // change the upper bits of the hash as well.
        h ^= static_cast<unsigned char>(c);
        h *= 0x100000001b3ULL;
    }
    return h;
}

// Spreads sizes evenly over the logarithm, so small files are more frequent than large ones.
// Between 2000 and 14000 a draw of 0.5 gives about 5291, the geometric mean, where an even spread
// would give 8000. Both limits must be above zero.
qint64 logUniform(Sequence& seq, double low, double high) {
    return static_cast<qint64>(std::exp(std::log(low) + seq.unit() * (std::log(high) - std::log(low))));
}

const char* const kVerbs[] = {"Update", "Refresh", "Build", "Toggle", "Sort",   "Apply",    "Reset", "Show",
                              "Hide",   "Layout",  "Scan",  "Count",  "Format", "Register", "Handle"};
const char* const kNouns[] = {"Tracker", "Frame", "Button", "Cache", "Options", "Tooltip", "Anchor", "Queue", "Timer",
                              "List",    "Entry", "Bar",    "Icon",  "Text",    "Item",    "Slot",   "Unit"};
const char* const kFields[] = {"width",  "height",  "scale",   "alpha", "count",   "index",
                               "offset", "spacing", "enabled", "limit", "padding", "order"};
const char* const kEvents[] = {"PLAYER_LOGIN",          "BAG_UPDATE",    "QUEST_LOG_UPDATE", "UNIT_AURA",
                               "PLAYER_TARGET_CHANGED", "CHAT_MSG_LOOT", "ZONE_CHANGED",     "PLAYER_REGEN_ENABLED"};
const char* const kWords[] = {
    "frame",  "button",  "update", "player", "target",  "party",  "raid",    "spell", "aura",   "timer",  "cache",
    "option", "profile", "window", "anchor", "layout",  "scroll", "tooltip", "bag",   "slot",   "quest",  "zone",
    "map",    "event",   "combat", "mouse",  "cursor",  "sound",  "channel", "loot",  "vendor", "repair", "mail",
    "chat",   "icon",    "border", "shadow", "texture", "font",   "scale",   "alpha", "offset", "queue",  "table",
    "entry",  "index",   "count",  "limit",  "first",   "last",   "next",    "when",  "after",  "before", "unless",
    "keeps",  "moves",   "hides",  "shows",  "sorts",   "stores", "checks",  "skips", "waits",  "again"};

// Gives 5 to 14 words, with repeats possible. The word list holds only lower-case letters, so
// luaFunction can put the result between quotes without escaping.
QByteArray sentence(Sequence& seq) {
    QByteArray text;
    const int words = 5 + seq.below(10);
    for (int i = 0; i < words; ++i)
        text += (i ? " " : "") + QByteArray(seq.pick(kWords));
    return text;
}

// Joins a word with one or two capitalised syllables, for example "frame" and "ka" to "frameKa".
// The capital keeps the name apart from Lua's keywords and from the names in kFields, which are
// all lower case, so the local made from it in luaFunction can't hide the field variable.
QByteArray identifier(Sequence& seq) {
    static const char* const syllables[] = {"ka",  "lo",  "mi",  "ra", "ven", "tor",
                                            "bel", "sha", "dun", "fe", "gri", "os"};
    QByteArray name = seq.pick(kWords);
    const int parts = 1 + seq.below(2);
    for (int i = 0; i < parts; ++i) {
        QByteArray syllable = seq.pick(syllables);
        // Works on ASCII lower-case letters only, so each syllable must begin with one.
        syllable[0] = static_cast<char>(syllable[0] - 'a' + 'A');
        name += syllable;
    }
    return name;
}

const char* const kPhrases[] = {"Left-click to open the window",
                                "Right-click for options",
                                "Lock frames",
                                "Show in combat",
                                "Reset position",
                                "Sort by name",
                                "Hide when empty",
                                "Scale of the bars",
                                "Play a sound",
                                "Announce to the party"};

// Builds the text of one method of the given Lua object. The names and numbers are drawn first and
// then reused, so the comment, the signature and the body of the function speak of the same field
// and noun.
QByteArray luaFunction(Sequence& seq, const QByteArray& object) {
    const QByteArray verb = seq.pick(kVerbs);
    const QByteArray noun = seq.pick(kNouns);
    const QByteArray field = seq.pick(kFields);
    const QByteArray other = seq.pick(kFields);
    // The first number lies between 1 and 40, the second between 1 and 9.
    const QByteArray n1 = QByteArray::number(seq.below(40) + 1);
    const QByteArray n2 = QByteArray::number(seq.below(9) + 1);
    QByteArray f;
    f += "\n-- " + verb + "s the " + noun.toLower() + " when its " + field + " changes: " + sentence(seq) + ".\n";
    // Decides between an event handler and a plain method. The choice must stay the same through
    // signature, default value and body, because "event" is a parameter only of the first form and
    // "value" only of the second.
    const bool handler = seq.below(2) != 0;
    f += "function " + object + ':' + verb + noun + "(" + (handler ? "event, ..." : "frame, value") + ")\n";
    f += "    local " + field + " = " + (handler ? "" : "value or ") + "self.db." + field + " or " + n1 + "\n";
    // A handler always gets the default branch, the one that tests "event". For the other form a
    // further draw chooses among the three bodies; a handler skips that draw, so later choices
    // depend on this one.
    switch (handler ? 3 : seq.below(3)) {
    case 0:
        f += "    if " + field + " > " + n1 + " then\n        " + field + " = " + field + " - " + n2 + "\n    elseif " +
             field + " < 0 then\n        " + field + " = 0\n    end\n";
        break;
    case 1:
        f += "    for i = 1, #self." + noun.toLower() + "s do\n        local entry = self." + noun.toLower() +
             "s[i]\n        entry." + other + " = (entry." + other + " or 0) + " + n2 +
             "\n        if entry:IsShown() then\n            entry:SetPoint(\"TOPLEFT\", self.anchor, \"BOTTOMLEFT\", "
             "0, -i * " +
             n2 + ")\n        end\n    end\n";
        break;
    case 2:
        f += "    for key, value in pairs(self.db.profile) do\n        if type(value) == \"table\" then\n"
             "            tinsert(self.queue, format(\"%s:%d\", key, #value))\n        end\n    end\n";
        break;
    default:
        f += "    if event == \"" + QByteArray(seq.pick(kEvents)) + "\" then\n        self:" + seq.pick(kVerbs) +
             seq.pick(kNouns) + "()\n        return\n    end\n";
        break;
    }
    const QByteArray local = identifier(seq);
    // The table gets three items: a whole number below 1000, a number from 0 to 999.99 in steps of
    // a hundredth, and a sentence.
    f += "    local " + local + " = { " + QByteArray::number(seq.below(1000)) + ", " +
         QByteArray::number(seq.below(100000) / 100.0) + ", \"" + sentence(seq) + "\" }\n";
    // Lua tables count from 1, so an index from 1 to 3 meets one of the three items above.
    f += "    self." + identifier(seq) + " = " + local + "[" + QByteArray::number(1 + seq.below(3)) + "]\n";
    // Lua allows return only as the last statement of a block, so nothing may be added between it
    // and the end.
    f += "    self." + field + " = " + field + "\n    return " + field + "\nend\n";
    return f;
}

// Creates missing parent folders and writes directly to the final path, so a failed write can
// leave a partial file. Unlike the helpers of the store, it sets the error without a null check,
// so the pointer must be valid.
bool writeFile(const QString& path, const QByteArray& contents, QString* error) {
    if (!QDir().mkpath(QFileInfo(path).path())) {
        *error = QStringLiteral("cannot create the folder of ") + path;
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size()) {
        *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

} // namespace

DemoDistribution::DemoDistribution(bool lite, int revision)
    : m_lite(lite)
    , m_revision(revision) {
    // One row of the addon table. The dependency columns are comma-separated names, with an empty
    // string for none. The name also becomes a folder name, a seed and a Lua identifier, so it
    // must keep to ASCII letters, digits and underscores and must not start with a digit.
    struct Blueprint {
        const char* name;
        const char* title;
        const char* notes;
        const char* deps;
        const char* optional;
        bool lite;
    };
    // Invented addons; libraries first, then addons that build on them, then modules of addons.
    const Blueprint blueprints[] = {
        {"LumoraLib", "Lumora Library", "Shared code of the Lumora addons.", "", "", true},
        {"LumoraLib_Frames", "Lumora Library: Frames", "Frame templates shared by the Lumora addons.", "LumoraLib", "",
         true},
        {"LumoraLib_Locale", "Lumora Library: Locale", "Translations shared by the Lumora addons.", "LumoraLib", "",
         true},
        {"QuestBeacon", "Quest Beacon", "Marks quest objectives on the map and in the tracker.", "LumoraLib",
         "LumoraLib_Frames, MapLantern", true},
        {"QuestBeacon_Sounds", "Quest Beacon: Sounds", "Sound cues for finished objectives.", "QuestBeacon", "", false},
        {"BagHarbor", "Bag Harbor", "All bags in one sortable window.", "LumoraLib, LumoraLib_Frames", "", true},
        {"BagHarbor_Bank", "Bag Harbor: Bank", "The bank in the Bag Harbor window.", "BagHarbor", "", false},
        {"CastRibbon", "Cast Ribbon", "A movable cast bar with latency marks.", "LumoraLib", "", true},
        {"MapLantern", "Map Lantern", "Coordinates and zone levels on the world map.", "", "LumoraLib_Locale", true},
        {"LootLedger", "Loot Ledger", "Keeps a list of what was looted, and where.", "LumoraLib", "BagHarbor", false},
        {"RaidCompass", "Raid Compass", "Points towards raid members who need help.", "LumoraLib, LumoraLib_Frames", "",
         false},
        {"AuraGlass", "Aura Glass", "Buffs and debuffs as large icons with timers.", "LumoraLib", "CooldownCandle",
         true},
        {"ChatLoom", "Chat Loom", "Chat tabs, copyable chat and clickable links.", "", "LumoraLib_Locale", true},
        {"TooltipTailor", "Tooltip Tailor", "Item levels and owners in tooltips.", "LumoraLib", "", false},
        {"NameplateNook", "Nameplate Nook", "Slim nameplates with cast bars.", "LumoraLib, LumoraLib_Frames",
         "CastRibbon", false},
        {"CooldownCandle", "Cooldown Candle", "Counts down cooldowns on action buttons.", "", "", true},
        {"MailMarmot", "Mail Marmot", "Opens all mail and remembers recipients.", "LumoraLib", "", false},
        {"VendorVane", "Vendor Vane", "Sells grey items and repairs at vendors.", "", "BagHarbor", true},
        {"SpellSketch", "Spell Sketch", "A searchable spell book.", "LumoraLib", "", false},
        {"UnitFrameForge", "Unit Frame Forge", "Player, target and party frames.", "LumoraLib, LumoraLib_Frames",
         "AuraGlass, CastRibbon", false},
        {"BuffBasket", "Buff Basket", "Reminds you of missing buffs.", "LumoraLib", "AuraGlass", false},
        {"ComboCairn", "Combo Cairn", "Combo points and runes as a stack of stones.", "LumoraLib_Frames", "", false},
        {"DamageDrift", "Damage Drift", "Scrolling combat text.", "LumoraLib", "", false},
        {"HealHarbor", "Heal Harbor", "Click-casting on party and raid frames.", "LumoraLib, LumoraLib_Frames",
         "UnitFrameForge", false},
        {"ClockTower", "Clock Tower", "Server and local time beside the minimap.", "", "", true},
        {"MinimapMoss", "Minimap Moss", "A square minimap with hidden buttons.", "LumoraLib", "ClockTower", false},
        {"XPLantern", "XP Lantern", "Experience and rested bars with estimates.", "LumoraLib_Frames", "", false},
        {"ReputationRill", "Reputation Rill", "Watches the faction you last gained with.", "LumoraLib", "", false},
        {"TradeTrellis", "Trade Trellis", "Profession windows with search and favourites.", "LumoraLib", "", false},
        {"KeyringKeeper", "Keyring Keeper", "Bindings profiles per character.", "", "", false},
        {"EmoteEcho", "Emote Echo", "Emote menu on the chat frame.", "", "ChatLoom", false},
        {"FishingFlute", "Fishing Flute", "Double-click casting and a catch log.", "LumoraLib", "LootLedger", false},
        {"Lumora_Options", "Lumora Options", "One place for the options of every Lumora addon.", "LumoraLib",
         "QuestBeacon, BagHarbor, CastRibbon, AuraGlass, ChatLoom, UnitFrameForge", true},
    };
    // Splitting an empty string still yields one empty item. Dropping it gives an empty list, on
    // which tocText relies to leave the header line out.
    const auto list = [](const char* text) {
        QStringList items;
        for (const QString& item : QString::fromLatin1(text).split(u','))
            if (!item.trimmed().isEmpty())
                items << item.trimmed();
        return items;
    };
    for (const Blueprint& s : blueprints) {
        // The lite rows name only other lite rows as required dependencies, and a new row should
        // keep to that. Optional ones may be absent: Lumora_Options names UnitFrameForge, which is
        // in the full edition only.
        if (lite && !s.lite)
            continue;
        Addon addon;
        addon.name = QString::fromLatin1(s.name);
        addon.title = QString::fromLatin1(s.title);
        addon.notes = QString::fromLatin1(s.notes);
        addon.dependencies = list(s.deps);
        addon.optionalDeps = list(s.optional);
        addon.inLite = s.lite;
        // The main file carries the addon's name and comes first; write() recognises it by that
        // name when it adds the revision line.
        addon.files << addon.name + QStringLiteral(".lua");
        // Seeded by the name alone, so neither the edition nor the position in the table affects
        // which files an addon has.
        Sequence seq(fnv1a(addon.name.toLatin1()));
        // Options.lua is left out when the draw is 0 of 0, 1 and 2, so about a third of the addons
        // lack it. The two locale files come together or not at all.
        if (seq.below(3) != 0)
            addon.files << QStringLiteral("Options.lua");
        if (seq.below(2) != 0)
            addon.files << QStringLiteral("Locales/enUS.lua") << QStringLiteral("Locales/deDE.lua");
        m_addons.append(addon);
    }
}

// Builds the addon's description file: header lines, a blank line, then the Lua files in the order
// of the list. The version comes from the name's hash, for example 1.4.11, with parts of at most 8
// and 12. It doesn't follow the revision, so a new revision leaves this file unchanged.
QByteArray DemoDistribution::tocText(const Addon& addon) const {
    QByteArray toc = "## Interface: 30300\n## Title: " + addon.title.toUtf8() + "\n## Notes: " + addon.notes.toUtf8() +
                     "\n## Author: The Lumora Demo Team\n## Version: 1." +
                     QByteArray::number(fnv1a(addon.name.toLatin1()) % 9) + '.' +
                     QByteArray::number(fnv1a(addon.name.toLatin1()) % 13) + '\n';
    if (!addon.dependencies.isEmpty())
        toc += "## Dependencies: " + addon.dependencies.join(QStringLiteral(", ")).toUtf8() + '\n';
    if (!addon.optionalDeps.isEmpty())
        toc += "## OptionalDeps: " + addon.optionalDeps.join(QStringLiteral(", ")).toUtf8() + '\n';
    toc += "## SavedVariables: " + addon.name.toUtf8() + "DB\n\n";
    for (const QString& file : addon.files)
        toc += QString(file).replace(u'/', u'\\').toUtf8() + '\n';
    return toc;
}

// Adds whole functions or phrases until the text has at least targetSize bytes, so the result
// usually runs a little over and no piece is cut. The target isn't part of the seed: a larger one
// continues the same text instead of giving a different one.
QByteArray DemoDistribution::luaText(const Addon& addon, const QString& file, qint64 targetSize) const {
    // The file name is part of the seed, so the files of one addon don't repeat each other's
    // choices.
    Sequence seq(fnv1a((addon.name + u'/' + file).toLatin1()));
    const QByteArray object = addon.name.toLatin1();
    QByteArray text = "-- " + addon.title.toUtf8() + ": " + file.toUtf8() +
                      "\n-- Part of the Lumora demo compilation; generated text, not a working addon.\n\n";
    if (file.startsWith(QLatin1String("Locales/"))) {
        // "Locales/deDE.lua" gives "deDE". Both locale files use the phrase itself as its
        // translation.
        const QByteArray locale = QFileInfo(file).baseName().toLatin1();
        text +=
            "local L = LumoraLocale:NewLocale(\"" + object + "\", \"" + locale + "\")\nif not L then return end\n\n";
        int n = 0;
        while (text.size() < targetSize) {
            // The running number makes each key unique although there are only ten phrases: the
            // same phrase can come back as "Lock frames 3" and "Lock frames 17".
            const QByteArray phrase = QByteArray(seq.pick(kPhrases)) + ' ' + QByteArray::number(++n);
            text += "L[\"" + phrase + "\"] = \"" + phrase + "\"\n";
        }
        return text;
    }
    text +=
        "local addonName, ns = ...\nlocal " + object + " = ns." + object + " or {}\nns." + object + " = " + object +
        "\n\nlocal pairs, ipairs, type = pairs, ipairs, type\nlocal format, tinsert = string.format, table.insert\n\n" +
        object + ".defaults = {\n";
    // Gives each field a default from 0 to 99, so every self.db field that luaFunction mentions
    // also appears in this table.
    for (const char* field : kFields)
        text += "    " + QByteArray(field) + " = " + QByteArray::number(seq.below(100)) + ",\n";
    text += "}\n";
    while (text.size() < targetSize)
        text += luaFunction(seq, object);
    return text;
}

// The first line joins edition and revision, as in "Lumora Lite-r3". The date is a constant and
// not taken from the clock, so writing the same revision again gives the same bytes.
QByteArray DemoDistribution::releaseTag() const {
    return QByteArray(m_lite ? "Lumora Lite" : "Lumora") + "-r" + QByteArray::number(m_revision) +
           " | 2026-12-20\nThe Lumora demo compilation: invented addons for trying the patcher out.\n";
}

// Writes the whole tree and stops at the first failure, leaving the files written so far. Another
// attempt into the same folder is then refused until it has been emptied. The error pointer must
// not be null.
bool DemoDistribution::write(const QString& outDir, QString* error) const {
    const QDir dir(outDir);
    // A missing folder is accepted and created by the first writeFile. Hidden and system entries
    // count as contents, so a folder with nothing but a dot file is refused too.
    if (dir.exists() && !dir.isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        *error = QStringLiteral("%1 is not empty").arg(outDir);
        return false;
    }
    if (!writeFile(outDir + QStringLiteral("/Lumora.txt"), releaseTag(), error))
        return false;
    for (const Addon& addon : m_addons) {
        const QString folder = outDir + QStringLiteral("/Interface/AddOns/") + addon.name;
        if (!writeFile(folder + u'/' + addon.name + QStringLiteral(".toc"), tocText(addon), error))
            return false;
        // The constant makes this seed differ from the one the constructor uses for the same name,
        // so sizes don't follow the draws that chose the files.
        Sequence sizes(fnv1a(addon.name.toLatin1()) ^ 0x5bd1e995ULL);
        // Sizes are drawn in list order, so a file inserted into the list also changes the sizes
        // of those after it. LumoraLib.lua is the exception: it has a fixed size of 327680 bytes
        // and takes no draw.
        for (const QString& file : addon.files) {
            qint64 target = 0;
            if (addon.name == QLatin1String("LumoraLib") && file == QLatin1String("LumoraLib.lua"))
                target = 320 * 1024;
            else if (file.startsWith(QLatin1String("Locales/")))
                target = logUniform(sizes, 2000, 14000);
            else if (file == QLatin1String("Options.lua"))
                target = logUniform(sizes, 3000, 40000);
            else
                target = logUniform(sizes, 6000, 220000);
            // The revision line goes after the finished text, so the rest of the file stays the
            // same between revisions. If an addon's hash leaves remainder 3 when divided by 7, its
            // main file gets the line in revisions 4, 11 and 18. Going from 4 to 5 therefore
            // changes two groups: addons that lose the line and addons that gain it.
            QByteArray text = luaText(addon, file, target);
            // A new revision changes a few addons, so that publishing it shows an update.
            if (file == addon.name + QStringLiteral(".lua") && (fnv1a(addon.name.toLatin1()) + m_revision) % 7 == 0)
                text += "\n-- revision " + QByteArray::number(m_revision) + "\n";
            if (!writeFile(folder + u'/' + file, text, error))
                return false;
        }
    }
    return true;
}
