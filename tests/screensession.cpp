// The screen sessions of tests/testsupport.h: an X server of the test's own
// and the real program on it (Linux only).
#include "tests/testsupport.h"

#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QThread>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>

#include <csignal>

#include <sys/prctl.h>
#include <unistd.h>

namespace {

// One video card of the dummy driver, its memory enough for 5760 x 1080.
constexpr char DummyConfiguration[] = R"(Section "Device"
    Identifier "dummy"
    Driver "dummy"
    VideoRam 256000
EndSection
Section "Monitor"
    Identifier "monitor"
    HorizSync 5.0 - 1000.0
    VertRefresh 5.0 - 200.0
EndSection
Section "Screen"
    Identifier "screen"
    Device "dummy"
    Monitor "monitor"
    DefaultDepth 24
    SubSection "Display"
        Depth 24
        Virtual 5760 1080
    EndSubSection
EndSection
)";

} // namespace

// Brings up, in order, the pipe, the server, the display number, the connection and the window
// manager, each needing the one before it. A step that fails returns early; where m_failure is
// set, it holds the reason.
ScreenSession::ScreenSession(WindowManager windowManager, const QStringList &serverArguments, Server server)
{
    // The server picks a free display number and writes it to the given descriptor.
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return;
    QString configuration;
    if (server == Server::DummyXorg) {
        // The process id keeps test programs running side by side apart, and the counter does the
        // same for sessions within one program: the second session of process 41 writes
        // vrillane-test-41-2.conf.
        static int made = 0;
        const QString name = QStringLiteral("vrillane-test-%1-%2.conf").arg(::getpid()).arg(++made);
        configuration = QStringLiteral("/etc/X11/") + name;
        QFile file(configuration);
        // The checks run from the program to its driver to the file, so nothing is written unless
        // both are installed. The flush belongs to the test because a buffered write may only fail
        // once the bytes go out.
        if (QStandardPaths::findExecutable(QStringLiteral("Xorg")).isEmpty()) {
            m_failure = QStringLiteral("Xorg is not installed (xserver-xorg-core)");
        } else if (!QFile::exists(QStringLiteral("/usr/lib/xorg/modules/drivers/dummy_drv.so"))) {
            m_failure = QStringLiteral("the dummy driver is not installed (xserver-xorg-video-dummy)");
        } else if (!file.open(QIODevice::WriteOnly) || file.write(DummyConfiguration) < 0 || !file.flush()) {
            m_failure = QStringLiteral("%1 can't be written: %2").arg(configuration, file.errorString());
        }
        file.close();
        // Leaves before any server starts, so both pipe ends are closed here and a half-written
        // configuration is removed.
        if (!m_failure.isEmpty()) {
            QFile::remove(configuration);
            ::close(pipeFds[0]);
            ::close(pipeFds[1]);
            return;
        }
        // The server gets the bare file name and finds it in its own configuration folder,
        // /etc/X11. With -noreset it keeps its state when its last client disconnects.
        m_server.setProgram(QStringLiteral("Xorg"));
        m_server.setArguments(QStringList{ QStringLiteral("-displayfd"), QString::number(pipeFds[1]),
                                           QStringLiteral("-config"), name, QStringLiteral("-noreset"),
                                           QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                                           QStringLiteral("-logfile"), QStringLiteral("/dev/null") }
                              + serverArguments);
        // Its banner and notes are no test's business.
        m_server.setStandardErrorFile(QProcess::nullDevice());
    } else {
        m_server.setProgram(QStringLiteral("Xvfb"));
        m_server.setArguments(QStringList{ QStringLiteral("-displayfd"), QString::number(pipeFds[1]),
                                           QStringLiteral("-screen"), QStringLiteral("0"),
                                           QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                                           QStringLiteral("tcp") }
                              + serverArguments);
        // Xvfb's complaints reach the test's own stderr, while its standard output stays with the
        // QProcess.
        m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    }
    // Runs in the child between fork and exec. The read end belongs to the parent alone; the write
    // end stays open under the number given to -displayfd.
    m_server.setChildProcessModifier([fd = pipeFds[0]] {
        ::close(fd);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL); // never outlive a test killed on a timeout
    });
    // The write end can be closed right after the start because the child has its own copy by
    // then. While the parent held one too, the read below would never see the end of the pipe and
    // would hang if the server died without writing.
    m_server.start();
    ::close(pipeFds[1]);
    if (!m_server.waitForStarted(5000)) {
        ::close(pipeFds[0]);
        if (!configuration.isEmpty())
            QFile::remove(configuration);
        m_failure = m_server.program() + QStringLiteral(" did not start: ") + m_server.errorString();
        return;
    }
    // Reads byte by byte up to the newline and blocks until the server is ready to name its
    // display: "99" and a newline become ":99" below. If the server ends first, the pipe closes
    // and number stays empty.
    QByteArray number;
    char c;
    while (::read(pipeFds[0], &c, 1) == 1 && c != '\n')
        number.append(c);
    ::close(pipeFds[0]);
    // Read by now, or never.
    if (!configuration.isEmpty())
        QFile::remove(configuration);
    if (number.isEmpty()) {
        m_failure = m_server.program() + QStringLiteral(" ended without a display");
        return;
    }
    m_displayName = QLatin1Char(':') + QString::fromLatin1(number);
    m_display = XOpenDisplay(m_displayName.toLocal8Bit().constData());
    // A request on a window that has just gone away is not a reason to abort.
    XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });
    // Without its window manager the session gives up the connection. The null m_display then
    // makes findWindow, screenSize, mappedTopLevels, rootWindow and coverScreen return their empty
    // results.
    if (windowManager == WindowManager::Openbox && !startWindowManager()) {
        XCloseDisplay(m_display);
        m_display = nullptr;
    }
}

