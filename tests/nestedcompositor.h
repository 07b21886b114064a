#ifndef VRILLANE_NESTEDCOMPOSITOR_H
#define VRILLANE_NESTEDCOMPOSITOR_H

#include <QImage>
#include <QList>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>

class ScreenSession;

// GNOME's compositor (mutter) or KDE's (kwin_wayland) as a Wayland session
// of the test's own, nested in an X server of the test's own: each of its
// outputs is drawn in a window on that server, where the test takes its
// pictures and gives it keys and pointer moves as a user's devices would.
// It has a D-Bus session of its own and keeps its configuration in a
// temporary folder. kwin_wayland carries a file capability that a container
// may refuse to execute: a copy without it runs instead.
class NestedCompositor
{
public:
    enum class Kind { Mutter, KWin };

    // outputs of size each, side by side. isRunning() false where the
    // compositor is not installed or does not start; failure() says why.
    NestedCompositor(Kind kind, const ScreenSession &server, int outputs, const QSize &size);
    ~NestedCompositor();
    NestedCompositor(const NestedCompositor &) = delete;
    NestedCompositor &operator=(const NestedCompositor &) = delete;

    bool isRunning() const { return m_running; }
    QString failure() const { return m_failure; }
    int outputCount() const { return m_outputs; }
    QSize outputSize() const { return m_size; }

    // What a client of this compositor runs with: its socket and runtime
    // folder, the tests' store, Qt's Wayland platform, no X display.
    QProcessEnvironment clientEnvironment() const;
    // environment holds extra NAME=value entries; the program's standard
    // error goes to errorFile where one is named.
    bool startProgram(const QStringList &arguments, const QStringList &environment = {},
                      const QString &errorFile = {});
    QProcess &program() { return m_program; }
    std::optional<int> waitForExit(int milliseconds);

    // The output's picture, as the compositor drew it.
    QImage screenshot(int output) const;
    // Input on the output, at a point in its pixels.
    void movePointer(int output, const QPoint &at) const;
    // From where it is, by so many pixels. (Nested mutter takes the
    // pointer's moves by as a mouse makes them, not its jumps to a place.)
    void nudgePointer(const QPoint &by) const;
    void click(int output, const QPoint &at) const;
    void key(int output, const QString &keys) const;

private:
    bool startBus();
    bool start(Kind kind);
    // The X window showing the output, and where in it the output is.
    unsigned long windowOf(int output) const;
    QPoint originOf(int output) const;
    void xdotool(const QStringList &arguments) const;

    const ScreenSession &m_server;
    int m_outputs;
    QSize m_size;
    QTemporaryDir m_runtime;
    QString m_socket;
    QString m_busAddress;
    QProcess m_bus;
    QProcess m_compositor;
    QProcess m_program;
    QList<unsigned long> m_windows;
    bool m_running = false;
    QString m_failure;
};

#endif
