#ifndef VRILLANE_TESTSUPPORT_H
#define VRILLANE_TESTSUPPORT_H

#include <QByteArray>
#include <QImage>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QSet>
#include <QString>
#include <QStringList>

#include "tests/rowname.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>


// A clock for the animation loops that has always just passed the next
// frame's due time, so a loop under test never waits.
std::function<std::chrono::steady_clock::time_point()> instantClock();

// Polls condition until it holds or the deadline passes; true if it held.
bool waitUntil(const std::function<bool()> &condition, int milliseconds = 10000);

// Runs this test program again with environment, on the tests filter
// selects, and expects the run to pass, with passed (the closing line's
// start, e.g. "[  PASSED  ] 16 tests") in its output. For what Qt fixes when
// the application starts: the scale, the logical resolution, the screen.
void expectRunAgainPasses(const QProcessEnvironment &environment, const QString &filter,
                          const QString &passed = QStringLiteral("[  PASSED  ]"));

// The file's whole contents; empty when it can't be read.
QByteArray fileBytes(const QString &path);
// Makes bytes the file's whole contents; a test failure where it can't.
void putFile(const QString &path, const QByteArray &bytes);

// A settings store of the tests' own, in a temporary folder.
namespace TestStore {
// Points the store (and every Qt configuration path) at a temporary folder.
void isolate();
QString folder();
// Removes every stored key.
void clear();
void write(const char *section, const char *key, const QString &text);
std::optional<QString> read(const char *section, const char *key);
} // namespace TestStore

// An X server of the test's own (Xvfb) and the real program running on it.
class ScreenSession
{
public:
    enum class WindowManager { None, Openbox };
    // Xvfb has one monitor whatever RandR is told; Xorg with its dummy
    // driver has outputs DUMMY0 to DUMMY15 to switch on and place with
    // xrandr(), on a screen of up to 5760 x 1080. Xorg wants its
    // configuration under /etc/X11: the session writes a file of its own
    // there and removes it once the server has read it.
    enum class Server { Xvfb, DummyXorg };
    // windowManager Openbox: skips (isRunning() false) where none is installed.
    // serverArguments go to Xvfb as well (such as -extension MIT-SHM, for a
    // display without shared memory).
    explicit ScreenSession(WindowManager windowManager = WindowManager::None, const QStringList &serverArguments = {},
                           Server server = Server::Xvfb);
    ~ScreenSession();

    bool isRunning() const { return m_display != nullptr; }
    QString displayName() const { return m_displayName; }

    // Starts the program (or another build of it) on this display with the
    // test's settings store; environment holds extra NAME=value entries.
    bool startProgram(const QStringList &environment = {}, const QString &binary = QStringLiteral(VRILLANE_BINARY));
    // The same with these arguments, its standard output and error kept
    // for the test (program().readAllStandardError()).
    bool startProgramWith(const QStringList &arguments, const QStringList &environment = {});
    QProcess &program() { return m_program; }
    // Waits for the program to end; nothing if it did not in time.
    std::optional<int> waitForExit(int milliseconds);
    // Waits for the program to end: the signal that ended it, 0 if it
    // exited by itself; nothing if it did not end in time.
    std::optional<int> waitForEndingSignal(int milliseconds);

    // The top-level window with this exact title, waiting up to the timeout
    // (0: one look).
    unsigned long findWindow(const QString &title, int milliseconds = 10000) const;
    bool isViewable(unsigned long window) const;
    // The window's top-left corner on the screen.
    QPoint position(unsigned long window) const;
    // The window with the frame a window manager put round it, on the screen.
    QRect outerRect(unsigned long window) const;
    QSize screenSize() const;
    QImage grab(unsigned long window) const;
    // What the user sees where the window is: the screen's own pixels, with
    // whatever lies on top of the window.
    QImage grabScreen(unsigned long window) const;
    // Plain windows of the test's own, as a screen-saver daemon makes one
    // for its saver: in the background colour (black unless given), mapped
    // and waited for until viewable. No window manager handles them, so they
    // go exactly where they are moved, over every other window.
    unsigned long createWindow(const QRect &geometry, unsigned long background = 0) const;
    void resizeWindow(unsigned long window, const QSize &size) const;
    void mapWindow(unsigned long window, bool mapped) const;
    void destroyWindow(unsigned long window) const;
    unsigned long rootWindow() const;
    // The top-level windows mapped now: the root's children, window
    // managers' frames among them.
    QSet<unsigned long> mappedTopLevels() const;
    // Whether this test's own connection may take the window's mouse
    // buttons: only one client may, and one that took them first keeps them.
    bool canTakeButtons(unsigned long window) const;
    // The window with the frame its window manager gives it, on the screen.
    QRect frameGeometry(unsigned long window) const;
    // Asks the window to close, as a window manager's close box does.
    void requestClose(unsigned long window) const;
    // Moves the window's top-left corner (its frame's, where a window
    // manager gives it one) to the point on the screen, as a user's drag
    // ends there.
    void move(unsigned long window, const QPoint &topLeft) const;
    // Runs xrandr on this display; whether it succeeded.
    bool xrandr(const QStringList &arguments) const;
    // Why the server did not start, where it did not.
    QString failure() const { return m_failure; }

    // Input through the XTEST extension (xdotool).
    void click(unsigned long window, int x, int y, int button) const;
    void key(unsigned long window, const QString &keys) const;
    // Through the window manager, as its buttons and task list do.
    void minimise(unsigned long window) const;
    void activate(unsigned long window) const;
    // A plain window of the test's own over the whole screen, above every
    // other; removed by uncover().
    unsigned long coverScreen() const;
    void uncover(unsigned long cover) const;

private:
    void xdotool(const QStringList &arguments) const;
    void prepareProgram(const QStringList &environment);

    bool startWindowManager();

    QProcess m_server;
    QProcess m_windowManager;
    QProcess m_program;
    QString m_displayName;
    QString m_failure;
    struct _XDisplay *m_display = nullptr;
};

// The fixture of the screen tests: a ScreenSession of the test's own, with
// the window manager the suite asks for, and the test's settings store,
// cleared before and after. Skips where Xvfb does not start or a program
// the suite needs is not installed: tools, such as xdotool for input, and
// openbox for the window manager.
class ScreenTest : public ::testing::Test
{
protected:
    // serverArguments go to Xvfb, as ScreenSession's do.
    explicit ScreenTest(ScreenSession::WindowManager windowManager = ScreenSession::WindowManager::None,
                        const QStringList &tools = {}, const QStringList &serverArguments = {});
    void SetUp() override;
    void TearDown() override;

    // Starts the real program with environment (NAME=value entries) and
    // waits for its main window: the window, or 0 and a failure.
    unsigned long startMainWindow(const QStringList &environment = {});
    // Closes the window as a window manager's close box does, and expects
    // the program to end with status 0.
    void expectClosingEndsTheProgram(unsigned long main);

    ScreenSession session;

private:
    QStringList m_tools;
};

#endif
