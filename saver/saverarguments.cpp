/*
 * Turns the arguments of a Windows screen saver into a Request, and builds the message that lists
 * the forms. parse() reads the form's letter from the first argument, so the program's own name
 * must be left out, then takes a handle where the form allows one and refuses what is left over. A
 * refused argument travels in Request::wrong, which usage() quotes above the list.
 */
#include "saver/saverarguments.h"

#include <limits>
#include <optional>

namespace SaverArguments {

namespace {

char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// The letter of /x, -x, /x:..., or 0.
char formLetter(std::string_view argument)
{
    if (argument.size() < 2 || (argument[0] != '/' && argument[0] != '-'))
        return 0;
    // Only a colon may follow the letter, so /screen is not taken for /s.
    if (argument.size() > 2 && argument[2] != ':')
        return 0;
    const char letter = lower(argument[1]);
    return letter == 's' || letter == 'p' || letter == 'c' || letter == 'a' ? letter : 0;
}

// A window handle as Windows writes it in these command lines: unsigned
// decimal. 0 is no window.
std::optional<std::uintptr_t> handle(std::string_view text)
{
    // The largest 64-bit value has 20 digits; leading zeros count too.
    if (text.empty() || text.size() > 20)
        return std::nullopt;
    std::uintptr_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        const std::uintptr_t digit = std::uintptr_t(c - '0');
        // Tested before multiplying, since unsigned overflow would wrap to another handle. With 32
        // bits, 429496729 may take a final 5 but not a 6.
        if (value > (std::numeric_limits<std::uintptr_t>::max() - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    if (value == 0)
        return std::nullopt;
    return value;
}

Request wrong(std::string argument)
{
    Request request;
    request.wrong = std::move(argument);
    return request;
}

// The wrong argument as the message quotes it: a few dozen bytes, never
// cutting a UTF-8 sequence, so that a pasted page does not fill the box.
std::string quoted(const std::string &argument)
{
    constexpr std::size_t kept = 40;
    if (argument.size() <= kept)
        return argument;
    std::size_t end = kept;
    // Steps back while the first byte dropped continues a character: one at bytes 39 and 40 goes
    // whole, leaving 39 bytes.
    while (end > 0 && (static_cast<unsigned char>(argument[end]) & 0xc0) == 0x80)
        --end;
    return argument.substr(0, end) + "...";
}

} // namespace

bool isSaverProgram(std::string_view path)
{
    constexpr std::string_view suffix = ".scr";
    if (path.size() <= suffix.size())
        return false;
    const std::string_view end = path.substr(path.size() - suffix.size());
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        if (lower(end[i]) != suffix[i])
            return false;
    }
    // The suffix needs a name before it: a.scr passes, dir/.scr does not.
    const char before = path[path.size() - suffix.size() - 1];
    return before != '/' && before != '\\';
}

bool isSaverForm(std::string_view argument)
{
    return formLetter(argument) != 0;
}

Request parse(const std::vector<std::string> &arguments)
{
    if (arguments.empty())
        return { Mode::Settings, 0, {} };
    const std::string &first = arguments.front();
    const char letter = formLetter(first);
    if (!letter)
        return wrong(first);
    // The handle: after the colon, or the next argument.
    std::optional<std::string_view> handleText;
    std::size_t used = 1;
    if (first.size() > 2) {
        // formLetter() has made sure of the colon at index 2. A bare /p: gives an empty text,
        // which handle() refuses.
        handleText = std::string_view(first).substr(3);
    } else if (arguments.size() > 1 && (letter == 'p' || letter == 'c')) {
        handleText = arguments[1];
        used = 2;
    }
    Request request;
    switch (letter) {
    case 's':
    case 'a':
        // Only a colon can bring a handle here, even an empty one; in "/s 12" the 12 is refused as
        // left over below.
        if (handleText)
            return wrong(first);
        request.mode = letter == 's' ? Mode::Screen : Mode::Password;
        break;
    case 'p':
    case 'c': {
        request.mode = letter == 'p' ? Mode::Preview : Mode::Settings;
        if (!handleText) {
            // The preview is nothing without its window.
            if (letter == 'p')
                return wrong(first);
            break;
        }
        const std::optional<std::uintptr_t> window = handle(*handleText);
        // Names the argument that held the handle: abc for "/p abc", all of /p:abc.
        if (!window)
            return wrong(used == 2 ? arguments[1] : first);
        request.window = *window;
        break;
    }
    }
    if (arguments.size() > used)
        return wrong(arguments[used]);
    return request;
}

std::string usage(const Request &request)
{
    std::string text;
    if (!request.wrong.empty())
        text = "\"" + quoted(request.wrong) + "\" is not an argument Vrillane's screen saver takes.\n\n";
    text += "vrillane.scr /s\tshows the screen saver\n"
            "vrillane.scr /p HWND\tshows it inside that window, as a preview\n"
            "vrillane.scr /c\topens its settings (so does no argument)\n"
            "vrillane.scr /a\tends at once: it has no password\n\n"
            "Case does not matter; - may stand for /, and a handle may follow a colon (/p:1234).";
    return text;
}

} // namespace SaverArguments
