// The program's three windows, each a single instance made on its first
// reference. They are wired together here and nowhere else: no window knows
// another, each announces what happened through its signals.
#include "about/about.h"
#include "helix/rud.h"
#include "options/dialog.h"
#include "settings/settingsstore.h"

#include <QPointer>

namespace {

QPointer<RUD> mainWindow;
QPointer<Dialog> optionsDialog;
QPointer<About> aboutBox;

} // namespace

RUD *RUD::instance()
{
    if (mainWindow)
        return mainWindow;
    mainWindow = new RUD;
    RUD *window = mainWindow;
    QObject::connect(window, &RUD::optionsDialogNeeded, window,
                     [](const QIcon &icon) { Dialog::instance()->setWindowIcon(icon); });
    QObject::connect(window, &RUD::optionsLoadNeeded, window, [] {
        // The stored atom colours first, or "To colors" would give the atoms
        // the swatches' design colours instead.
        Dialog *dialog = Dialog::instance();
        dialog->loadStoredColors(SettingsStore::lookup());
        dialog->LoadThing();
    });
    QObject::connect(window, &RUD::aboutBoxNeeded, window, [] { About::TrimSystemMenu(); });
    QObject::connect(window, &RUD::optionsRequested, window, [] {
        Dialog *dialog = Dialog::instance();
        dialog->show();
        dialog->raise();
        dialog->activateWindow();
        dialog->LoadThing();
    });
    // The dialog edits this window's model, so it cannot outlive it.
    QObject::connect(window, &QObject::destroyed, [] { delete optionsDialog; });
    // Reading the option re-creates a dialog closed by its close box.
    window->setRandomColorsQuery([] { return Dialog::instance()->randomColorsSelected(); });
    return window;
}

Dialog *Dialog::instance()
{
    if (optionsDialog)
        return optionsDialog;
    RUD *window = RUD::instance();
    optionsDialog = new Dialog(*window, window);
    Dialog *dialog = optionsDialog;
    // Forgotten at once, so that the next reference makes a new one even
    // before this one is deleted.
    QObject::connect(dialog, &Dialog::discarded, dialog, [dialog] {
        if (optionsDialog == dialog)
            optionsDialog = nullptr;
    });
    QObject::connect(dialog, &Dialog::aboutRequested, dialog, [] {
        // The About box's loop runs nested here; its OK lets the helix loop,
        // which ExitLoop has told to stop meanwhile, carry on.
        About *about = About::instance();
        RUD::instance()->ExitLoop();
        about->show();
        about->MainLoop();
    });
    return dialog;
}

About *About::instance()
{
    if (aboutBox)
        return aboutBox;
    aboutBox = new About;
    About *box = aboutBox;
    // The dialog may have been re-created since, so each is looked up anew.
    QObject::connect(box, &About::mainLoopStarted, box, [] { Dialog::instance()->setEnabled(false); });
    QObject::connect(box, &About::mainLoopEnded, box, [] { Dialog::instance()->setEnabled(true); });
    QObject::connect(box, &About::optionsDialogRequested, box, [] { Dialog::instance()->show(); });
    QObject::connect(box, &About::helixLoopResumeRequested, box, [] { RUD::instance()->StartDoLoop(); });
    // The load handler.
    box->LoadStjerner();
    return box;
}
