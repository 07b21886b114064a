#include "platform/display/cpudrawing.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace Platform {

// Only Wayland and X11 have integrations to turn off.
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
namespace {

QtMessageHandler previousHandler = nullptr;

// Qt says aloud that the integration named "none" could not be loaded, and
// which ones could: that is the point, so those two lines are not passed on.
void quietAboutNoBufferIntegration(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    const bool expected = type == QtWarningMsg && context.category
            && qstrcmp(context.category, "qt.qpa.wayland") == 0
            && (message.startsWith(QLatin1String("Failed to load client buffer integration"))
                || message.startsWith(QLatin1String("Available client buffer integrations")));
    if (expected)
        return;
    if (previousHandler)
        previousHandler(type, context, message);
    else
        qt_message_output(type, context, message);
}

void setUnlessSet(const char *name, const QByteArray &value)
{
    if (!qEnvironmentVariableIsSet(name))
        qputenv(name, value);
}

} // namespace
#endif

void drawWithCpuOnly()
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    if (!qEnvironmentVariableIsSet("QT_WAYLAND_CLIENT_BUFFER_INTEGRATION")) {
        qputenv("QT_WAYLAND_CLIENT_BUFFER_INTEGRATION", "none");
        previousHandler = qInstallMessageHandler(quietAboutNoBufferIntegration);
    }
    // On X11 Qt loads GLX or EGL only when asked for OpenGL; nothing of the
    // program asks, and this keeps it so.
    setUnlessSet("QT_XCB_GL_INTEGRATION", "none");
#endif
}

} // namespace Platform
