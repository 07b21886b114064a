// The installed screen saver as MATE's own saver runs it: activating starts
// Vrillane in the saver's window, deactivating ends it, and the saver's
// preferences preview it. mate-screensaver
// starts only programs it finds by their bare name in the classic
// collection's folder under /usr, so the test installs the build with the
// prefix /usr into a folder of its own and shows that folder over /usr in a
// mount namespace of its own (an overlay, read-only): mate-screensaver sees
// the install as a user's /usr would hold it, and the real /usr stays as it
// is. The saver refuses to run as root, so it runs as the unprivileged
// "nobody" account, in a D-Bus session of its own.
#include "tests/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

#include <sys/prctl.h>
#include <unistd.h>

namespace {

constexpr uid_t Nobody = 65534;

// The D-Bus session's commands: the saver's settings, the saver itself,
// then one mate-screensaver-command for each line read, until the input
// ends; "preview" opens the saver's preferences, whose preview runs the
// chosen saver, and "close-preview" closes them.
constexpr char SessionScript[] = R"(
gsettings set org.mate.screensaver mode single
gsettings set org.mate.screensaver themes "['screensavers-vrillane']"
gsettings set org.mate.screensaver lock-enabled false
mate-screensaver --no-daemon > "$HOME/saver.log" 2>&1 &
saver=$!
until mate-screensaver-command --query > /dev/null 2>&1; do sleep 0.1; done
echo "session: ready"
while read -r command; do
    case "$command" in
    preview)
        mate-screensaver-preferences > /dev/null 2>&1 &
        preferences=$!
        echo "session: status 0";;
    close-preview)
        kill "$preferences"
        wait "$preferences"
        echo "session: status 0";;
    *)
        mate-screensaver-command "$command" > /dev/null 2>&1
        echo "session: status $?";;
    esac
done
kill "$saver"
wait "$saver"
)";

QByteArray procFile(int pid, const char *name)
{
    QFile file(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(name)));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The ids of the running processes started as "vrillane" with this home.
QList<int> saverProcesses(const QString &home)
{
    const QByteArray ourHome = "HOME=" + home.toLocal8Bit() + '\0';
    QList<int> found;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const int pid = entry.toInt(&number);
        if (number && procFile(pid, "cmdline").startsWith(QByteArray("vrillane\0", 9))
            && procFile(pid, "environ").contains(ourHome))
            found << pid;
    }
    return found;
}

class MateSaverTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const char *program : { "mate-screensaver", "mate-screensaver-command", "gsettings",
                                     "dbus-run-session", "unshare", "setpriv" }) {
            if (QStandardPaths::findExecutable(QLatin1String(program)).isEmpty())
                GTEST_SKIP() << program << " is not installed (scripts/install-deps.sh installs it)";
        }
        if (::geteuid() != 0)
            GTEST_SKIP() << "showing the install over /usr in a mount namespace takes root";
        if (!session.isRunning())
            GTEST_SKIP() << "no Xvfb";
        ASSERT_TRUE(work.isValid());
        QFile::setPermissions(work.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                               | QFile::ReadOther | QFile::ExeOther);
        home = work.path() + QStringLiteral("/home");
        for (const char *folder : { "home/config", "home/runtime" })
            ASSERT_TRUE(QDir(work.path()).mkpath(QLatin1String(folder)));
        QFile::setPermissions(home + QStringLiteral("/runtime"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        putFile(home + QStringLiteral("/config/RUD.conf"), QByteArray("[Options]\nSpeed=2\nNumberOfLines=40\n"));
        putFile(work.path() + QStringLiteral("/session.sh"), QByteArray(SessionScript));
        for (const char *path : { "home", "home/config", "home/runtime", "home/config/RUD.conf" })
            ASSERT_EQ(::chown((work.path() + QLatin1Char('/') + QLatin1String(path)).toLocal8Bit().constData(),
                              Nobody, Nobody),
                      0);

        // The build installed as a package for /usr installs it.
        QProcess install;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DESTDIR"), work.path() + QStringLiteral("/root"));
        install.setProcessEnvironment(environment);
        install.setProcessChannelMode(QProcess::MergedChannels);
        install.start(QStringLiteral(VRILLANE_CMAKE),
                      { QStringLiteral("--install"), QStringLiteral(VRILLANE_BUILD_DIR), QStringLiteral("--prefix"),
                        QStringLiteral("/usr"), QStringLiteral("--component"), QStringLiteral("vrillane") });
        ASSERT_TRUE(install.waitForFinished(60000));
        ASSERT_EQ(install.exitCode(), 0) << install.readAll().toStdString();
    }

    void TearDown() override
    {
        if (saver.state() == QProcess::NotRunning)
            return;
        saver.closeWriteChannel();
        if (!saver.waitForFinished(10000)) {
            saver.kill();
            saver.waitForFinished(5000);
        }
    }

    void start()
    {
        const QString usr = work.path() + QStringLiteral("/root/usr");
        const QString asNobody = QStringLiteral(
                "exec setpriv --reuid=65534 --regid=65534 --clear-groups env -i HOME='%1' DISPLAY='%2' "
                "PATH=/usr/bin:/bin XDG_CONFIG_HOME='%1/config' XDG_RUNTIME_DIR='%1/runtime' "
                "dbus-run-session -- sh '%3/session.sh'")
                .arg(home, session.displayName(), work.path());
        saver.setProgram(QStringLiteral("unshare"));
        saver.setArguments({ QStringLiteral("--mount"), QStringLiteral("--propagation"), QStringLiteral("private"),
                             QStringLiteral("sh"), QStringLiteral("-c"),
                             QStringLiteral("mount -t overlay overlay -o lowerdir='%1':/usr /usr && %2")
                                     .arg(usr, asNobody) });
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("PATH"), QStringLiteral("/usr/sbin:/usr/bin:/sbin:/bin"));
        saver.setProcessEnvironment(environment);
        saver.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        saver.start();
    }

    // The next line the session script prints, among what the programs of
    // the session print; empty when none came in time.
    QByteArray nextLine()
    {
        const QByteArray prefix("session: ");
        QByteArray line;
        waitUntil([&] {
            while (saver.canReadLine()) {
                line = saver.readLine().trimmed();
                if (line.startsWith(prefix))
                    return true;
            }
            line.clear();
            saver.waitForReadyRead(100);
            return saver.state() == QProcess::NotRunning && !saver.canReadLine();
        }, 30000);
        return line.mid(prefix.size());
    }

    QByteArray command(const char *argument)
    {
        saver.write(QByteArray(argument) + '\n');
        return nextLine();
    }

    ScreenSession session;
    QTemporaryDir work;
    QString home;
    QProcess saver;
};