// Starts openbox on this session's display and returns true only once it is ready to manage
// windows, not merely running. It needs m_display to be open, since readiness is read from the
// root window.
bool ScreenSession::startWindowManager()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_displayName);
    m_windowManager.setProcessEnvironment(env);
    m_windowManager.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_windowManager.setStandardOutputFile(QProcess::nullDevice());
    // Like the server, the window manager is killed by the kernel when the thread that started it
    // ends, even if the destructor never runs.
    m_windowManager.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    m_windowManager.start(QStringLiteral("openbox"), { QStringLiteral("--sm-disable") });
    if (!m_windowManager.waitForStarted(5000))
        return false;
    // Up once it names itself on the root window.
    const Atom check = XInternAtom(m_display, "_NET_SUPPORTING_WM_CHECK", False);
    // Asks again until the property exists. A missing property is still a Success to Xlib, with
    // type None and no items, so the count decides; one item is enough to tell.
    return waitUntil([&] {
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char *data = nullptr;
        const bool found = XGetWindowProperty(m_display, DefaultRootWindow(m_display), check, 0, 1, False,
                                              AnyPropertyType, &type, &format, &count, &after, &data)
                        == Success
                && count > 0;
        // Xlib can hand out a buffer even for a property with no items, so it is freed whatever
        // the answer.
        if (data)
            XFree(data);
        return found;
    });
}

// Ends the clients before the server they draw on: program, window manager, this connection, then
// the server. Each process is waited for, so none is still running when its QProcess is destroyed.
ScreenSession::~ScreenSession()
{
    if (m_program.state() != QProcess::NotRunning) {
        m_program.kill();
        m_program.waitForFinished(5000);
    }
    if (m_windowManager.state() != QProcess::NotRunning) {
        m_windowManager.kill();
        m_windowManager.waitForFinished(5000);
    }
    if (m_display)
        XCloseDisplay(m_display);
    if (m_server.state() != QProcess::NotRunning) {
        // The server is asked to end before it is killed, so that it can remove its lock file and
        // socket; a killed one leaves them behind, and its display number looks taken.
        m_server.terminate();
        if (!m_server.waitForFinished(5000))
            m_server.kill();
        m_server.waitForFinished(5000);
    }
}

