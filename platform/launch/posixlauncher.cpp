#ifndef _WIN32

#include "platform/launch/posixlauncher.h"

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A pipe whose ends close when a program is executed. Where pipe2 exists the
// flag is set at once, so no thread's fork in between inherits the ends.
bool makeReportPipe(int (&ends)[2])
{
#if defined(__linux__) || defined(__FreeBSD__) || defined(__NetBSD__) || defined(__OpenBSD__)
    return pipe2(ends, O_CLOEXEC) == 0;
#else
    if (pipe(ends) != 0)
        return false;
    fcntl(ends[0], F_SETFD, FD_CLOEXEC);
    fcntl(ends[1], F_SETFD, FD_CLOEXEC);
    return true;
#endif
}

// Tells the waiting parent why the program did not start, and ends the child.
// Only async-signal-safe calls: the parent may have threads.
[[noreturn]] void reportFailure(int reportEnd, int error)
{
    const ssize_t written = write(reportEnd, &error, sizeof error);
    static_cast<void>(written);
    _exit(127);
}

// The program's start in the grandchild; returns only when it failed.
void executeProgram(const char *path, char *const arguments[], const sigset_t &noSignals)
{
    // The program gets the signal defaults, not this program's choices.
    sigprocmask(SIG_SETMASK, &noSignals, nullptr);
    signal(SIGPIPE, SIG_DFL);
#ifdef CLOSE_RANGE_CLOEXEC
    // None of this program's open files leak into the started one.
    close_range(3, ~0u, CLOSE_RANGE_CLOEXEC);
#endif
    execv(path, arguments);
}

} // namespace

bool PosixLauncher::start(const std::string &commandLine, int)
{
    // Only an absolute path names one program whatever the current folder;
    // a zero byte would silently cut it short.
    if (commandLine.empty() || commandLine.front() != '/' || commandLine.find('\0') != std::string::npos)
        return false;

    // Everything the children need is made before the fork: after it, only
    // async-signal-safe calls may run.
    const char *path = commandLine.c_str();
    char *const arguments[] = { const_cast<char *>(path), nullptr };
    sigset_t noSignals;
    sigemptyset(&noSignals);

    int report[2];
    if (!makeReportPipe(report))
        return false;

    const pid_t child = fork();
    if (child == -1) {
        close(report[0]);
        close(report[1]);
        return false;
    }
    if (child == 0) {
        // A session of its own, so the program outlives this one and no
        // signal for this program's terminal or group reaches it; the
        // grandchild is then no session leader and takes no terminal.
        close(report[0]);
        setsid();
        const pid_t grandchild = fork();
        if (grandchild == -1)
            reportFailure(report[1], errno);
        if (grandchild > 0)
            _exit(0);
        executeProgram(path, arguments, noSignals);
        reportFailure(report[1], errno);
    }

    close(report[1]);
    // The intermediate child ends at once; reaping it leaves no zombie, and
    // the program becomes the child of the system's reaper.
    int status = 0;
    pid_t waited;
    do {
        waited = waitpid(child, &status, 0);
    } while (waited == -1 && errno == EINTR);
    const bool childForked = waited != child || (WIFEXITED(status) && WEXITSTATUS(status) == 0);

    // End of file without a word: the report end closed when the program
    // started. An error number: it did not.
    int error = 0;
    ssize_t got;
    do {
        got = read(report[0], &error, sizeof error);
    } while (got == -1 && errno == EINTR);
    close(report[0]);
    return childForked && got == 0;
}

#endif
