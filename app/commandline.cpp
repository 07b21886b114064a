#include "app/commandline.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>

#include <cstdio>

#ifndef VRILLANE_VERSION
#error "VRILLANE_VERSION comes from the project's version in CMake"
#endif

namespace CommandLine {

namespace {

const QString &programName()
{
    static const QString name = QStringLiteral("vrillane");
    return name;
}

QString usageError(const QString &message)
{
    return programName() + QStringLiteral(": ") + message + QStringLiteral("\nTry '") + programName()
           + QStringLiteral(" --help' for more information.\n");
}

// The argument as typed, for an option the parser names without its dashes.
QString spelledOption(const QStringList &arguments, const QString &name)
{
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument == QLatin1String("--"))
            break;
        QString bare = argument.section(QLatin1Char('='), 0, 0);
        while (bare.startsWith(QLatin1Char('-')))
            bare.remove(0, 1);
        if (argument.startsWith(QLatin1Char('-')) && bare == name)
            return argument.section(QLatin1Char('='), 0, 0);
    }
    return (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
}

QString helpText(const QCommandLineParser &parser)
{
    // The parser's own usage line names the executable by the path it was
    // started with; the program's name reads better.
    QString options = parser.helpText();
    options.remove(0, options.indexOf(QLatin1Char('\n')) + 1);
    return QStringLiteral("Usage: ") + programName() + QStringLiteral(" [options]\n") + options
           + QStringLiteral("\nA right click on the helix, the Menu key or Shift+F10 opens the Options dialog.\n"
                            "Qt's standard options, such as -platform, -style and -display, work as well.\n");
}

void print(std::FILE *stream, const QString &text)
{
    if (text.isEmpty())
        return;
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

} // namespace

Outcome parse(const QStringList &arguments)
{
    QCommandLineParser parser;
    // -foo is one unknown option, not -f -o -o.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(
        QStringLiteral("A tilted double helix of coloured rungs turning in its window."));
    const QCommandLineOption help({ QStringLiteral("h"), QStringLiteral("help") },
                                  QStringLiteral("Show this help and exit."));
    const QCommandLineOption version({ QStringLiteral("v"), QStringLiteral("version") },
                                     QStringLiteral("Show the program's version and exit."));
    parser.addOption(help);
    parser.addOption(version);

    Outcome outcome;
    if (!parser.parse(arguments)) {
        const QStringList unknown = parser.unknownOptionNames();
        const QString message = unknown.isEmpty()
            ? parser.errorText()
            : QStringLiteral("unknown option '%1'").arg(spelledOption(arguments, unknown.constFirst()));
        outcome.exitStatus = ExitUsage;
        outcome.standardError = usageError(message);
        return outcome;
    }
    const QStringList positional = parser.positionalArguments();
    if (!positional.isEmpty()) {
        outcome.exitStatus = ExitUsage;
        outcome.standardError = usageError(QStringLiteral("unexpected argument '%1'").arg(positional.constFirst()));
        return outcome;
    }
    if (parser.isSet(help)) {
        outcome.exitStatus = ExitSuccess;
        outcome.standardOutput = helpText(parser);
    } else if (parser.isSet(version)) {
        outcome.exitStatus = ExitSuccess;
        outcome.standardOutput = programName() + QLatin1Char(' ') + QStringLiteral(VRILLANE_VERSION) + QLatin1Char('\n');
    }
    return outcome;
}

std::optional<int> handle(const QStringList &arguments)
{
    const Outcome outcome = parse(arguments);
    print(stdout, outcome.standardOutput);
    print(stderr, outcome.standardError);
    return outcome.exitStatus;
}

void identifyApplication()
{
    QCoreApplication::setApplicationName(QStringLiteral("Vrillane"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VRILLANE_VERSION));
    QGuiApplication::setDesktopFileName(QLatin1String(ApplicationId));
    // The installed artwork, when the program carries it (dist/vrillane.qrc).
    QIcon icon;
    for (const int size : { 32, 48, 256 }) {
        const QString file = QStringLiteral(":/icons/vrillane-%1.png").arg(size);
        if (QFile::exists(file))
            icon.addFile(file, QSize(size, size));
    }
    if (!icon.isNull())
        QGuiApplication::setWindowIcon(icon);
}

} // namespace CommandLine