// Sets the environment for both ways of starting the program. The order matters: the inherited
// platform goes first, then the test's entries are added, and the display and settings folder come
// last, so no entry can lead the program to another screen or to the user's settings.
void ScreenSession::prepareProgram(const QStringList &environment)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The tests' own offscreen platform is not the program's; a test may
    // still give one.
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    // Splits at the first equals sign only, so "A=b=c" sets A to "b=c".
    for (const QString &entry : environment)
        env.insert(entry.section(QLatin1Char('='), 0, 0), entry.section(QLatin1Char('='), 1));
    env.insert(QStringLiteral("DISPLAY"), m_displayName);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), TestStore::folder());
    m_program.setProcessEnvironment(env);
    m_program.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
}

// The program's output goes straight to the test's own. True means that the process runs, not that
// it has a window yet; findWindow waits for that.
bool ScreenSession::startProgram(const QStringList &environment, const QString &binary)
{
    prepareProgram(environment);
    m_program.setProcessChannelMode(QProcess::ForwardedChannels);
    m_program.start(binary, {});
    return m_program.waitForStarted(10000);
}

// Keeps standard output and standard error apart in m_program instead of forwarding them, so that
// they can be read there.
bool ScreenSession::startProgramWith(const QStringList &arguments, const QStringList &environment)
{
    prepareProgram(environment);
    m_program.setProcessChannelMode(QProcess::SeparateChannels);
    m_program.start(QStringLiteral(VRILLANE_BINARY), arguments);
    return m_program.waitForStarted(10000);
}

// Gives no value when the wait saw no end, -1 when the program crashed or was killed, and
// otherwise its exit code. A caller that expects 0 thus fails on a hang and on a crash alike.
std::optional<int> ScreenSession::waitForExit(int milliseconds)
{
    if (!m_program.waitForFinished(milliseconds))
        return std::nullopt;
    return m_program.exitStatus() == QProcess::NormalExit ? m_program.exitCode() : -1;
}

// The counterpart of waitForExit: a program ended by SIGKILL gives 9, and one that exits by itself
// gives 0 whatever its exit code.
std::optional<int> ScreenSession::waitForEndingSignal(int milliseconds)
{
    if (!m_program.waitForFinished(milliseconds))
        return std::nullopt;
    // A crashed program's exit code is the signal that ended it.
    return m_program.exitStatus() == QProcess::CrashExit ? m_program.exitCode() : 0;
}

namespace {

// Searches depth first, a window before its children, and returns the first whose name equals
// title byte for byte, or 0. A window that vanishes during the search makes its Xlib call fail,
// and the search goes on with its siblings.
unsigned long searchTree(Display *display, Window window, const QByteArray &title)
{
    char *name = nullptr;
    if (XFetchName(display, window, &name) && name) {
        const bool match = title == name;
        XFree(name);
        if (match)
            return window;
    }
    Window root;
    Window parent;
    Window *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count))
        return 0;
    unsigned long found = 0;
    for (unsigned int i = 0; i < count && !found; ++i)
        found = searchTree(display, children[i], title);
    if (children)
        XFree(children);
    return found;
}

// Where a window manager runs, the windows it manages, which it lists on the
// root window: far fewer to look through than the whole tree of its frames.
unsigned long searchClients(Display *display, const QByteArray &title)
{
    const Window root = DefaultRootWindow(display);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char *data = nullptr;
    // Falls back to the whole tree when the list is absent, as it is without a window manager. A
    // list that exists but is empty does not: the result is then 0. The length limit counts 32-bit
    // items, so up to 4096 windows are read.
    if (XGetWindowProperty(display, root, XInternAtom(display, "_NET_CLIENT_LIST", False), 0, 4096, False, XA_WINDOW,
                           &type, &format, &count, &after, &data)
                != Success
        || type != XA_WINDOW || format != 32) {
        if (data)
            XFree(data);
        return searchTree(display, root, title);
    }
    // Xlib returns items of format 32 as an array of long, which takes 8 bytes each on 64-bit
    // Linux, so reading them as 32-bit integers would give wrong windows.
    const auto *clients = reinterpret_cast<const unsigned long *>(data);
    unsigned long found = 0;
    for (unsigned long i = 0; i < count && !found; ++i) {
        char *name = nullptr;
        if (XFetchName(display, clients[i], &name) && name) {
            if (title == name)
                found = clients[i];
            XFree(name);
        }
    }
    XFree(data);
    return found;
}

} // namespace

