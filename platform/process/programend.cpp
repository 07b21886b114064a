#include "platform/process/programend.h"

#include "platform/process/messagebox.h"

#include <QApplication>
#include <QCoreApplication>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#ifdef Q_OS_UNIX
#include <signal.h>
#endif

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

void endBySignal(int signal)
{
    std::fflush(nullptr);
#ifdef VRILLANE_LEAK_CHECK
    __lsan_do_leak_check();
#endif
    std::signal(signal, SIG_DFL);
#ifdef Q_OS_UNIX
    // It may be blocked, as inside its own handler.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
#endif
    std::raise(signal);
    // A signal whose default is not to end: the status a shell gives for it.
    std::_Exit(128 + signal);
}

void fatalError(const std::string &what)
{
    std::fprintf(stderr, "vrillane: run-time error: %s\n", what.c_str());
    if (qobject_cast<QApplication *>(QCoreApplication::instance()))
        messageBox("Vrillane stopped on a run-time error: " + what, "Run-time error", MessageIcon::Stop);
    endProgram(EXIT_FAILURE);
}

} // namespace Platform
