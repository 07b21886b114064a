#ifndef VRILLANE_COMMANDLINE_H
#define VRILLANE_COMMANDLINE_H

#include "app/applicationid.h" // ApplicationId

#include <QString>
#include <QStringList>

#include <optional>

// The program's command line and its name as the desktop knows it. Qt's own
// options (-platform, -style, -display ...) are taken out by QApplication
// before the command line is read here.
namespace CommandLine {

// Exit statuses, as the manual page lists them.
inline constexpr int ExitSuccess = 0;
inline constexpr int ExitRuntimeError = 1;
inline constexpr int ExitUsage = 2;

// What a command line asks for: run the program, or end at once with this
// status after printing the texts.
struct Outcome
{
    std::optional<int> exitStatus;
    QString standardOutput;
    QString standardError;
};

// Reads the arguments, the program's name or path first.
Outcome parse(const QStringList &arguments);

// Prints what parse() asks for. Nothing when the program is to run;
// otherwise the status to end with.
std::optional<int> handle(const QStringList &arguments);

// The application's name, version, desktop file name and window icon.
void identifyApplication();

} // namespace CommandLine

#endif
