// lumora-publish: writes distributions into the store that lumora-server serves.
#include <cstdio>

#include <QCommandLineParser>
#include <QCoreApplication>

#include "common/ToolCommandLine.h"

#include "Publisher.h"

namespace {

int usageError(const QString& message) {
    std::fprintf(stderr, "lumora-publish: %s\nTry 'lumora-publish --help'.\n", message.toUtf8().constData());
    return ToolCommandLine::BadUsage;
}

// Accepts a plain decimal number that fits a qint32 and otherwise leaves *number alone.
// toLongLong() by itself would let " 7" and "+7" pass, hence the extra tests. Reading into 64 bits
// first turns 2147483648 into a value that can be compared and refused.
bool parseNumber(const QString& text, qint32* number) {
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    if (!ok || value < 0 || value > 0x7fffffff || text.trimmed() != text || text.startsWith(u'+'))
        return false;
    *number = static_cast<qint32>(value);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("lumora-publish"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Publishes the folder SOURCE_DIR (laid out like the game folder: Interface/AddOns/..., Lumora.txt) as "
        "distribution N of the store DIR, or changes or shows the store."));
    ToolCommandLine commandLine(parser, QStringLiteral("lumora-publish"),
                                QStringLiteral("Exit status: 0 on success, 1 on an error (what failed and why on "
                                               "standard error), 2 on bad usage."));
    const QCommandLineOption storeOption(QStringLiteral("store"), QStringLiteral("The store folder."),
                                         QStringLiteral("DIR"));
    const QCommandLineOption numberOption(QStringLiteral("number"), QStringLiteral("The distribution to publish."),
                                          QStringLiteral("N"));
    const QCommandLineOption nameOption(QStringLiteral("name"),
                                        QStringLiteral("The distribution's name (needed for a new one)."),
                                        QStringLiteral("NAME"));
    const QCommandLineOption removeOption(QStringLiteral("remove"), QStringLiteral("Removes distribution N."),
                                          QStringLiteral("N"));
    const QCommandLineOption listOption(QStringLiteral("list"), QStringLiteral("Lists the store's distributions."));
    const QCommandLineOption pruneOption(QStringLiteral("prune"),
                                         QStringLiteral("Deletes blocks and manifests no distribution uses."));
    const QCommandLineOption levelOption(QStringLiteral("level"), QStringLiteral("zlib level 1-9 (default 6)."),
                                         QStringLiteral("L"), QStringLiteral("6"));
    const QCommandLineOption verboseOption(QStringLiteral("verbose"),
                                           QStringLiteral("Names every file that is compressed."));
    parser.addOptions(
        {storeOption, numberOption, nameOption, removeOption, listOption, pruneOption, levelOption, verboseOption});
    parser.addPositionalArgument(QStringLiteral("SOURCE_DIR"), QStringLiteral("The tree to publish."));

    if (!commandLine.parse(QCoreApplication::arguments()))
        return ToolCommandLine::BadUsage;
    if (commandLine.answeredHelpOrVersion())
        return 0;
    if (!parser.isSet(storeOption) || parser.value(storeOption).isEmpty())
        return usageError(QStringLiteral("--store DIR is required"));

    Publisher::Options options;
    options.store = parser.value(storeOption);
    options.verbose = parser.isSet(verboseOption);
    bool levelOk = false;
    options.level = parser.value(levelOption).toInt(&levelOk);
    if (!levelOk || options.level < 1 || options.level > 9)
        return usageError(QStringLiteral("--level must be a number from 1 to 9"));

    const int actions = int(parser.isSet(numberOption)) + int(parser.isSet(removeOption)) +
                        int(parser.isSet(listOption)) + int(parser.isSet(pruneOption));
    if (actions != 1)
        return usageError(QStringLiteral("give exactly one of --number N SOURCE_DIR, --remove N, --list, --prune"));

    const QStringList positional = parser.positionalArguments();
    Publisher publisher(options);
    if (parser.isSet(numberOption)) {
        qint32 number = 0;
        if (!parseNumber(parser.value(numberOption), &number))
            return usageError(QStringLiteral("--number must be a whole number from 0 to 2147483647"));
        if (positional.size() != 1)
            return usageError(QStringLiteral("give exactly one SOURCE_DIR to publish"));
        const QString name = parser.isSet(nameOption) ? parser.value(nameOption) : QString();
        return publisher.publish(number, name, positional.first());
    }
    if (!positional.isEmpty())
        return usageError(QStringLiteral("SOURCE_DIR is only for publishing"));
    if (parser.isSet(nameOption))
        return usageError(QStringLiteral("--name is only for publishing"));
    if (parser.isSet(removeOption)) {
        qint32 number = 0;
        if (!parseNumber(parser.value(removeOption), &number))
            return usageError(QStringLiteral("--remove must be a whole number from 0 to 2147483647"));
        return publisher.remove(number);
    }
    if (parser.isSet(listOption))
        return publisher.list();
    return publisher.prune();
}