// Looks at least once, even with 0 milliseconds, then every 50 ms until the time is up. A window
// with the right title that is not viewable yet is waited for just like a missing one. Returns 0
// when none turns up.
unsigned long ScreenSession::findWindow(const QString &title, int milliseconds) const
{
    if (!m_display)
        return 0;
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        const unsigned long window = searchClients(m_display, title.toUtf8());
        if (window && isViewable(window))
            return window;
        if (timer.elapsed() >= milliseconds)
            return 0;
        QThread::msleep(50);
    }
}

// Viewable asks more than mapped: every ancestor must be mapped too, so a window inside an
// unmapped frame does not count. A window that has gone gives false.
bool ScreenSession::isViewable(unsigned long window) const
{
    XWindowAttributes attributes;
    return XGetWindowAttributes(m_display, window, &attributes) && attributes.map_state == IsViewable;
}

// The window's own attributes give its place within its parent, which is the frame once a window
// manager has wrapped it. Translating its origin to the root gives the place on the screen in
// either case.
QPoint ScreenSession::position(unsigned long window) const
{
    Window child;
    int x = 0;
    int y = 0;
    XTranslateCoordinates(m_display, window, DefaultRootWindow(m_display), 0, 0, &x, &y, &child);
    return QPoint(x, y);
}

QRect ScreenSession::outerRect(unsigned long window) const
{
    // The ancestor that is a child of the root: the frame, or the window
    // itself where nothing framed it.
    Window current = window;
    for (;;) {
        Window root;
        Window parent;
        Window *children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(m_display, current, &root, &parent, &children, &count))
            return QRect();
        if (children)
            XFree(children);
        // A parent of 0 means that current is the root itself, which has nothing above it.
        if (parent == root || parent == 0)
            break;
        current = parent;
    }
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(m_display, current, &attributes))
        return QRect();
    // X leaves the border out of the width and height but puts x and y at its outer corner, so
    // both sides are added: a width of 100 with a border of 2 covers 104 pixels. As current is a
    // child of the root, x and y are screen coordinates.
    const int border = attributes.border_width;
    return QRect(attributes.x, attributes.y, attributes.width + 2 * border, attributes.height + 2 * border);
}

// Xlib keeps these numbers with the connection, so the call does not ask the server.
QSize ScreenSession::screenSize() const
{
    if (!m_display)
        return QSize();
    return QSize(DisplayWidth(m_display, DefaultScreen(m_display)), DisplayHeight(m_display, DefaultScreen(m_display)));
}