// Both atom colours of the helix in the middle part of shot.
bool showsTheHelix(const QImage &shot, const QRect &part)
{
    bool red = false;
    bool blue = false;
    const QRect inside = part.intersected(shot.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QRgb pixel = shot.pixel(x, y) & 0xffffffu;
            red |= pixel == 0xff0000u;
            blue |= pixel == 0x0000ffu;
        }
    }
    return red && blue;
}

// The window id a running saver was given, 0 for none.
unsigned long saverWindowOf(int pid)
{
    for (const QByteArray &entry : procFile(pid, "environ").split('\0')) {
        if (entry.startsWith("XSCREENSAVER_WINDOW=0x"))
            return entry.mid(22).toULong(nullptr, 16);
    }
    return 0;
}

TEST_F(MateSaverTest, thePreferencesPreviewTheInstalledSaver)
{
    start();
    ASSERT_EQ(nextLine(), "ready") << saver.readAllStandardError().toStdString();
    ASSERT_EQ(command("preview"), "status 0");
    int pid = 0;
    ASSERT_TRUE(waitUntil([&] {
        const QList<int> found = saverProcesses(home);
        pid = found.isEmpty() ? 0 : found.first();
        return pid != 0;
    }, 20000)) << "the preferences started no Vrillane";
    const unsigned long preview = saverWindowOf(pid);
    ASSERT_NE(preview, 0u);
    EXPECT_TRUE(waitUntil([&] {
        const QImage shot = session.grab(preview);
        return showsTheHelix(shot, shot.rect());
    })) << "no helix in the preview";
    ASSERT_EQ(command("close-preview"), "status 0");
    EXPECT_TRUE(waitUntil([&] { return saverProcesses(home).isEmpty(); })) << "the preview outlived its window";
}

TEST_F(MateSaverTest, activatingStartsTheInstalledSaverAndDeactivatingEndsIt)
{
    const QByteArray store = fileBytes(home + QStringLiteral("/config/RUD.conf"));
    start();
    ASSERT_EQ(nextLine(), "ready") << saver.readAllStandardError().toStdString();
    EXPECT_TRUE(saverProcesses(home).isEmpty());
    ASSERT_EQ(command("--activate"), "status 0");

    int pid = 0;
    ASSERT_TRUE(waitUntil([&] {
        const QList<int> found = saverProcesses(home);
        pid = found.isEmpty() ? 0 : found.first();
        return pid != 0;
    })) << "mate-screensaver started no Vrillane: "
        << fileBytes(home + QStringLiteral("/saver.log")).toStdString();
    // Found through the saver folder's link, as installed.
    EXPECT_TRUE(procFile(pid, "environ").contains("XSCREENSAVER_WINDOW=0x"));
    EXPECT_EQ(QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid)), QStringLiteral("/usr/bin/vrillane"));
    // The helix on the blanked screen: both atom colours near its centre.
    EXPECT_TRUE(waitUntil([&] {
        return showsTheHelix(session.grab(session.rootWindow()), QRect(480, 310, 319, 403));
    })) << "no helix on the screen";

    ASSERT_EQ(command("--deactivate"), "status 0");
    EXPECT_TRUE(waitUntil([&] { return saverProcesses(home).isEmpty(); })) << "the saver outlived deactivating";
    EXPECT_EQ(fileBytes(home + QStringLiteral("/config/RUD.conf")), store);
}

} // namespace
