#ifndef VRILLANE_MESSAGEBOX_H
#define VRILLANE_MESSAGEBOX_H

#include <string>

class QWidget;

// The program's message boxes: errors, and trouble it goes on after.
namespace Platform {

// Stop for errors; Warning for trouble the program goes on after.
enum class MessageIcon { Stop, Warning };
// Waits until the user closes it.
void messageBox(const std::string &text, const std::string &title, MessageIcon icon, QWidget *parent = nullptr);

} // namespace Platform

#endif
