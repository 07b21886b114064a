/*
 * Gives the windows their basic services on top of Qt: running pending events, sleeping, message
 * boxes, screen size in twips and the program's end. A fatal error is printed, shown if a
 * QApplication exists, and passed on to endProgram(), which does not return. The functions keep no
 * state of their own.
 */
#include "platform/runtime.h"

#include "platform/twips.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QThread>

#include <cstdio>
#include <cstdlib>

namespace Platform {

void pumpEvents()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // A window closed by its close box is deleted here, between two frames.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void sleepMilliseconds(int milliseconds)
{
    // A negative count would turn into a huge unsigned wait.
    if (milliseconds > 0)
        QThread::msleep(static_cast<unsigned long>(milliseconds));
}

void endProgram(int status)
{
    // _Exit need not flush open streams, so buffered output is written first.
    std::fflush(nullptr);
    std::_Exit(status);
}

void messageBox(const std::string &text, const std::string &title, MessageIcon icon, QWidget *parent)
{
    QMessageBox box(icon == MessageIcon::Stop ? QMessageBox::Critical : QMessageBox::Warning,
                    QString::fromStdString(title), QString::fromStdString(text), QMessageBox::Ok, parent);
    // Runs a nested event loop, so other handlers can run meanwhile.
    box.exec();
}

void fatalError(const std::string &what)
{
    std::fprintf(stderr, "vrillane: run-time error: %s\n", what.c_str());
    if (qobject_cast<QApplication *>(QCoreApplication::instance()))
        messageBox("Vrillane stopped on a run-time error: " + what, "Run-time error", MessageIcon::Stop);
    endProgram(EXIT_FAILURE);
}

int screenWidthTwips()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    // 0 when there is no primary screen.
    return screen ? screen->geometry().width() * TwipsPerPixel : 0;
}

int screenHeightTwips()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().height() * TwipsPerPixel : 0;
}

} // namespace Platform
