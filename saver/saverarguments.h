#ifndef VRILLANE_SAVERARGUMENTS_H
#define VRILLANE_SAVERARGUMENTS_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The command line Windows gives a screen saver: /s, /p HWND, /c[:HWND] or
// /a, in either case, with / or -, a handle after a space or a colon. The
// program takes it when it runs as a .scr file, and as vrillane.exe when
// its first argument has one of these forms.
namespace SaverArguments {

enum class Mode {
    // /s: the saver over every monitor.
    Screen,
    // /p HWND: the small picture inside that window.
    Preview,
    // /c, /c HWND, or no argument: the settings.
    Settings,
    // /a: a password change, which has nothing to do.
    Password,
    // Anything else: the usage, and a failure status.
    Usage,
};

struct Request
{
    Mode mode = Mode::Usage;
    // The window of /p and /c; 0 when none was given.
    std::uintptr_t window = 0;
    // For Usage: the first argument that does not fit.
    std::string wrong;

    friend bool operator==(const Request &, const Request &) = default;
};

// Whether the program file at path is a screen saver: its name ends in
// .scr, in any case.
bool isSaverProgram(std::string_view path);

// Whether the argument is one of the forms above (a handle may follow it).
bool isSaverForm(std::string_view argument);

// The arguments after the program's own name.
Request parse(const std::vector<std::string> &arguments);

// What a wrong command line is told.
std::string usage(const Request &request);

} // namespace SaverArguments

#endif
