#ifndef VRILLANE_RUNTIME_H
#define VRILLANE_RUNTIME_H

#include <cstdint>
#include <string>

class QWidget;

// The services the windows rely on: the event pump, sleeping, the program's
// end and message boxes.
namespace Platform {

// Runs the handlers of every pending window event, then returns. Handlers
// may pump again.
void pumpEvents();
void sleepMilliseconds(int milliseconds);
// Ends the program at once: no further handler runs.
[[noreturn]] void endProgram(int status);

// Stop for errors; Warning for trouble the program goes on after.
enum class MessageIcon { Stop, Warning };
// Waits until the user closes it.
void messageBox(const std::string &text, const std::string &title, MessageIcon icon, QWidget *parent = nullptr);

// Reports a fatal run-time error and ends the program with a failure status.
[[noreturn]] void fatalError(const std::string &what);

// Screen size in twips.
int screenWidthTwips();
int screenHeightTwips();

} // namespace Platform

#endif
