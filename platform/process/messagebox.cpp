/*
 * Shows a modal Qt message box with an OK button; exec() runs a nested event loop, so other
 * handlers can run meanwhile.
 */
#include "platform/process/messagebox.h"

#include <QMessageBox>
#include <QString>

namespace Platform {

void messageBox(const std::string &text, const std::string &title, MessageIcon icon, QWidget *parent)
{
    QMessageBox box(icon == MessageIcon::Stop ? QMessageBox::Critical : QMessageBox::Warning,
                    QString::fromStdString(title), QString::fromStdString(text), QMessageBox::Ok, parent);
    box.exec();
}

} // namespace Platform
