#ifndef VRILLANE_SAVERHOST_H
#define VRILLANE_SAVERHOST_H

#include <cstdint>
#include <optional>
#include <string>

// What the screen saver needs of the system it runs on: whether the
// system starts savers with its own command line, the windows others made
// (the Display settings' preview), and one full-screen saver at a time.
namespace Platform {

// Windows starts a saver as NAME.scr with /s, /p, /c or /a.
bool takesSaverCommandLine();

// The running program's own file, in UTF-8; empty when it cannot be told.
std::string programPath();

// Whether a window with this native handle exists.
bool windowExists(std::uintptr_t window);

struct ClientSize
{
    int width = 0;
    int height = 0;
};
// The inside of that window, in the system's pixels; nothing when there is
// no such window.
std::optional<ClientSize> clientSize(std::uintptr_t window);

// Lets no keyboard or mouse input reach this window of the program's own.
void refuseInput(std::uintptr_t window);

// A claim, for as long as it lives, to be the one full-screen saver the
// user's session runs.
class SaverLock
{
public:
    SaverLock();
    ~SaverLock();
    SaverLock(const SaverLock &) = delete;
    SaverLock &operator=(const SaverLock &) = delete;

    // False when another saver holds the claim.
    bool held() const { return m_held; }

private:
    void *m_handle = nullptr;
    bool m_held = false;
};

} // namespace Platform

#endif
