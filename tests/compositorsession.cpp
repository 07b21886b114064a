/*
 * Runs a private Wayland compositor without a screen, starts the program on it, and lets a test
 * look at and steer the result through command-line tools. The constructor makes a temporary
 * runtime folder, starts weston or sway in it and waits until its sockets are there; the folder
 * and the socket name found then make up the environment handed to clients. Start the program only
 * after isRunning() says true. Sway queries go through its IPC socket, while screenshots and
 * typing run helper tools as clients. The destructor ends the program before the compositor.
 */
#include "tests/compositorsession.h"

#include "tests/testsupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

// Serves as both the user and the group id that sway gets when the tests run as root.
constexpr uid_t Nobody = 65534;

bool installed(const QStringList &programs)
{
    for (const QString &program : programs) {
        if (QStandardPaths::findExecutable(program).isEmpty())
            return false;
    }
    return true;
}

// Call this before start(): the modifier takes effect when the child is forked.
void endWithTheTest(QProcess &process)
{
    // Runs in the child between fork and exec, and the setting survives an ordinary exec. The
    // kernel then sends SIGKILL when the thread that started the child ends, even if a crash kept
    // the destructors from running.
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
}

} // namespace

CompositorSession::CompositorSession(Kind kind, const QSize &firstOutput)
    : m_kind(kind)
{
    // An invalid folder leaves m_running false, so the test sees the same state as with a
    // compositor that is not installed.
    if (!m_runtime.isValid())
        return;
    QFile::setPermissions(m_runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    m_running = kind == Kind::Sway ? startSway(firstOutput) : startWeston(firstOutput);
}

CompositorSession::~CompositorSession()
{
    // The program goes first, so that it can close its connection while the compositor still
    // answers. Each process gets 5 seconds to end by itself before it is killed, and the last wait
    // collects it.
    for (QProcess *process : { &m_program, &m_compositor }) {
        if (process->state() == QProcess::NotRunning)
            continue;
        process->terminate();
        if (!process->waitForFinished(5000))
            process->kill();
        process->waitForFinished(5000);
    }
}

bool CompositorSession::startWeston(const QSize &firstOutput)
{
    if (!installed({ QStringLiteral("weston") }))
        return false;
    // A fixed name does not clash between sessions, because the socket lies in this session's own
    // temporary folder.
    m_socket = QStringLiteral("vrillane-weston");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    m_compositor.setProcessEnvironment(env);
    m_compositor.setStandardOutputFile(QProcess::nullDevice());
    m_compositor.setStandardErrorFile(m_runtime.filePath(QStringLiteral("compositor.log")));
    endWithTheTest(m_compositor);
    m_compositor.start(QStringLiteral("weston"),
                       { QStringLiteral("--backend=headless-backend.so"), QStringLiteral("--use-pixman"),
                         QStringLiteral("--socket=") + m_socket,
                         QStringLiteral("--width=%1").arg(firstOutput.width()),
                         QStringLiteral("--height=%1").arg(firstOutput.height()), QStringLiteral("--idle-time=0"),
                         // Its screenshooter, for any client.
                         QStringLiteral("--debug") });
    if (!m_compositor.waitForStarted(10000))
        return false;
    // A started process is not yet a listening one; the socket file shows that clients can
    // connect.
    return waitUntil([&] { return QFile::exists(m_runtime.filePath(m_socket)); });
}

bool CompositorSession::startSway(const QSize &firstOutput)
{
    if (!installed({ QStringLiteral("sway"), QStringLiteral("swaymsg") }))
        return false;
    const bool asRoot = ::geteuid() == 0;
    if (asRoot && !installed({ QStringLiteral("setpriv") }))
        return false;
    const QString config = m_runtime.filePath(QStringLiteral("sway.conf"));
    // For a 640 by 480 first output the line reads "output HEADLESS-1 mode 640x480", HEADLESS-1
    // being the name wlroots gives its first headless output.
    putFile(config, QStringLiteral("output HEADLESS-1 mode %1x%2\n")
                            .arg(firstOutput.width())
                            .arg(firstOutput.height())
                            .toUtf8());
    if (asRoot) {
        // sway's user owns its runtime folder; root reaches it all the same.
        if (::chown(m_runtime.path().toLocal8Bit().constData(), Nobody, Nobody) != 0)
            return false;
        // Only the folder changed owner. The file is still root's, so sway's user needs the read
        // right for others.
        QFile::setPermissions(config, QFileDevice::ReadOwner | QFileDevice::ReadOther);
    }
    // Starts empty, unlike weston's environment, so no display or sway socket of the surrounding
    // session reaches this sway.
    QProcessEnvironment env;
    env.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
    env.insert(QStringLiteral("HOME"), m_runtime.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
    env.insert(QStringLiteral("WLR_BACKENDS"), QStringLiteral("headless"));
    env.insert(QStringLiteral("WLR_LIBINPUT_NO_DEVICES"), QStringLiteral("1"));
    env.insert(QStringLiteral("WLR_RENDERER"), QStringLiteral("pixman"));
    // Fixes the IPC socket's path beforehand, so that swaymsg can be pointed at it.
    env.insert(QStringLiteral("SWAYSOCK"), m_runtime.filePath(QStringLiteral("sway-ipc.sock")));
    m_compositor.setProcessEnvironment(env);
    m_compositor.setStandardOutputFile(QProcess::nullDevice());
    m_compositor.setStandardErrorFile(m_runtime.filePath(QStringLiteral("compositor.log")));
    endWithTheTest(m_compositor);
    QStringList arguments { QStringLiteral("-c"), config };
    if (asRoot) {
        // The command becomes "setpriv --reuid=65534 --regid=65534 --clear-groups sway -c" and the
        // config path. setpriv replaces itself with sway, so m_compositor's process is sway itself
        // and terminate() reaches it.
        arguments = QStringList { QStringLiteral("--reuid=%1").arg(Nobody), QStringLiteral("--regid=%1").arg(Nobody),
                                  QStringLiteral("--clear-groups"), QStringLiteral("sway") }
                + arguments;
        m_compositor.start(QStringLiteral("setpriv"), arguments);
    } else {
        m_compositor.start(QStringLiteral("sway"), arguments);
    }
    if (!m_compositor.waitForStarted(10000))
        return false;
    const QString ipc = m_runtime.filePath(QStringLiteral("sway-ipc.sock"));
    // sway names its Wayland socket itself: the first free wayland-N.
    const bool up = waitUntil([&] {
        // QDir::System is what makes sockets show up in the listing. Of "wayland-1" and
        // "wayland-1.lock" the loop keeps the first.
        const QStringList sockets = QDir(m_runtime.path()).entryList({ QStringLiteral("wayland-*") }, QDir::System);
        for (const QString &socket : sockets) {
            if (!socket.endsWith(QLatin1String(".lock")))
                m_socket = socket;
        }
        return QFile::exists(ipc) && !m_socket.isEmpty();
    });
    // Must be set before the call below, since swaymsg() gives up on an empty path. The version
    // query then proves that sway answers, beyond its socket files being there.
    m_ipcSocket = ipc;
    return up && swaymsg({ QStringLiteral("-t"), QStringLiteral("get_version") });
}

QProcessEnvironment waylandClientEnvironment(const QString &runtimePath, const QString &socket)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimePath);
    env.insert(QStringLiteral("WAYLAND_DISPLAY"), socket);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
    // The program looks for its settings file under this folder, so it uses the tests' store and
    // leaves the user's own alone.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), TestStore::folder());
    // In a sanitizer build, whole stacks, so that the leak check can tell
    // what Qt's Wayland support keeps till the end from the program's own.
    env.insert(QStringLiteral("ASAN_OPTIONS"),
               env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":fast_unwind_on_malloc=0"));
    return env;
}

