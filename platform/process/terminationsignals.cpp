/*
 * Turns termination signals into a flag that a loop can poll or the Qt event loop can act on. On
 * Unix the handler also writes to a pipe, if one is open; a notifier on its read end runs the
 * caller's callback and then ends the program by the recorded signal. The flag is not cleared, so
 * a later signal only replaces the number.
 */
#include "platform/process/terminationsignals.h"

#include "platform/process/programend.h"

#include <QtGlobal>

#include <csignal>
#include <utility>

#ifdef Q_OS_UNIX
#include <QSocketNotifier>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

volatile std::sig_atomic_t caught = 0;

#ifdef Q_OS_UNIX
// The handler's wake-up for the event loop: one byte down a pipe.
int wakeFds[2] = { -1, -1 };

extern "C" void noteTermination(int signal)
{
    caught = signal;
    // write() may change errno, which the interrupted code may be about to read.
    const int saved = errno;
    if (wakeFds[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = ::write(wakeFds[1], &byte, 1);
    }
    errno = saved;
}

void catchSignals(std::initializer_list<int> signals)
{
    struct sigaction action = {};
    action.sa_handler = noteTermination;
    sigemptyset(&action.sa_mask);
    // Each listed signal is held back while the handler runs for another, so two handlers do not
    // interleave.
    for (const int signal : signals)
        sigaddset(&action.sa_mask, signal);
    action.sa_flags = SA_RESTART;
    for (const int signal : signals)
        sigaction(signal, &action, nullptr);
}
#else
extern "C" void noteTermination(int signal)
{
    caught = signal;
}
#endif

} // namespace

namespace Platform {

void catchTerminationSignals()
{
#ifdef Q_OS_UNIX
    catchSignals({ SIGTERM, SIGINT });
#else
    std::signal(SIGTERM, noteTermination);
    std::signal(SIGINT, noteTermination);
#endif
}

bool terminationRequested()
{
    return caught != 0;
}

void catchSessionEndSignals(std::function<void()> beforeEnd)
{
#ifdef Q_OS_UNIX
    // Non-blocking at both ends: the handler cannot hang on a full pipe, and the draining loop
    // below stops when the pipe is empty. The pipe exists before the signals are caught, so none
    // arrives without a wake-up.
    if (wakeFds[0] < 0 && ::pipe2(wakeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
        wakeFds[0] = wakeFds[1] = -1;
        return;
    }
    auto *notifier = new QSocketNotifier(wakeFds[0], QSocketNotifier::Read);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier,
                     [notifier, beforeEnd = std::move(beforeEnd)] {
                         char bytes[16];
                         while (::read(wakeFds[0], bytes, sizeof bytes) > 0) {
                         }
                         if (!caught)
                             return;
                         // Once only, whatever comes while it runs.
                         notifier->setEnabled(false);
                         if (beforeEnd)
                             beforeEnd();
                         endByCaughtSignal();
                     });
    catchSignals({ SIGTERM, SIGHUP });
#else
    (void)beforeEnd;
#endif
}

void endByCaughtSignal()
{
    if (caught)
        endBySignal(caught);
}

} // namespace Platform
