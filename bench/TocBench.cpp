// Parsing and registering the .toc files of a large addon set, and parsing texts built to make a
// backtracking matcher slow. Prints the times and, for the hostile texts, the ratio to a realistic text of
// the same size and the ratio of 8 MiB to 2 MiB (linear time gives about 4; both sizes lie beyond the
// caches, which 1 MiB may not).
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QRandomGenerator>

#include "addons/TOCManager.h"
#include "addons/TocEscapes.h"

namespace {

// Items 0 to 29 are registered as Lib0 to Lib29 and the rest as Addon30 to Addon299, so this count
// must stay above 30 for both kinds to exist.
constexpr int addonCount = 300;

// Takes its random draws from the caller's generator, so the order of the calls and of the draws
// inside decides the text. Adding a draw here changes the rest of this text and the texts built
// after it.
QByteArray realisticToc(QRandomGenerator& random, int index, bool crlf) {
    QByteArray toc;
    toc += "## Interface: " + QByteArray::number(random.bounded(2) ? 11200 : 20400) + "\n";
    toc += "## Title: |cff33ff99Addon" + QByteArray::number(index) + "|r Something\n";
    toc += "## Title-deDE: Addon" + QByteArray::number(index) + "\n";
    toc += "## Notes: Does useful things for the player number " + QByteArray::number(index) + " and more.  \n";
    toc += "## Notes-deDE: Macht nuetzliche Dinge.\n";
    toc += "## Author: Author" + QByteArray::number(random.bounded(50)) + "\n";
    toc += "## Version: 1." + QByteArray::number(random.bounded(20)) + "\n";
    toc += "## SavedVariables: Addon" + QByteArray::number(index) + "DB\n";
    QByteArrayList optional;
    // The draw happens once, in the loop's start value, giving 0 to 4 names. Repeats are possible,
    // and a name from Addon0 to Addon29 matches no registered item, since those are called Lib.
    for (int i = random.bounded(5); i > 0; --i)
        optional.append("Addon" + QByteArray::number(random.bounded(addonCount)));
    if (!optional.isEmpty())
        toc += "## OptionalDeps: " + optional.join(", ") + "\n";
    QByteArrayList required;
    for (int i = random.bounded(3); i > 0; --i)
        required.append("Lib" + QByteArray::number(random.bounded(30)));
    if (!required.isEmpty())
        toc += "## Dependencies: " + required.join(", ") + "\n";
    toc += "\n# Files\n";
    // The number counts down: a draw of 0 gives 20 lines, from Module20 to Module1, and the
    // largest draw gives 79.
    for (int i = 20 + random.bounded(60); i > 0; --i)
        toc += "Modules\\Module" + QByteArray::number(i) + ".lua\n";
    // Done once at the end, when the text holds no CR yet, so no line ending is doubled.
    if (crlf)
        toc.replace("\n", "\r\n");
    return toc;
}

// Answers the middle element of the sorted times: index 10 of 21, index 5 of 11. An even count
// would give the upper of the two middle times, and repeats must be at least 1, as an empty list
// has no middle.
double millis(const std::function<void()>& work, int repeats) {
    std::vector<double> times;
    for (int r = 0; r < repeats; ++r) {
        QElapsedTimer timer;
        timer.start();
        work();
        times.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

/// Every registered record compared with every other one: the plain form the reverse index replaces.
void pairwiseFillInUtilizes(TOCManager& manager) {
    // Visits 300 x 300 = 90,000 pairs for the full set. The user is b and the used addon is a, so
    // the entry goes into a's record. A record whose item no longer exists is skipped on either
    // side.
    for (const auto& a : manager.tocs.entries()) {
        const AddOnItemPtr aRoot = a.value->addonRoot.lock();
        if (!aRoot)
            continue;
        for (const auto& b : manager.tocs.entries()) {
            const AddOnItemPtr bRoot = b.value->addonRoot.lock();
            if (bRoot && (b.value->IsRequired(aRoot->name) || b.value->IsOptional(aRoot->name)))
                a.value->SetUses(bRoot->name, bRoot);
        }
    }
}

// Gives exactly size bytes, cutting the last copy where needed: 349,526 copies of the three bytes
// "|Tx" make 1,048,578, and two bytes are dropped for 1 MiB. The unit must not be empty, or the
// loop would not end.
QByteArray repeated(const QByteArray& unit, qsizetype size) {
    QByteArray text;
    text.reserve(size + unit.size());
    while (text.size() < size)
        text += unit;
    text.truncate(size);
    return text;
}

} // namespace

int main() {
    // The fixed seed makes the texts the same in each run, so times can be compared between
    // builds.
    QRandomGenerator random(4242);
    TOCManager manager;

    QList<QByteArray> texts;
    QList<AddOnItemPtr> items;
    qsizetype totalBytes = 0;
    for (int i = 0; i < addonCount; ++i) {
        const bool isLib = i < 30;
        texts.append(realisticToc(random, i, i % 4 == 0));
        totalBytes += texts.last().size();
        auto item = std::make_shared<AddOnItem>();
        item->name = isLib ? QStringLiteral("Lib%1").arg(i) : QStringLiteral("Addon%1").arg(i);
        // This list keeps the items alive. The records reach them through addonRoot, which has to
        // be locked, and the pairwise loop passes over records whose item is gone.
        items.append(item);
    }

    // Sized beforehand, so the timed loop assigns by index and the list does not grow while it is
    // measured.
    QList<AddOnTOCPtr> parsed(addonCount);
    const double parseMs = millis(
        [&] {
            for (int i = 0; i < addonCount; ++i)
                parsed[i] = manager.ParseTOC(texts[i]);
        },
        21);
    // Clears and parses again on each call, so that every repetition does the same work. The key
    // is the item's name, which for the first 30 differs from the Addon name in the text's title.
    auto registerAll = [&] {
        manager.ClearTOCs();
        for (int i = 0; i < addonCount; ++i) {
            AddOnTOCPtr record = manager.ParseTOC(texts[i]);
            record->addonRoot = items[i];
            manager.SetTOC(items[i]->name, record);
        }
    };
    const double registerMs = millis(registerAll, 21);
    // Filling needs freshly registered records, so both are timed together and the registering
    // median is subtracted when printing. The result is an estimate, since it is the difference of
    // two medians.
    const double fillMs = millis(
        [&] {
            registerAll();
            manager.FillInUtilizes();
        },
        21);
    const double pairwiseMs = millis(
        [&] {
            registerAll();
            pairwiseFillInUtilizes(manager);
        },
        5);
    // The last timed work used the pairwise loop, so the set is registered and filled again before
    // the uses are counted.
    qsizetype uses = 0;
    registerAll();
    manager.FillInUtilizes();
    for (const auto& e : manager.tocs.entries())
        uses += e.value->UtilizedBy.size();

    std::printf("realistic set: %d .toc texts, %lld bytes, %lld uses\n", addonCount, static_cast<long long>(totalBytes),
                static_cast<long long>(uses));
    std::printf("  parse all:                          %8.3f ms\n", parseMs);
    std::printf("  parse + register all:               %8.3f ms\n", registerMs);
    std::printf("  parse + register + FillInUtilizes:  %8.3f ms  (FillInUtilizes alone ~%.3f ms)\n", fillMs,
                fillMs - registerMs);
    // The lower bound keeps the divisor positive when noise makes the filling median no larger
    // than the registering one. With medians of 5.0, 5.2 and 9.0 ms, the ratio is 4.0 / 0.2 = 20.
    std::printf("  same with pairwise comparison:      %8.3f ms  (pairwise alone ~%.3f ms, %.1fx the index)\n",
                pairwiseMs, pairwiseMs - registerMs, (pairwiseMs - registerMs) / std::max(fillMs - registerMs, 1e-6));

    const qsizetype mib = 1024 * 1024;
    QByteArray realistic;
    for (const QByteArray& t : texts)
        realistic += t;
    const double realisticMs = millis([&] { manager.ParseTOC(repeated(realistic, mib)); }, 11);
    std::printf("\n1 MiB texts (median of 11):\n");
    std::printf("  %-42s %8.3f ms\n", "realistic .toc lines", realisticMs);

    // Holds a function instead of a text, so one shape can be built at several sizes.
    struct Hostile {
        const char* what;
        std::function<QByteArray(qsizetype)> make;
    };
    const Hostile hostile[] = {
        {"one line of spaces after ##",
         [](qsizetype n) {
             return "##" + QByteArray(n - 2, ' ');
         }},
        {"lines of 2000 spaces after ##",
         [](qsizetype n) {
             return repeated("## " + QByteArray(2000, ' ') + "\n", n);
         }},
        {"short ## lines",
         [](qsizetype n) {
             return repeated("##\n## \n###\n## Notes\n## Interface:\n", n);
         }},
        {"Notes: with a megabyte of spaces",
         [](qsizetype n) {
             // The fixed parts are taken off the requested size: nine bytes of "## Notes:" and one
             // "x" leave n - 10 blanks.
             return "## Notes:" + QByteArray(n - 10, ' ') + "x";
         }},
        {"Interface: digits then junk",
         [](qsizetype n) {
             return "## Interface: " + QByteArray(n - 16, '1') + " x";
         }},
        {"Dependencies: a megabyte of commas",
         [](qsizetype n) {
             return "## Dependencies: " + QByteArray(n - 17, ',');
         }},
        {"Interface: a list of numbers then junk",
         [](qsizetype n) {
             return "## Interface: " + repeated("110002, 40401 ,", n - 16) + "x";
         }},
        {"nothing but declaration lines",
         [](qsizetype n) {
             return repeated("## Title: T\n## Notes: N\n## Author: A\n", n);
         }},
        {"one line of #",
         [](qsizetype n) {
             return QByteArray(n, '#');
         }},
        {"CR only",
         [](qsizetype n) {
             return QByteArray(n, '\r');
         }},
    };
    for (const Hostile& h : hostile) {
        // Built outside the timed calls, so the hostile times cover parsing alone.
        const QByteArray one = h.make(mib);
        const QByteArray two = h.make(2 * mib);
        const QByteArray eight = h.make(8 * mib);
        const double oneMs = millis([&] { manager.ParseTOC(one); }, 11);
        const double twoMs = millis([&] { manager.ParseTOC(two); }, 5);
        const double eightMs = millis([&] { manager.ParseTOC(eight); }, 3);
        // If 2 MiB take 10 ms, linear work takes 40 ms for 8 MiB and prints 4.00, while quadratic
        // work would print about 16.
        std::printf("  %-42s %8.3f ms  (%5.1fx realistic; 8 MiB / 2 MiB = %.2f)\n", h.what, oneMs,
                    oneMs / std::max(realisticMs, 1e-6), eightMs / std::max(twoMs, 1e-6));
    }

    const QString escaped =
        QString::fromLatin1(repeated("|cff1784d1Bars|r with |TInterface\\Icons\\x:16|t an icon|nand || a bar; ", mib));
    // No "|t" ever follows, so a matcher that searched to the end of the text from each "|T" would
    // do quadratic work.
    const QString unclosed = QString::fromLatin1(repeated("|Tx", mib));
    std::printf("\nDisplay text of 1 MiB (median of 11):\n");
    std::printf("  %-42s %8.3f ms\n", "titles with escapes", millis([&] { TocEscapes::forDisplay(escaped); }, 11));
    std::printf("  %-42s %8.3f ms\n", "unclosed textures", millis([&] { TocEscapes::forDisplay(unclosed); }, 11));
    return 0;
}
