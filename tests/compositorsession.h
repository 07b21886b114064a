#ifndef VRILLANE_COMPOSITORSESSION_H
#define VRILLANE_COMPOSITORSESSION_H

#include <QImage>
#include <QProcess>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>

// What the program started on a compositor gets: its socket and runtime
// folder, Qt's Wayland platform, the tests' settings store.
QProcessEnvironment waylandClientEnvironment(const QString &runtimePath, const QString &socket);
// Starts the program with that environment, plus the extra NAME=value
// entries, ended with the test.
void startWaylandClient(QProcess &program, QProcessEnvironment environment, const QStringList &arguments,
                        const QStringList &extra = {});

// A headless Wayland compositor of the test's own: weston, or sway (which
// refuses to run as root, so it runs as "nobody" when the tests are root),
// both drawing with pixman, and the real program on it with the tests'
// settings store.
class CompositorSession
{
public:
    enum class Kind { Weston, Sway };
    // Skips (isRunning() false) where the compositor is not installed or
    // does not start. The first output is this size.
    explicit CompositorSession(Kind kind, const QSize &firstOutput = QSize(640, 480));
    ~CompositorSession();
    CompositorSession(const CompositorSession &) = delete;
    CompositorSession &operator=(const CompositorSession &) = delete;

    bool isRunning() const { return m_running; }
    QString socketName() const { return m_socket; }
    QString runtimePath() const { return m_runtime.path(); }
    // What a client of this compositor runs with: its socket and runtime
    // folder, the tests' store, Qt's Wayland platform.
    QProcessEnvironment clientEnvironment() const;

    bool startProgram(const QStringList &arguments, const QStringList &environment = {});
    QProcess &program() { return m_program; }
    // The exit status once the program ended, waiting up to milliseconds.
    std::optional<int> waitForExit(int milliseconds);

    // sway only: its IPC and key input.
    bool swaymsg(const QStringList &arguments, QByteArray *reply = nullptr) const;
    // The outputs' names and their sizes in pixels, as sway has them.
    QList<QPair<QString, QSize>> outputs() const;
    bool type(const QString &text) const;
    // The compositor's own picture of the output (weston: of its screen).
    QImage screenshot(const QString &output = {}) const;
    // A tool run as a client of this compositor; its exit status or -1.
    int runClient(const QString &program, const QStringList &arguments, QByteArray *output = nullptr,
                  int milliseconds = 20000) const;

private:
    bool startSway(const QSize &firstOutput);
    bool startWeston(const QSize &firstOutput);

    Kind m_kind;
    QTemporaryDir m_runtime;
    QString m_socket;
    QString m_ipcSocket;
    QProcess m_compositor;
    QProcess m_program;
    bool m_running = false;
};

#endif