void startWaylandClient(QProcess &program, QProcessEnvironment environment, const QStringList &arguments,
                        const QStringList &extra)
{
    // Splits at the first "=" only: "A=b=c" sets A to "b=c". Applied last, an entry overrides the
    // same name in the given environment.
    for (const QString &entry : extra)
        environment.insert(entry.section(QLatin1Char('='), 0, 0), entry.section(QLatin1Char('='), 1));
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::SeparateChannels);
    endWithTheTest(program);
    program.start(QStringLiteral(VRILLANE_BINARY), arguments);
}

QProcessEnvironment CompositorSession::clientEnvironment() const
{
    return waylandClientEnvironment(m_runtime.path(), m_socket);
}

bool CompositorSession::startProgram(const QStringList &arguments, const QStringList &environment)
{
    startWaylandClient(m_program, clientEnvironment(), arguments, environment);
    return m_program.waitForStarted(10000);
}

std::optional<int> CompositorSession::waitForExit(int milliseconds)
{
    // The state is checked first because waitForFinished() also returns false for a process that
    // has already ended. Nothing means still running, -1 means it crashed.
    if (m_program.state() != QProcess::NotRunning && !m_program.waitForFinished(milliseconds))
        return std::nullopt;
    return m_program.exitStatus() == QProcess::NormalExit ? m_program.exitCode() : -1;
}

