/*
 * Turns an escaped exception into a fatal-error message at two places: around Qt's event dispatch,
 * and around the load that runProgram calls directly, outside notify.
 */
#include "app/application.h"

#include "helix/rud.h"
#include "platform/process/programend.h"
#include "app/runtimeerror.h"

#include <exception>

Application::Application(int &argc, char **argv)
    : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("Vrillane"));
    // The program runs until its main window closes, never by quitting.
    setQuitOnLastWindowClosed(false);
}

bool Application::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &error) {
        // No value is returned after this, so the function relies on fatalError not coming back.
        Platform::fatalError(error.what());
    } catch (...) {
        Platform::fatalError("unknown error");
    }
}

int runProgram()
{
    try {
        RUD::instance()->load();
    } catch (const std::exception &error) {
        Platform::fatalError(error.what());
    } catch (...) {
        Platform::fatalError("unknown error");
    }
    return 0;
}
