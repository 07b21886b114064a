/*
 * Runs a compositor inside an X server and drives it from outside, through its windows there. The
 * constructor starts a D-Bus daemon, then the compositor with that bus's address, and waits until
 * the expected windows are up and side by side. After that startProgram() runs a client,
 * screenshot() cuts an output's picture from its window, and the input methods call xdotool on the
 * X display. windowOf() and originOf() hide whether the outputs share one window or have one each.
 */
#include "tests/nestedcompositor.h"

#include "tests/compositorsession.h"
#include "tests/testsupport.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QStandardPaths>

#include <algorithm>
#include <csignal>

#include <sys/prctl.h>

namespace {

// Has the kernel kill the child when the thread that started it ends, so nothing is left over
// after a crash of the test. The modifier runs in the child between fork and exec, so it must be
// set before start() and keep to calls allowed there.
void endWithTheTest(QProcess &process)
{
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
}

// Asks politely first, then kills after 5 seconds. The last wait collects the killed process and
// returns at once if it has already finished.
void stop(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000))
        process.kill();
    process.waitForFinished(5000);
}

} // namespace

NestedCompositor::NestedCompositor(Kind kind, const ScreenSession &server, int outputs, const QSize &size)
    : m_server(server)
    , m_outputs(outputs)
    , m_size(size)
{
    if (!m_runtime.isValid() || !server.isRunning()) {
        m_failure = QStringLiteral("no X server");
        return;
    }
    // A runtime folder has to belong to its user alone, with no access for others, as
    // XDG_RUNTIME_DIR requires.
    QFile::setPermissions(m_runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The order matters: start() passes on the address that startBus() reads, and is skipped when
    // there is no bus.
    m_running = startBus() && start(kind);
}

NestedCompositor::~NestedCompositor()
{
    // Clients go before what they depend on: the program, then the compositor, then the bus.
    stop(m_program);
    stop(m_compositor);
    stop(m_bus);
}

bool NestedCompositor::startBus()
{
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty()) {
        m_failure = QStringLiteral("no dbus-daemon");
        return false;
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
    m_bus.setProcessEnvironment(env);
    m_bus.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    endWithTheTest(m_bus);
    // Without forking, the daemon stays this QProcess's child and can be stopped through it; its
    // address comes on standard output, read below.
    m_bus.start(QStringLiteral("dbus-daemon"),
                { QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1") });
    if (!m_bus.waitForStarted(5000))
        return false;
    QByteArray output;
    // The address may arrive in pieces, so they are gathered up to the line's end. A daemon that
    // exits ends the wait early.
    waitUntil([&] {
        m_bus.waitForReadyRead(100);
        output += m_bus.readAllStandardOutput();
        return output.contains('\n') || m_bus.state() == QProcess::NotRunning;
    });
    m_busAddress = QString::fromLocal8Bit(output.left(output.indexOf('\n'))).trimmed();
    if (m_busAddress.isEmpty())
        m_failure = QStringLiteral("the D-Bus session did not start");
    return !m_busAddress.isEmpty();
}

bool NestedCompositor::start(Kind kind)
{
    const QString name = kind == Kind::Mutter ? QStringLiteral("mutter") : QStringLiteral("kwin_wayland");
    QString program = QStandardPaths::findExecutable(name);
    if (program.isEmpty()) {
        m_failure = name + QStringLiteral(" is not installed");
        return false;
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // With these inherited, the compositor or its Qt could turn to the user's own session instead
    // of the test's X server.
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.insert(QStringLiteral("DISPLAY"), m_server.displayName());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_busAddress);
    // Whatever it keeps, it keeps here.
    for (const char *variable : { "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME" }) {
        const QString folder = m_runtime.filePath(QLatin1String(variable));
        QDir().mkpath(folder);
        env.insert(QLatin1String(variable), folder);
    }
    m_socket = QStringLiteral("vrillane-nested");
    QStringList arguments;
    if (kind == Kind::Mutter) {
        // Settings stay in memory, so the user's are neither read nor changed.
        env.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
        // The nested session's monitors, side by side in its one window.
        env.insert(QStringLiteral("MUTTER_DEBUG_NUM_DUMMY_MONITORS"), QString::number(m_outputs));
        env.insert(QStringLiteral("MUTTER_DEBUG_DUMMY_MODE_SPECS"),
                   QStringLiteral("%1x%2").arg(m_size.width()).arg(m_size.height()));
        arguments = { QStringLiteral("--nested"), QStringLiteral("--wayland"), QStringLiteral("--no-x11"),
                      QStringLiteral("--wayland-display"), m_socket };
    } else {
        const QString copy = m_runtime.filePath(name);
        if (!QFile::copy(program, copy)) {
            m_failure = QStringLiteral("cannot copy ") + program;
            return false;
        }
        program = copy;
        // Its own painter: no OpenGL on an X server without it.
        env.insert(QStringLiteral("KWIN_COMPOSE"), QStringLiteral("Q"));
        arguments = { QStringLiteral("--x11-display"),
                      m_server.displayName(),
                      QStringLiteral("--socket"),
                      m_socket,
                      QStringLiteral("--width"),
                      QString::number(m_size.width()),
                      QStringLiteral("--height"),
                      QString::number(m_size.height()),
                      QStringLiteral("--output-count"),
                      QString::number(m_outputs),
                      QStringLiteral("--no-lockscreen") };
    }
    // Taken before the start, so that windows already on the server can be told from the
    // compositor's.
    const QSet<unsigned long> before = m_server.mappedTopLevels();
    m_compositor.setProcessEnvironment(env);
    m_compositor.setStandardOutputFile(QProcess::nullDevice());
    m_compositor.setStandardErrorFile(m_runtime.filePath(QStringLiteral("compositor.log")));
    endWithTheTest(m_compositor);
    m_compositor.start(program, arguments);
    if (!m_compositor.waitForStarted(10000)) {
        m_failure = name + QStringLiteral(" did not start");
        return false;
    }
    // mutter draws every output in one window, kwin each in one of its own.
    const int windows = kind == Kind::Mutter ? 1 : m_outputs;
    // Two outputs of 800x600 make one window of 1600x600 in mutter, but two of 800x600 in kwin.
    const QSize windowSize = kind == Kind::Mutter ? QSize(m_size.width() * m_outputs, m_size.height()) : m_size;
    // The list is built afresh at each try, as windows may come, go or change size during startup;
    // those of another size are passed over. The socket must exist too, or a client could be
    // started before it can connect.
    const bool up = waitUntil([&] {
        m_windows.clear();
        for (unsigned long window : m_server.mappedTopLevels() - before) {
            if (m_server.grab(window).size() == windowSize)
                m_windows.append(window);
        }
        return QFile::exists(m_runtime.filePath(m_socket)) && m_windows.size() == windows;
    }, 30000);
    if (!up) {
        m_failure = name + QStringLiteral(" did not show its outputs: ")
                + QString::fromLocal8Bit(fileBytes(m_runtime.filePath(QStringLiteral("compositor.log"))).right(2000));
        return false;
    }
    // The set has no order of its own; sorting by window id gives one, and the place in the list
    // is the output's number from here on.
    std::sort(m_windows.begin(), m_windows.end());
    // Each window where a user would see it, side by side.
    for (int i = 0; i < m_windows.size(); ++i)
        m_server.move(m_windows[i], QPoint(i * m_size.width(), 0));
    // The moves are requests that the server may carry out later, so this waits until the
    // positions read back match.
    return waitUntil([&] {
        for (int i = 0; i < m_windows.size(); ++i) {
            if (m_server.position(m_windows[i]) != QPoint(i * m_size.width(), 0))
                return false;
        }
        return true;
    });
}

QProcessEnvironment NestedCompositor::clientEnvironment() const
{
    return waylandClientEnvironment(m_runtime.path(), m_socket);
}

bool NestedCompositor::startProgram(const QStringList &arguments, const QStringList &environment,
                                    const QString &errorFile)
{
    if (!errorFile.isEmpty())
        m_program.setStandardErrorFile(errorFile);
    startWaylandClient(m_program, clientEnvironment(), arguments, environment);
    return m_program.waitForStarted(10000);
}

// No value means still running after the wait; -1 stands for a crash, other values are the
// program's exit code. The state is checked first because waitForFinished() also returns false for
// a process that has already ended.
std::optional<int> NestedCompositor::waitForExit(int milliseconds)
{
    if (m_program.state() != QProcess::NotRunning && !m_program.waitForFinished(milliseconds))
        return std::nullopt;
    return m_program.exitStatus() == QProcess::NormalExit ? m_program.exitCode() : -1;
}

unsigned long NestedCompositor::windowOf(int output) const
{
    return m_windows.size() == 1 ? m_windows.front() : m_windows.value(output);
}

// In a shared window, output 1 of width 800 starts at (800, 0); in a window of its own an output
// starts at (0, 0).
QPoint NestedCompositor::originOf(int output) const
{
    return m_windows.size() == 1 ? QPoint(output * m_size.width(), 0) : QPoint();
}

QImage NestedCompositor::screenshot(int output) const
{
    const QImage shot = m_server.grab(windowOf(output));
    if (shot.isNull())
        return shot;
    // Cuts the output out of a window that may show several, and gives a fixed pixel format so
    // that pictures can be compared. A failed grab is returned above as a null image.
    return shot.copy(QRect(originOf(output), m_size)).convertToFormat(QImage::Format_RGB32);
}

// Blocks until xdotool has finished, for at most 10 seconds, so inputs sent one after another keep
// their order.
void NestedCompositor::xdotool(const QStringList &arguments) const
{
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_server.displayName());
    tool.setProcessEnvironment(env);
    tool.start(QStringLiteral("xdotool"), arguments);
    tool.waitForFinished(10000);
}

void NestedCompositor::movePointer(int output, const QPoint &at) const
{
    // Through XTEST, as a mouse moves it: on the screen, not warped.
    const QPoint on = m_server.position(windowOf(output)) + originOf(output) + at;
    // For (10, 20) on output 1 of width 800 both kinds give (810, 20): mutter by the origin in its
    // window, kwin by the window's place.
    xdotool({ QStringLiteral("mousemove"), QString::number(on.x()), QString::number(on.y()) });
}

void NestedCompositor::nudgePointer(const QPoint &by) const
{
    // After -- a negative distance such as -5 is not taken for an option.
    xdotool({ QStringLiteral("mousemove_relative"), QStringLiteral("--"), QString::number(by.x()),
              QString::number(by.y()) });
}

void NestedCompositor::click(int output, const QPoint &at) const
{
    // Relative to the window, unlike in movePointer(), so the window's position is left out. Move
    // and click are one xdotool run.
    const QPoint in = originOf(output) + at;
    xdotool({ QStringLiteral("mousemove"), QStringLiteral("--window"), QString::number(windowOf(output)),
              QString::number(in.x()), QString::number(in.y()), QStringLiteral("click"), QStringLiteral("1") });
}

void NestedCompositor::key(int output, const QString &keys) const
{
    // Focus comes first, since the keys go to whichever window has it.
    xdotool({ QStringLiteral("windowfocus"), QString::number(windowOf(output)), QStringLiteral("key"), keys });
}