// Reads the window's pixels from the server and turns them into RGB32 whatever the screen's depth.
// The image is null when the window has gone or the server refuses the read, as it does for a
// window that is not viewable or reaches past the screen's edge.
QImage ScreenSession::grab(unsigned long window) const
{
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(m_display, window, &attributes))
        return QImage();
    XImage *shot = XGetImage(m_display, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
    if (!shot)
        return QImage();
    // Each channel as 8 bits, its own bits on top: on a 16-bit screen red
    // 0xff reads back as 0xf8.
    struct Channel
    {
        int shift = 0;
        int bits = 0;
    };
    // Finds where a channel's bits begin and how many there are: the mask 0xf800 gives shift 11
    // and bits 5. A mask of 0 would keep the first loop running for ever, so both loops test it
    // and leave bits at 0.
    const auto channel = [](unsigned long mask) {
        Channel c;
        while (mask && !((mask >> c.shift) & 1ul))
            ++c.shift;
        while (mask && ((mask >> (c.shift + c.bits)) & 1ul))
            ++c.bits;
        return c;
    };
    const Channel channels[] = { channel(attributes.visual->red_mask), channel(attributes.visual->green_mask),
                                 channel(attributes.visual->blue_mask) };
    // A visual without all three masks does not split its pixels into channels; the lowest 24 bits
    // are then taken as they are.
    const bool trueColour = channels[0].bits && channels[1].bits && channels[2].bits;
    QImage image(attributes.width, attributes.height, QImage::Format_RGB32);
    for (int y = 0; y < attributes.height; ++y) {
        for (int x = 0; x < attributes.width; ++x) {
            const unsigned long pixel = XGetPixel(shot, x, y);
            QRgb rgb = 0xff000000u | (pixel & 0xffffffu);
            if (trueColour) {
                rgb = 0xff000000u;
                for (int i = 0; i < 3; ++i) {
                    // With 5 bits at shift 11, the pixel 0xf800 gives 31, which moves up by 3 to
                    // 0xf8. A channel of 10 bits loses its lowest 2 instead, so 1023 becomes 255.
                    const unsigned long field = (pixel >> channels[i].shift) & ((1ul << channels[i].bits) - 1);
                    const unsigned long eight
                            = channels[i].bits >= 8 ? field >> (channels[i].bits - 8) : field << (8 - channels[i].bits);
                    // Red, green and blue go to shifts 16, 8 and 0, the order of RGB32.
                    rgb |= QRgb(eight & 0xff) << (16 - 8 * i);
                }
            }
            image.setPixel(x, y, rgb);
        }
    }
    XDestroyImage(shot);
    return image;
}

// Cuts the window's area out of a picture of the whole screen, so whatever lies over the window is
// in it. A part beyond the screen's edge comes back as zero pixels, where grab would give no
// image.
QImage ScreenSession::grabScreen(unsigned long window) const
{
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(m_display, window, &attributes))
        return QImage();
    const QImage screen = grab(DefaultRootWindow(m_display));
    return screen.copy(QRect(position(window), QSize(attributes.width, attributes.height)));
}

// Makes a plain window without a border and returns once it can be seen, or once the wait gives
// up. Only the lowest 24 bits of background are used, so 0xff112233 paints 0x112233. The caller
// ends the window with destroyWindow.
unsigned long ScreenSession::createWindow(const QRect &geometry, unsigned long background) const
{
    const Window window = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), geometry.x(), geometry.y(),
                                              unsigned(geometry.width()), unsigned(geometry.height()), 0, 0,
                                              background & 0xffffffu);
    // Placed where asked, whatever window manager runs.
    XSetWindowAttributes attributes {};
    attributes.override_redirect = True;
    // Must come before the mapping: a window manager takes charge of a window when it is mapped,
    // and leaves it alone only if the flag is already set.
    XChangeWindowAttributes(m_display, window, CWOverrideRedirect, &attributes);
    XMapRaised(m_display, window);
    XSync(m_display, False);
    waitUntil([&] { return isViewable(window); });
    return window;
}

// The sync returns once the server has handled the request. For a managed window the server passes
// it to the window manager, so the new size may come later.
void ScreenSession::resizeWindow(unsigned long window, const QSize &size) const
{
    XResizeWindow(m_display, window, unsigned(size.width()), unsigned(size.height()));
    XSync(m_display, False);
}

// Showing a window again also puts it on top of its siblings.
void ScreenSession::mapWindow(unsigned long window, bool mapped) const
{
    if (mapped)
        XMapRaised(m_display, window);
    else
        XUnmapWindow(m_display, window);
    XSync(m_display, False);
}

void ScreenSession::destroyWindow(unsigned long window) const
{
    XDestroyWindow(m_display, window);
    XSync(m_display, False);
}

namespace {
// Stands outside the class because Xlib's error handler is a plain function that carries no data
// of its own.
bool accessRefused = false;
} // namespace

