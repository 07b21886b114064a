#ifndef VRILLANE_ORDINARYUSER_H
#define VRILLANE_ORDINARYUSER_H

#ifndef _WIN32

#include <filesystem>
#include <functional>
#include <string>

#include <cerrno>
#include <exception>

#include <grp.h>
#include <pwd.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

// Runs work in a child process as an ordinary user, for whom a file's mode
// bits decide what it may execute (root may execute a file that has any
// execute bit). The child is this user, or, when this is root, as in CI,
// the "nobody" account, which is first given folder (not what is in it)
// so that work can make its files there and own them.
struct OrdinaryUserRun
{
    std::string text;    // what work returned
    std::string failure; // why work did not run to its end; empty when it did
};

inline OrdinaryUserRun runAsOrdinaryUser(const std::filesystem::path &folder,
                                         const std::function<std::string()> &work)
{
    const bool asRoot = geteuid() == 0;
    uid_t uid = 65534;
    gid_t gid = 65534;
    if (asRoot) {
        if (const passwd *nobody = getpwnam("nobody")) {
            uid = nobody->pw_uid;
            gid = nobody->pw_gid;
        }
        if (chown(folder.c_str(), uid, gid) != 0)
            return { {}, "cannot give " + folder.string() + " to nobody" };
    }
    int ends[2];
    if (pipe(ends) != 0)
        return { {}, "no pipe" };
    const pid_t child = fork();
    if (child == -1) {
        close(ends[0]);
        close(ends[1]);
        return { {}, "no fork" };
    }
    if (child == 0) {
        close(ends[0]);
        // "F" and the reason, or "T" and the text. _exit leaves the parent's
        // temporary folders and the test framework's state alone.
        std::string answer;
        if (asRoot && (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0 || geteuid() == 0)) {
            answer = "Fcannot become nobody";
        } else {
            try {
                answer = "T" + work();
            } catch (const std::exception &error) {
                answer = std::string("F") + error.what();
            }
        }
        for (std::size_t sent = 0; sent < answer.size();) {
            const ssize_t written = write(ends[1], answer.data() + sent, answer.size() - sent);
            if (written <= 0)
                break;
            sent += std::size_t(written);
        }
        _exit(0);
    }
    close(ends[1]);
    std::string answer;
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(ends[0], buffer, sizeof buffer);
        if (got > 0)
            answer.append(buffer, std::size_t(got));
        else if (got == 0 || errno != EINTR)
            break;
    }
    close(ends[0]);
    int status = 0;
    while (waitpid(child, &status, 0) == -1 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return { {}, "the child ended abnormally" };
    if (answer.empty())
        return { {}, "the child gave no answer" };
    if (answer.front() == 'F')
        return { {}, answer.substr(1) };
    return { answer.substr(1), {} };
}

#endif

#endif
