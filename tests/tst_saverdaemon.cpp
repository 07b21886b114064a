// The screen saver started by the classic collection's own daemon: blanking
// starts Vrillane in the daemon's window, one on each monitor, unblanking
// ends it. The daemon refuses to start savers as root, so a root test runs
// it as the unprivileged "nobody" account.
#include "tests/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <ostream>
#include <vector>

#include <sys/prctl.h>
#include <unistd.h>

namespace {

constexpr uid_t Nobody = 65534;

// The ids of the running processes of this program.
QList<int> programProcesses()
{
    const QString binary = QFileInfo(QStringLiteral(VRILLANE_BINARY)).canonicalFilePath();
    QList<int> found;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const int pid = entry.toInt(&number);
        if (number && QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).canonicalFilePath() == binary)
            found << pid;
    }
    return found;
}

QByteArray environmentOf(int pid)
{
    QFile file(QStringLiteral("/proc/%1/environ").arg(pid));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The monitors the daemon blanks, and where each shows the helix.
struct DaemonCase
{
    const char *name;
    ScreenSession::Server server;
    // xrandr commands that make the monitors.
    std::vector<QStringList> commands;
    QList<QRect> pictures;
};

void PrintTo(const DaemonCase &c, std::ostream *os) { *os << c.name; }

class SaverDaemonTest : public ::testing::TestWithParam<DaemonCase>
{
protected:
    void SetUp() override
    {
        if (QStandardPaths::findExecutable(QStringLiteral("xscreensaver")).isEmpty()
            || QStandardPaths::findExecutable(QStringLiteral("xscreensaver-command")).isEmpty())
            GTEST_SKIP() << "xscreensaver is not installed (scripts/install-deps.sh installs it)";
        session = std::make_unique<ScreenSession>(ScreenSession::WindowManager::None, QStringList{},
                                                  GetParam().server);
        if (!session->isRunning())
            GTEST_SKIP() << "no X server: " << session->failure().toStdString();
        for (const QStringList &command : GetParam().commands)
            ASSERT_TRUE(session->xrandr(command)) << command.join(QLatin1Char(' ')).toStdString();
        asRoot = ::geteuid() == 0;
        if (asRoot && QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
            GTEST_SKIP() << "running as root, and no setpriv to run the daemon as nobody";
        ASSERT_TRUE(home.isValid());
        if (asRoot) {
            // The daemon's user must reach the program and its own home.
            if (!QFileInfo(QStringLiteral(VRILLANE_BINARY)).permission(QFile::ExeOther))
                GTEST_SKIP() << "the program can't be run by nobody";
            ASSERT_EQ(::chown(home.path().toLocal8Bit().constData(), Nobody, Nobody), 0);
        }
        QDir(home.path()).mkpath(QStringLiteral("config"));
        QDir(home.path()).mkpath(QStringLiteral("runtime"));
        QFile::setPermissions(home.path() + QStringLiteral("/runtime"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        putFile(home.path() + QStringLiteral("/.xscreensaver"),
                QByteArray("mode: one\nselected: 0\nlock: False\nfade: False\nunfade: False\nsplash: False\n"
                           "dpmsEnabled: False\ntimeout: 0:30:00\ncycle: 0:30:00\nprograms: ")
                        + VRILLANE_BINARY + " --root\n");
        putFile(home.path() + QStringLiteral("/config/RUD.conf"),
                QByteArray("[Options]\nSpeed=2\nNumberOfLines=40\n"));
        if (asRoot) {
            for (const char *path : { "config", "runtime", ".xscreensaver", "config/RUD.conf" })
                ASSERT_EQ(::chown((home.path() + QLatin1Char('/') + QLatin1String(path)).toLocal8Bit().constData(),
                                  Nobody, Nobody),
                          0);
        }
    }

    void TearDown() override
    {
        if (daemon.state() != QProcess::NotRunning) {
            run(QStringLiteral("xscreensaver-command"), { QStringLiteral("-exit") });
            if (!daemon.waitForFinished(5000)) {
                daemon.kill();
                daemon.waitForFinished(5000);
            }
        }
    }

    // A command as the daemon's user, in the daemon's environment.
    void prepare(QProcess &process, const QString &program, const QStringList &arguments)
    {
        QStringList command{ QStringLiteral("env"), QStringLiteral("-i"),
                             QStringLiteral("HOME=") + home.path(),
                             QStringLiteral("DISPLAY=") + session->displayName(),
                             QStringLiteral("PATH=/usr/bin:/bin"),
                             QStringLiteral("XDG_CONFIG_HOME=") + home.path() + QStringLiteral("/config"),
                             QStringLiteral("XDG_RUNTIME_DIR=") + home.path() + QStringLiteral("/runtime"),
                             program };
        command += arguments;
        if (asRoot) {
            command = QStringList{ QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                   QStringLiteral("--clear-groups") }
                      + command;
            process.setProgram(QStringLiteral("setpriv"));
        } else {
            process.setProgram(command.takeFirst());
        }
        process.setArguments(command);
        process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    }

    int run(const QString &program, const QStringList &arguments, int milliseconds = 10000)
    {
        QProcess process;
        prepare(process, program, arguments);
        process.start();
        if (!process.waitForFinished(milliseconds)) {
            process.kill();
            process.waitForFinished(1000);
            return -1;
        }
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

    std::unique_ptr<ScreenSession> session;
    QTemporaryDir home;
    QProcess daemon;
    bool asRoot = false;
};

TEST_P(SaverDaemonTest, blankingStartsTheSaverInTheDaemonsWindowsAndUnblankingEndsIt)
{
    const QByteArray store = fileBytes(home.path() + QStringLiteral("/config/RUD.conf"));
    // Verbose, it logs how each of its savers ended.
    prepare(daemon, QStringLiteral("xscreensaver"), { QStringLiteral("-no-splash"), QStringLiteral("-verbose") });
    // The daemon talks much of what it finds missing here (no system bus);
    // what it says of its saver is read at the end.
    const QString log = home.path() + QStringLiteral("/daemon.log");
    daemon.setStandardOutputFile(QProcess::nullDevice());
    daemon.setStandardErrorFile(log);
    daemon.start();
    ASSERT_TRUE(daemon.waitForStarted(10000));
    // Blank as soon as the daemon answers; on a loaded machine it takes a
    // while to start, and a command sent too early may wait on it.
    ASSERT_TRUE(waitUntil([&] {
        return run(QStringLiteral("xscreensaver-command"), { QStringLiteral("-activate") }, 2000) == 0;
    }, 30000)) << "the daemon did not answer";

    // The daemon's savers, one for each monitor, among any other runs of
    // the program, by the home they inherited.
    const QList<QRect> &pictures = GetParam().pictures;
    const QByteArray ourHome = "HOME=" + home.path().toLocal8Bit() + '\0';
    QList<int> savers;
    EXPECT_TRUE(waitUntil([&] {
        savers.clear();
        for (const int pid : programProcesses()) {
            if (environmentOf(pid).contains(ourHome))
                savers << pid;
        }
        return savers.size() == pictures.size();
    })) << "the daemon started " << savers.size() << " savers";
    ASSERT_FALSE(savers.isEmpty()) << "the daemon started no saver";
    for (const int saver : savers)
        EXPECT_TRUE(environmentOf(saver).contains("XSCREENSAVER_WINDOW=0x"));
    // A helix on each monitor of the blanked screen: both atom colours in
    // the picture centred on it.
    for (const QRect &picture : pictures) {
        EXPECT_TRUE(waitUntil([&] {
            const QImage screen = session->grab(session->rootWindow());
            bool red = false;
            bool blue = false;
            for (int y = picture.top(); y <= picture.bottom() && y < screen.height(); ++y) {
                for (int x = picture.left(); x <= picture.right() && x < screen.width(); ++x) {
                    const QRgb pixel = screen.pixel(x, y) & 0xffffffu;
                    red |= pixel == 0xff0000u;
                    blue |= pixel == 0x0000ffu;
                }
            }
            return red && blue;
        })) << "no helix at " << picture.x() << ", " << picture.y();
    }

    // A new run of the savers: the daemon ends the first ones and reaps them.
    ASSERT_EQ(run(QStringLiteral("xscreensaver-command"), { QStringLiteral("-cycle") }), 0);
    const int first = savers.constFirst();
    QList<int> next;
    ASSERT_TRUE(waitUntil([&] {
        next.clear();
        const QList<int> running = programProcesses();
        for (const int pid : running) {
            if (!savers.contains(pid) && environmentOf(pid).contains(ourHome))
                next << pid;
        }
        for (const int old : savers) {
            if (running.contains(old))
                return false;
        }
        return next.size() == pictures.size();
    })) << "the daemon started no new savers";
    savers = next;

    ASSERT_EQ(run(QStringLiteral("xscreensaver-command"), { QStringLiteral("-deactivate") }), 0);
    EXPECT_TRUE(waitUntil([&] {
        for (const int saver : savers) {
            if (programProcesses().contains(saver))
                return false;
        }
        return true;
    })) << "a saver outlived unblanking";
    EXPECT_EQ(fileBytes(home.path() + QStringLiteral("/config/RUD.conf")), store);
    // The saver ended as the daemon asked it to (by its SIGTERM), which the
    // daemon takes as normal; the whole log once the daemon is gone.
    EXPECT_EQ(run(QStringLiteral("xscreensaver-command"), { QStringLiteral("-exit") }), 0);
    EXPECT_TRUE(daemon.waitForFinished(10000));
    const QByteArray said = fileBytes(log);
    EXPECT_TRUE(said.contains("child pid " + QByteArray::number(first) + " (")) << said.toStdString();
    EXPECT_FALSE(said.contains("abnormally")) << said.toStdString();
}

QStringList output(const char *name, const char *position)
{
    return { QStringLiteral("--output"), QLatin1String(name), QStringLiteral("--mode"), QStringLiteral("1920x1080d"),
             QStringLiteral("--pos"), QLatin1String(position) };
}

// Xvfb's one monitor of 1280 x 1024, and two side by side on Xorg's dummy
// driver, each picture centred on its monitor.
INSTANTIATE_TEST_SUITE_P(
    Saver, SaverDaemonTest,
    ::testing::Values(
        DaemonCase{ "oneMonitor", ScreenSession::Server::Xvfb, {}, { QRect(480, 310, 319, 403) } },
        DaemonCase{ "twoMonitors",
                    ScreenSession::Server::DummyXorg,
                    { { QStringLiteral("--newmode"), QStringLiteral("1920x1080d"), QStringLiteral("174.00"),
                        QStringLiteral("1920"), QStringLiteral("1968"), QStringLiteral("2000"),
                        QStringLiteral("2080"), QStringLiteral("1080"), QStringLiteral("1083"),
                        QStringLiteral("1093"), QStringLiteral("1111") },
                      { QStringLiteral("--addmode"), QStringLiteral("DUMMY0"), QStringLiteral("1920x1080d") },
                      { QStringLiteral("--addmode"), QStringLiteral("DUMMY1"), QStringLiteral("1920x1080d") },
                      output("DUMMY0", "0x0") + output("DUMMY1", "1920x0") },
                    { QRect(800, 338, 319, 403), QRect(2720, 338, 319, 403) } }),
    rowName);

} // namespace