// X lets only one client at a time select button presses on a window and answers a second with
// BadAccess. The method tries the selection and returns false if another client holds it. Other
// errors do not count, so a window that has gone gives true.
bool ScreenSession::canTakeButtons(unsigned long window) const
{
    // Errors arrive later than the requests that cause them; this lets those of earlier requests
    // reach the old handler before the flag is cleared.
    XSync(m_display, False);
    accessRefused = false;
    const auto previous = XSetErrorHandler([](Display *, XErrorEvent *error) {
        accessRefused = accessRefused || error->error_code == BadAccess;
        return 0;
    });
    XSelectInput(m_display, window, ButtonPressMask);
    XSync(m_display, False);
    // Gives the selection back, or this connection would keep the program from taking the buttons
    // itself. The sync after it brings in any late error before the old handler returns.
    XSelectInput(m_display, window, NoEventMask);
    XSync(m_display, False);
    XSetErrorHandler(previous);
    return !accessRefused;
}

// Lists the children of the root that are mapped. For windows under a window manager these are its
// frames, not the windows that findWindow returns. One that goes away during the loop is left out.
QSet<unsigned long> ScreenSession::mappedTopLevels() const
{
    QSet<unsigned long> mapped;
    Window root = 0;
    Window parent = 0;
    Window *children = nullptr;
    unsigned int count = 0;
    if (!m_display || !XQueryTree(m_display, DefaultRootWindow(m_display), &root, &parent, &children, &count))
        return mapped;
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(m_display, children[i], &attributes) && attributes.map_state != IsUnmapped)
            mapped.insert(children[i]);
    }
    if (children)
        XFree(children);
    return mapped;
}

unsigned long ScreenSession::rootWindow() const
{
    return m_display ? DefaultRootWindow(m_display) : 0;
}

namespace {

// The window's ancestor just below the root: the window manager's frame,
// or the window itself where it has none.
Window topAncestor(Display *display, Window window)
{
    for (;;) {
        Window root = 0;
        Window parent = 0;
        Window *children = nullptr;
        unsigned int count = 0;
        // If the window goes away during the climb, the last one reached is the answer, so the
        // result is never 0 for a real window.
        if (!XQueryTree(display, window, &root, &parent, &children, &count))
            return window;
        if (children)
            XFree(children);
        if (parent == root || parent == 0)
            return window;
        window = parent;
    }
}

} // namespace

// Works for a managed window and a bare one alike, because topAncestor returns the window itself
// when nothing frames it.
QRect ScreenSession::frameGeometry(unsigned long window) const
{
    const Window top = topAncestor(m_display, window);
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(m_display, top, &attributes))
        return QRect();
    const int border = attributes.border_width;
    return QRect(attributes.x, attributes.y, attributes.width + 2 * border, attributes.height + 2 * border);
}

void ScreenSession::move(unsigned long window, const QPoint &topLeft) const
{
    const Window top = topAncestor(m_display, window);
    // No frame means that no window manager stands between, so the server can be asked directly,
    // and the window has moved when the sync returns.
    if (top == window) {
        // On top of everything at its new place.
        XWindowChanges changes {};
        changes.x = topLeft.x();
        changes.y = topLeft.y();
        changes.stack_mode = Above;
        XConfigureWindow(m_display, window, CWX | CWY | CWStackMode, &changes);
        XSync(m_display, False);
        return;
    }
    // A managed window is moved through its window manager, which places
    // the frame, as after a drag.
    xdotool({ QStringLiteral("windowmove"), QString::number(window), QString::number(topLeft.x()),
              QString::number(topLeft.y()) });
}

// Sends the message a window manager sends when its close button is pressed, so the program closes
// in its own way and may still refuse. It does not wait for that; waitForExit does.
void ScreenSession::requestClose(unsigned long window) const
{
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(m_display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(m_display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the event to the client that created the
    // window.
    XSendEvent(m_display, window, False, NoEventMask, &event);
    XFlush(m_display);
}

// True only if xrandr ran, ended within 10 seconds and returned 0; a tool that is not installed
// gives false. The wait comes first because the exit status means nothing before the end.
bool ScreenSession::xrandr(const QStringList &arguments) const
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_displayName);
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(QStringLiteral("xrandr"), arguments);
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit
            && process.exitCode() == 0;
}

