/*
 * Keeps Qt's messages in a list behind a message handler, and ends the process on a fatal one. The
 * constructor installs the handler; release(), called directly or by the destructor, puts the
 * earlier one back and logs the held messages in their order. All state belongs to the program and
 * not to the object, so two guards must not overlap.
 */
#include "platform/display/displayguard.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace {

struct HeldMessage
{
    // The category and text are copies, since Qt's context and message need not outlive the
    // handler's call.
    QtMsgType type;
    QByteArray category;
    QString text;
};

int guardStatus = 0;
bool guarding = false;
QtMessageHandler previousHandler = nullptr;
QList<HeldMessage> &heldMessages()
{
    static QList<HeldMessage> messages;
    return messages;
}

// Which display was asked for, in the user's words.
QByteArray wantedDisplay()
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform.startsWith("wayland")) {
        const QByteArray wayland = qgetenv("WAYLAND_DISPLAY");
        return wayland.isEmpty() ? QByteArray("WAYLAND_DISPLAY is not set") : "WAYLAND_DISPLAY=" + wayland;
    }
    const QByteArray x11 = qgetenv("DISPLAY");
    if (x11.isEmpty() && qgetenv("WAYLAND_DISPLAY").isEmpty())
        return "DISPLAY is not set";
    return x11.isEmpty() ? QByteArray("no X display") : "DISPLAY=" + x11;
}

void holdMessage(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "vrillane: cannot open a window: no display could be opened (%s)\n",
                     wantedDisplay().constData());
        // _Exit runs no destructors or exit handlers and need not flush the streams.
        std::fflush(stderr);
        std::_Exit(guardStatus);
    }
    heldMessages().append({ type, QByteArray(context.category ? context.category : "default"), text });
}

} // namespace

DisplayGuard::DisplayGuard(int failureStatus)
{
    guardStatus = failureStatus;
    guarding = true;
    previousHandler = qInstallMessageHandler(holdMessage);
}

DisplayGuard::~DisplayGuard()
{
    release();
}

void DisplayGuard::release()
{
    // The destructor comes here again after an explicit release and must not touch the handler a
    // second time.
    if (!guarding)
        return;
    guarding = false;
    // Put back before the replay, or the messages would land in the held list again.
    qInstallMessageHandler(previousHandler);
    const QList<HeldMessage> messages = std::exchange(heldMessages(), {});
    for (const HeldMessage &message : messages) {
        const QMessageLogger logger(nullptr, 0, nullptr, message.category.constData());
        switch (message.type) {
        // The "%s" keeps percent signs in the text from being read as a format.
        case QtDebugMsg: logger.debug("%s", qUtf8Printable(message.text)); break;
        case QtInfoMsg: logger.info("%s", qUtf8Printable(message.text)); break;
        case QtWarningMsg: logger.warning("%s", qUtf8Printable(message.text)); break;
        case QtCriticalMsg: logger.critical("%s", qUtf8Printable(message.text)); break;
        case QtFatalMsg: break;
        }
    }
}
