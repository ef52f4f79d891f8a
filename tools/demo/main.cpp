// lumora-demo-distribution: writes the synthetic demo compilation into a folder, ready for lumora-publish.
#include <cstdio>

#include <QCommandLineParser>
#include <QCoreApplication>

#include "common/ToolCommandLine.h"

#include "DemoDistribution.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("lumora-demo-distribution"));
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Writes a demo compilation of invented addons into OUTDIR (which must be empty or absent)."));
    // Holds a reference to the parser, so the options added to it below are still seen by parse
    // and by the help text.
    ToolCommandLine commandLine(parser, QStringLiteral("lumora-demo-distribution"),
                                QStringLiteral("Exit status: 0 when the tree was written, 1 when it could not be "
                                               "(why on standard error), 2 on bad usage."));
    const QCommandLineOption liteOption(QStringLiteral("lite"), QStringLiteral("Only the reduced set of addons."));
    const QCommandLineOption revisionOption(QStringLiteral("revision"),
                                            QStringLiteral("The release number in Lumora.txt (default 1234)."),
                                            QStringLiteral("N"), QStringLiteral("1234"));
    parser.addOptions({liteOption, revisionOption});
    parser.addPositionalArgument(QStringLiteral("OUTDIR"), QStringLiteral("Where to write the tree."));
    // parse has already printed the reason and the hint, so only the status is left to return.
    if (!commandLine.parse(QCoreApplication::arguments()))
        return ToolCommandLine::BadUsage;
    // Answered before the values are checked, so --help works without an OUTDIR or with a bad
    // --revision.
    if (commandLine.answeredHelpOrVersion())
        return 0;
    bool ok = false;
    const int revision = parser.value(revisionOption).toInt(&ok);
    // toInt clears ok for "12x" and for numbers beyond the int range; "0" and "-5" convert but
    // fail the second test. The default "1234" takes the same path.
    if (!ok || revision < 1)
        return commandLine.usageError(QStringLiteral("--revision must be a positive number"));
    if (parser.positionalArguments().size() != 1)
        return commandLine.usageError(QStringLiteral("give exactly one OUTDIR"));
    const DemoDistribution demo(parser.isSet(liteOption), revision);
    QString error;
    if (!demo.write(parser.positionalArguments().first(), &error)) {
        std::fprintf(stderr, "lumora-demo-distribution: %s\n", error.toUtf8().constData());
        return 1;
    }
    // The cast matches %d, since a QList size is a qsizetype, which is wider than int on 64-bit
    // systems.
    std::printf("wrote %d addons into %s\n", int(demo.addons().size()),
                parser.positionalArguments().first().toUtf8().constData());
    return 0;
}
