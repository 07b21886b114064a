#include "platform/eventpump.h"

#include "platform/twips.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#define VRILLANE_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#define VRILLANE_LEAK_CHECK 1
#endif
#endif
#ifdef VRILLANE_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

namespace Platform {

void pumpEvents()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // A window closed by its close box is deleted here, between two frames.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void pumpEventsUntil(std::chrono::steady_clock::time_point deadline, const SteadyClock &clock)
{
    auto now = clock();
    if (now >= deadline) {
        pumpEvents();
        return;
    }
    // Each wait handles what is already pending before it blocks. The timer
    // only wakes the wait at the deadline; events that come sooner are
    // handled as they come.
    QTimer wake;
    wake.setSingleShot(true);
    wake.setTimerType(Qt::PreciseTimer);
    for (; now < deadline; now = clock()) {
        const auto remaining = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
        wake.start(remaining);
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

void endProgram(int status)
{
    std::fflush(nullptr);
#ifdef VRILLANE_LEAK_CHECK
    // _Exit skips the sanitizer's check at exit; run it here, while the
    // windows are still reachable, so only memory truly lost is reported
    // (and a leak ends the program with the sanitizer's failure status).
    __lsan_do_leak_check();
#endif
    std::_Exit(status);
}

void messageBox(const std::string &text, const std::string &title, MessageIcon icon, QWidget *parent)
{
    QMessageBox box(icon == MessageIcon::Stop ? QMessageBox::Critical : QMessageBox::Warning,
                    QString::fromStdString(title), QString::fromStdString(text), QMessageBox::Ok, parent);
    box.exec();
}

void fatalError(const std::string &what)
{
    std::fprintf(stderr, "vrillane: run-time error: %s\n", what.c_str());
    if (qobject_cast<QApplication *>(QCoreApplication::instance()))
        messageBox("Vrillane stopped on a run-time error: " + what, "Run-time error", MessageIcon::Stop);
    endProgram(EXIT_FAILURE);
}

QList<QRect> availableScreenAreas()
{
    QList<QRect> areas;
    for (const QScreen *screen : QGuiApplication::screens())
        areas.append(screen->availableGeometry());
    return areas;
}

bool windowPositionsKnown()
{
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

int screenWidthTwips()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().width() * TwipsPerPixel : 0;
}

int screenHeightTwips()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().height() * TwipsPerPixel : 0;
}

} // namespace Platform
