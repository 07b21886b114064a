#ifndef VRILLANE_RUNTIME_H
#define VRILLANE_RUNTIME_H

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include <QtContainerFwd>

class QRect;
class QWidget;

// The services the windows rely on: the event pump, sleeping, the program's
// end and message boxes.
namespace Platform {

// Runs the handlers of every pending window event, then returns. Handlers
// may pump again.
void pumpEvents();
// The same, then goes on handling events as they come, without spinning,
// until clock() reaches deadline: a loop's pause between two frames.
using SteadyClock = std::function<std::chrono::steady_clock::time_point()>;
void pumpEventsUntil(std::chrono::steady_clock::time_point deadline, const SteadyClock &clock);
// Ends the program at once: no further handler runs.
[[noreturn]] void endProgram(int status);

// Stop for errors; Warning for trouble the program goes on after.
enum class MessageIcon { Stop, Warning };
// Waits until the user closes it.
void messageBox(const std::string &text, const std::string &title, MessageIcon icon, QWidget *parent = nullptr);

// Reports a fatal run-time error and ends the program with a failure status.
[[noreturn]] void fatalError(const std::string &what);

// The parts of every screen that windows may take, in pixels.
QList<QRect> availableScreenAreas();
// False where the window system keeps windows' positions to itself.
bool windowPositionsKnown();

// Screen size in twips.
int screenWidthTwips();
int screenHeightTwips();

} // namespace Platform

#endif