int CompositorSession::runClient(const QString &program, const QStringList &arguments, QByteArray *output,
                                 int milliseconds) const
{
    QProcess client;
    client.setProcessEnvironment(clientEnvironment());
    endWithTheTest(client);
    client.start(program, arguments);
    // False on a timeout and also when the tool could not be started. Both give -1, as a crash
    // does, and here output stays untouched.
    if (!client.waitForFinished(milliseconds)) {
        client.kill();
        client.waitForFinished(5000);
        return -1;
    }
    if (output)
        *output = client.readAllStandardOutput();
    return client.exitStatus() == QProcess::NormalExit ? client.exitCode() : -1;
}

bool CompositorSession::swaymsg(const QStringList &arguments, QByteArray *reply) const
{
    // Empty on weston, so there each call fails at once.
    if (m_ipcSocket.isEmpty())
        return false;
    return runClient(QStringLiteral("swaymsg"), QStringList { QStringLiteral("-s"), m_ipcSocket } + arguments, reply)
            == 0;
}

QList<QPair<QString, QSize>> CompositorSession::outputs() const
{
    QByteArray reply;
    QList<QPair<QString, QSize>> result;
    // A failed query gives an empty list. An output without a current mode is listed with size 0
    // by 0, as missing JSON numbers read as 0.
    if (!swaymsg({ QStringLiteral("-r"), QStringLiteral("-t"), QStringLiteral("get_outputs") }, &reply))
        return result;
    for (const QJsonValue &value : QJsonDocument::fromJson(reply).array()) {
        const QJsonObject output = value.toObject();
        const QJsonObject mode = output.value(QStringLiteral("current_mode")).toObject();
        result.append({ output.value(QStringLiteral("name")).toString(),
                        QSize(mode.value(QStringLiteral("width")).toInt(),
                              mode.value(QStringLiteral("height")).toInt()) });
    }
    return result;
}

QImage CompositorSession::screenshot(const QString &output) const
{
    if (m_kind == Kind::Weston) {
        // The whole screen, its one output.
        QTemporaryDir folder;
        QProcess shooter;
        shooter.setProcessEnvironment(clientEnvironment());
        shooter.setWorkingDirectory(folder.path());
        shooter.start(QStringLiteral("weston-screenshooter"), {});
        if (!shooter.waitForFinished(10000))
            return QImage();
        // The tool picks the file's name, so the shot is found by its ending in a folder made for
        // this one run.
        const QStringList shots = QDir(folder.path()).entryList({ QStringLiteral("*.png") });
        return shots.isEmpty() ? QImage()
                               : QImage(folder.filePath(shots.first())).convertToFormat(QImage::Format_RGB32);
    }
    const QString file = m_runtime.filePath(QStringLiteral("shot-%1.png").arg(output));
    // Removes an earlier shot of the same output, so the picture read below can only come from
    // this run.
    QFile::remove(file);
    if (runClient(QStringLiteral("grim"), { QStringLiteral("-o"), output, file }) != 0)
        return QImage();
    return QImage(file).convertToFormat(QImage::Format_RGB32);
}

bool CompositorSession::type(const QString &text) const
{
    // wtype makes a new virtual keyboard at each run. Typed at once, the key
    // would be down already when the focused client first has the keyboard,
    // which would then see it only released: the keyboard is there a while
    // first, as one plugged in before a key is pressed.
    return runClient(QStringLiteral("wtype"), { QStringLiteral("-s"), QStringLiteral("500"), text }) == 0;
}
