#ifndef VRILLANE_COMMANDLINE_H
#define VRILLANE_COMMANDLINE_H

#include "settings/storedsettings.h"
#include "app/applicationid.h" // ApplicationId

#include <QString>
#include <QStringList>

#include <optional>

// The program's command line and its name as the desktop knows it. It is
// read before anything needs a display: Qt's own options (-platform, -style,
// -display ...) are passed over here and left to the application object.
namespace CommandLine {

// Exit statuses, as the manual page lists them.
inline constexpr int ExitSuccess = 0;
inline constexpr int ExitRuntimeError = 1;
inline constexpr int ExitUsage = 2;

// The largest --max-fps.
inline constexpr int MaxFrameRateLimit = 1000;

// Where a run draws: its own main window, or a window someone else made
// (the screen saver's): one given by id, or the root window; or over every
// monitor as a screen saver ending on input (Overlay), or under every window
// as a wallpaper (Background).
enum class Target { MainWindow, ForeignWindow, RootWindow, Overlay, Background };

struct Request
{
    Target target = Target::MainWindow;
    // The X window id of a ForeignWindow target.
    unsigned long windowId = 0;
    // The saver picture's zoom; 0 for the one that fits the monitor.
    int zoom = 0;
    // A readout of the frame rate in a corner of the picture.
    bool frameRate = false;
    // The most frames a second (--max-fps); 0 for the screen's refresh rate.
    int maxFrameRate = 0;
    // The options the flags give for this run, as stored texts.
    StoredSettings::Texts overrides;
};

// What a command line asks for: run the program as request says, or end at
// once with this status after printing the texts.
struct Outcome
{
    std::optional<int> exitStatus;
    QString standardOutput;
    QString standardError;
    Request request;
};

// The arguments without Qt's own options and their values, the program's
// name or path first.
QStringList withoutQtOptions(const QStringList &arguments);

// Takes -visual and its value out of the program's arguments, before the
// application object sees them: the program accepts it, as the classic
// collection's savers all do, and ignores it, where Qt's X11 platform would
// look for that visual for its windows (and crash on one that isn't there).
void dropIgnoredOptions(int &argc, char **argv);

// Reads the arguments, the program's name or path first, Qt's options taken
// out. saverWindow is the XSCREENSAVER_WINDOW variable, the window a
// screen-saver daemon made for --root, or empty.
Outcome parse(const QStringList &arguments, const QString &saverWindow = {});

// An X window id in hex (0x...) or decimal; nothing for anything else or 0.
std::optional<unsigned long> parseWindowId(const QString &text);

// Prints what the outcome asks for. Nothing when the program is to run;
// otherwise the status to end with.
std::optional<int> handle(const Outcome &outcome);

// The application's name, version, desktop file name and window icon.
void identifyApplication();

} // namespace CommandLine

#endif
