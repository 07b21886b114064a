#include "app/application.h"
#include "app/commandline.h"
#include "app/saverprogram.h"
#include "helix/animationturn.h"
#include "helix/rud.h"
#include "platform/display/colourmap.h"
#include "platform/display/cpudrawing.h"
#include "platform/display/displayguard.h"
#include "saver/layersaver.h"
#include "saver/saver.h"
#include "settings/runoverrides.h"

#include <QString>
#include <QStringList>

#include <cstdio>
#include <optional>
#include <string>

namespace {

QStringList argumentsOf(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

} // namespace

int main(int argc, char **argv)
{
    Platform::drawWithCpuOnly();
    // Windows starts a screen saver with a command line of its own.
    if (const std::optional<SaverArguments::Request> saver = SaverProgram::request(argc, argv))
        return SaverProgram::run(argc, argv, *saver);
    CommandLine::dropIgnoredOptions(argc, argv);
    // The command line first: --help, --version and a wrong option need no
    // display.
    const QStringList arguments = argumentsOf(argc, argv);
    const CommandLine::Outcome outcome = CommandLine::parse(CommandLine::withoutQtOptions(arguments),
                                                            qEnvironmentVariable("XSCREENSAVER_WINDOW"));
    if (const std::optional<int> status = CommandLine::handle(outcome))
        return *status;
    RunOverrides::set(outcome.request.overrides);
    AnimationTurn::setFrameRateLimit(outcome.request.maxFrameRate);
    if (outcome.request.target == CommandLine::Target::Overlay)
        return LayerSaver::start(argc, argv, LayerSaver::Mode::Overlay, outcome.request.zoom);
    if (outcome.request.target == CommandLine::Target::Background)
        return LayerSaver::start(argc, argv, LayerSaver::Mode::Background, outcome.request.zoom);
    if (outcome.request.target != CommandLine::Target::MainWindow)
        return Saver::run(argc, argv, outcome.request.windowId, outcome.request.zoom, outcome.request.frameRate);

    // Without a display Qt would abort: one line and a failure status instead.
    DisplayGuard guard(CommandLine::ExitRuntimeError);
    Application app(argc, argv);
    guard.release();
    // Qt can paint nothing on such a screen, and says so at every frame.
    if (const std::optional<std::string> why = Platform::colourMappedScreen()) {
        std::fprintf(stderr, "vrillane: cannot open a window: %s\n", why->c_str());
        return CommandLine::ExitRuntimeError;
    }
    CommandLine::identifyApplication();
    if (outcome.request.frameRate)
        RUD::instance()->showFrameRate();
    return runProgram();
}
