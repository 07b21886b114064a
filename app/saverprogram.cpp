#include "app/saverprogram.h"

#include "app/application.h"
#include "app/commandline.h"
#include "helix/rud.h"
#include "options/dialog.h"
#include "platform/process/messagebox.h"
#include "platform/process/programend.h"
#include "platform/saverhost/saverhost.h"
#include "saver/saverwindows.h"

#include <QEvent>

#include <algorithm>
#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace SaverProgram {

namespace {

// The saver's settings end with the Options dialog: hidden by OK or
// Cancel, or closed.
class SettingsEnd : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A hide of the system's own, with a minimised main window, is not one.
        if (event->type() == QEvent::Hide && !event->spontaneous())
            Platform::endProgram(CommandLine::ExitSuccess);
        return QObject::eventFilter(watched, event);
    }
};

int runSettings()
{
    RUD *window = RUD::instance();
    window->startUp();
    window->show();
    // The dialog over the main window, as a right click opens it, the
    // helix behind it the preview of every edit.
    Q_EMIT window->optionsRequested();
    Dialog *dialog = Dialog::instance();
    dialog->installEventFilter(new SettingsEnd(dialog));
    QObject::connect(dialog, &Dialog::discarded, [] { Platform::endProgram(CommandLine::ExitSuccess); });
    window->StartDoLoop();
    return CommandLine::ExitSuccess;
}

} // namespace

std::optional<SaverArguments::Request> request(int argc, char **argv)
{
    if (!Platform::takesSaverCommandLine())
        return std::nullopt;
    const std::vector<std::string> arguments(argv + std::min(argc, 1), argv + argc);
    if (!SaverArguments::isSaverProgram(Platform::programPath())
        && (arguments.empty() || !SaverArguments::isSaverForm(arguments.front())))
        return std::nullopt;
    return SaverArguments::parse(arguments);
}

int run(int &argc, char **argv, const SaverArguments::Request &request)
{
    using SaverArguments::Mode;
    if (request.mode == Mode::Password)
        return CommandLine::ExitSuccess;
    // One full-screen saver at a time: a second ends at once.
    std::unique_ptr<Platform::SaverLock> lock;
    if (request.mode == Mode::Screen) {
        lock = std::make_unique<Platform::SaverLock>();
        if (!lock->held())
            return CommandLine::ExitSuccess;
    }
    // The settings may have closed the preview's window already: nothing
    // to show, and nothing wrong.
    if (request.mode == Mode::Preview && !Platform::windowExists(request.window))
        return CommandLine::ExitSuccess;

    Application application(argc, argv);
    CommandLine::identifyApplication();
    if (request.mode == Mode::Usage) {
        Platform::messageBox(SaverArguments::usage(request), "Vrillane", Platform::MessageIcon::Warning);
        return CommandLine::ExitUsage;
    }
    try {
        if (request.mode == Mode::Settings)
            return runSettings();
        std::unique_ptr<SaverWindows> saver = request.mode == Mode::Screen
                ? std::make_unique<SaverWindows>()
                : std::make_unique<SaverWindows>(request.window);
        const int status = saver->exec();
        // At once: the preview's window may have taken the saver's own with
        // it, and there is nothing to keep.
        Platform::endProgram(status);
    } catch (const std::exception &error) {
        Platform::fatalError(error.what());
    } catch (...) {
        Platform::fatalError("unknown error");
    }
}

} // namespace SaverProgram