// Waits for the tool to end, so that its input has been sent before the test goes on. No result is
// returned: a test sees the effect only in the window.
void ScreenSession::xdotool(const QStringList &arguments) const
{
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_displayName);
    tool.setProcessEnvironment(env);
    tool.start(QStringLiteral("xdotool"), arguments);
    tool.waitForFinished(10000);
}

// The coordinates count from the window's own top left corner, not the screen's. Move and click go
// in one run of the tool, in that order.
void ScreenSession::click(unsigned long window, int x, int y, int button) const
{
    xdotool({ QStringLiteral("mousemove"), QStringLiteral("--window"), QString::number(window), QString::number(x),
              QString::number(y), QStringLiteral("click"), QString::number(button) });
}

// Focus comes first because the key goes to whichever window has it.
void ScreenSession::key(unsigned long window, const QString &keys) const
{
    xdotool({ QStringLiteral("windowfocus"), QString::number(window), QStringLiteral("key"), keys });
}

void ScreenSession::minimise(unsigned long window) const
{
    xdotool({ QStringLiteral("windowminimize"), QString::number(window) });
}

// The request goes through the window manager, so the session needs one running.
void ScreenSession::activate(unsigned long window) const
{
    xdotool({ QStringLiteral("windowactivate"), QString::number(window) });
}

// Hides everything under one white window the size of the screen, and returns it for uncover, or 0
// without a connection.
unsigned long ScreenSession::coverScreen() const
{
    if (!m_display)
        return 0;
    const int screen = DefaultScreen(m_display);
    XSetWindowAttributes attributes {};
    // Left alone by the window manager, and so drawn above every window it
    // manages.
    attributes.override_redirect = True;
    attributes.background_pixel = WhitePixel(m_display, screen);
    const Window cover = XCreateWindow(m_display, DefaultRootWindow(m_display), 0, 0,
                                       unsigned(DisplayWidth(m_display, screen)),
                                       unsigned(DisplayHeight(m_display, screen)), 0, CopyFromParent, InputOutput,
                                       CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
    XMapRaised(m_display, cover);
    XSync(m_display, False);
    return cover;
}

// Accepts the 0 that coverScreen gives without a connection. Destroying the cover makes the server
// send exposes to the windows beneath it.
void ScreenSession::uncover(unsigned long cover) const
{
    if (!m_display || !cover)
        return;
    XDestroyWindow(m_display, cover);
    XSync(m_display, False);
}

// The session starts here, before SetUp has looked for the tools, so a missing openbox has already
// failed to start by then.
ScreenTest::ScreenTest(ScreenSession::WindowManager windowManager, const QStringList &tools,
                       const QStringList &serverArguments)
    : session(windowManager, serverArguments), m_tools(tools)
{
    if (windowManager == ScreenSession::WindowManager::Openbox)
        m_tools.prepend(QStringLiteral("openbox"));
}

// Starts from an empty settings store. The tools are checked before the session, so a test skipped
// for want of openbox names openbox and not the server.
void ScreenTest::SetUp()
{
    TestStore::clear();
    for (const QString &tool : std::as_const(m_tools)) {
        if (QStandardPaths::findExecutable(tool).isEmpty())
            GTEST_SKIP() << "needs " << tool.toStdString();
    }
    if (!session.isRunning())
        GTEST_SKIP() << "Xvfb did not start";
}

void ScreenTest::TearDown()
{
    TestStore::clear();
}

// A failure is recorded but does not stop the test, so the caller must check for 0 before it uses
// the window.
unsigned long ScreenTest::startMainWindow(const QStringList &environment)
{
    if (!session.startProgram(environment)) {
        ADD_FAILURE() << "the program did not start";
        return 0;
    }
    const unsigned long main = session.findWindow(QStringLiteral("Vrillane"));
    if (main == 0)
        ADD_FAILURE() << "the program showed no main window";
    return main;
}

// A program that hangs gives no value and one that crashes gives -1, so both fail the comparison
// with 0.
void ScreenTest::expectClosingEndsTheProgram(unsigned long main)
{
    session.requestClose(main);
    EXPECT_EQ(session.waitForExit(10000), std::optional<int>(0)) << "the program did not end with status 0";
}
