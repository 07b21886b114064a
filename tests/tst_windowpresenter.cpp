// Frames put straight into a window: declined where the display can't take
// them, and on a real X server exactly what was sent, in order with Qt's own
// painting.
#include "platform/display/windowpresenter.h"

#include "tests/testsupport.h"

#include <QDir>
#include <QImage>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QPaintEvent>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

namespace {

class PaintCounter : public QWidget
{
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent *) override { ++paints; }
};

// The tests' own platform has no X server: every frame is left to Qt.
TEST(WindowPresenterOffscreen, declinesAndLeavesTheWindowToQt)
{
    PaintCounter window;
    window.resize(120, 90);
    QImage image(100, 80, QImage::Format_RGB32);
    image.fill(Qt::red);
    WindowPresenter presenter;
    EXPECT_FALSE(presenter.present(&window, image, image.rect(), QPoint()));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QCoreApplication::processEvents();
    const int paints = window.paints;
    EXPECT_FALSE(presenter.present(&window, image, QRect(10, 10, 20, 20), QPoint(5, 5)));
    QCoreApplication::processEvents();
    EXPECT_EQ(window.paints, paints);
}

#ifdef VRILLANE_HAVE_XCB_SHM
TEST(WindowPresenterScreen, windowShowsEveryFrameAsSentAmongQtsOwnPaints)
{
    ScreenSession session;
    if (!session.isRunning())
        GTEST_SKIP() << "no Xvfb";
    ASSERT_TRUE(session.startProgram({}, QStringLiteral(VRILLANE_PRESENTERCHECK_BINARY)));
    EXPECT_EQ(session.waitForExit(60000), 0);
}
#endif

bool haveWeston()
{
    return !QStandardPaths::findExecutable(QStringLiteral("weston")).isEmpty()
            && !QStandardPaths::findExecutable(QStringLiteral("weston-screenshooter")).isEmpty();
}

// Runs the check program on a headless weston of its own, drawing with
// pixman, with the screenshooter open to its clients: the check's exit
// code, or -1 when weston did not start or the check did not end. With
// errors named, the check's stderr goes to that file.
int checkOnWeston(const QStringList &extraEnvironment = {}, const QString &errors = {})
{
    QTemporaryDir runtime;
    if (!runtime.isValid())
        return -1;
    QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    env.remove(QStringLiteral("DISPLAY"));
    QProcess weston;
    weston.setProcessEnvironment(env);
    weston.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    weston.setStandardOutputFile(QProcess::nullDevice());
    weston.start(QStringLiteral("weston"),
                 { QStringLiteral("--backend=headless-backend.so"), QStringLiteral("--use-pixman"),
                   QStringLiteral("--socket=vrillane-test"), QStringLiteral("--width=800"),
                   QStringLiteral("--height=600"), QStringLiteral("--idle-time=0"), QStringLiteral("--debug"),
                   QStringLiteral("--log=") + runtime.filePath(QStringLiteral("weston.log")) });
    if (!weston.waitForStarted(10000))
        return -1;
    int code = -1;
    if (waitUntil([&] { return QFile::exists(runtime.filePath(QStringLiteral("vrillane-test"))); })) {
        QProcess check;
        env.insert(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("vrillane-test"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
        // In a sanitizer build, whole stacks, so that the leak check can tell
        // what Qt's Wayland support keeps till the end from the program's own.
        env.insert(QStringLiteral("ASAN_OPTIONS"),
                   env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":fast_unwind_on_malloc=0"));
        for (const QString &setting : extraEnvironment)
            env.insert(setting.section(QLatin1Char('='), 0, 0), setting.section(QLatin1Char('='), 1));
        check.setProcessEnvironment(env);
        check.setProcessChannelMode(errors.isEmpty() ? QProcess::ForwardedChannels : QProcess::ForwardedOutputChannel);
        if (!errors.isEmpty())
            check.setStandardErrorFile(errors);
        check.start(QStringLiteral(VRILLANE_PRESENTERCHECK_BINARY), {});
        if (check.waitForFinished(60000) && check.exitStatus() == QProcess::NormalExit)
            code = check.exitCode();
        else
            check.kill();
        check.waitForFinished(5000);
    }
    weston.terminate();
    if (!weston.waitForFinished(10000))
        weston.kill();
    weston.waitForFinished(5000);
    return code;
}

TEST(WindowPresenterWayland, compositorShowsEveryFrameAsSentInItsPlace)
{
    if (!haveWeston())
        GTEST_SKIP() << "no weston";
    EXPECT_EQ(checkOnWeston(), 0);
}

// What the client side of the protocol says of the presenter's surface: its
// frames, the compositor's answers to it, and every buffer filled while the
// compositor could still read it. A buffer is the compositor's from its
// attach until it is released, or, destroyed before that, until the answer
// to a sync or a frame callback asked after the destroy (the compositor has
// handled everything sent before either); a pool's memory at an offset is
// filled before a buffer there is created or attached.
struct PresenterProtocol
{
    int frames = 0;
    int answers = 0;
    QStringList faults;
};

PresenterProtocol readProtocol(const QString &path)
{
    QFile log(path);
    PresenterProtocol result;
    if (!log.open(QIODevice::ReadOnly | QIODevice::Text)) {
        result.faults << QStringLiteral("no protocol log");
        return result;
    }
    static const QRegularExpression line(QStringLiteral(R"(^\[[ 0-9.]+\] +(-> +)?(\w+)@(\d+)\.(\w+)\((.*)\)$)"));
    static const QRegularExpression newId(QStringLiteral(R"(new id (\w+)@(\d+))"));
    static const QRegularExpression object(QStringLiteral(R"(\w+@(\d+))"));
    // Memory at (pool, offset): held by the compositor, or given up and
    // free once a question numbered this or later is answered.
    struct Slot
    {
        bool held = false;
        quint64 freeAfter = 0;
    };
    QHash<QPair<int, int>, Slot> memory;
    QHash<int, QPair<int, int>> bufferSlot;
    QSet<int> surfaces;
    QSet<int> ourCallbacks;
    // Syncs and frame callbacks by id, numbered as asked.
    QHash<int, quint64> questions;
    quint64 asked = 0;
    quint64 answered = 0;
    const auto isFree = [&](const Slot &slot) { return !slot.held && slot.freeAfter <= answered; };
    while (!log.atEnd()) {
        const QString text = QString::fromUtf8(log.readLine()).trimmed();
        const QRegularExpressionMatch m = line.match(text);
        if (!m.hasMatch())
            continue;
        const bool request = !m.captured(1).isEmpty();
        const QString interface = m.captured(2);
        const int id = m.captured(3).toInt();
        const QString message = m.captured(4);
        const QString arguments = m.captured(5);
        const QRegularExpressionMatch created = newId.match(arguments);
        const int createdId = created.hasMatch() ? created.captured(2).toInt() : 0;
        if (request && interface == QLatin1String("wl_subcompositor") && message == QLatin1String("get_subsurface")) {
            QRegularExpressionMatchIterator it = object.globalMatch(arguments);
            it.next();
            if (it.hasNext())
                surfaces.insert(it.next().captured(1).toInt());
        } else if (request && interface == QLatin1String("wl_shm") && message == QLatin1String("create_pool")) {
            // New memory: nothing of an earlier pool by that id holds it.
            for (auto it = memory.begin(); it != memory.end();)
                it = it.key().first == createdId ? memory.erase(it) : std::next(it);
        } else if (request && interface == QLatin1String("wl_shm_pool") && message == QLatin1String("create_buffer")) {
            const QPair<int, int> at(id, arguments.section(QLatin1Char(','), 1, 1).trimmed().toInt());
            bufferSlot[createdId] = at;
            if (memory.contains(at) && !isFree(memory[at]))
                result.faults << QStringLiteral("filled again while the compositor may read it: ") + text;
        } else if (request && surfaces.contains(id) && message == QLatin1String("attach")) {
            const QRegularExpressionMatch buffer = object.match(arguments);
            if (!buffer.hasMatch())
                continue;
            const QPair<int, int> at = bufferSlot.value(buffer.captured(1).toInt(), qMakePair(-1, -1));
            if (memory.contains(at) && !isFree(memory[at]))
                result.faults << QStringLiteral("attached while the compositor still had it: ") + text;
            memory[at] = Slot { true, 0 };
        } else if (request && surfaces.contains(id) && message == QLatin1String("commit")) {
            ++result.frames;
        } else if (request && surfaces.contains(id) && message == QLatin1String("frame")) {
            questions[createdId] = ++asked;
            ourCallbacks.insert(createdId);
        } else if (request && interface == QLatin1String("wl_display") && message == QLatin1String("sync")) {
            questions[createdId] = ++asked;
            if (result.frames > 0)
                ourCallbacks.insert(createdId);
        } else if (request && interface == QLatin1String("wl_buffer") && message == QLatin1String("destroy")) {
            const auto at = bufferSlot.constFind(id);
            if (at != bufferSlot.cend() && memory.value(*at).held)
                memory[*at] = Slot { false, asked + 1 };
        } else if (!request && interface == QLatin1String("wl_buffer") && message == QLatin1String("release")) {
            const auto at = bufferSlot.constFind(id);
            if (at != bufferSlot.cend() && memory.contains(*at)) {
                memory[*at].held = false;
                ++result.answers;
            }
        } else if (!request && interface == QLatin1String("wl_callback") && message == QLatin1String("done")) {
            if (questions.contains(id))
                answered = std::max(answered, questions.take(id));
            if (ourCallbacks.remove(id))
                ++result.answers;
        }
    }
    if (surfaces.isEmpty())
        result.faults << QStringLiteral("no subsurface in the protocol log");
    return result;
}

// Each answer wakes Qt's threads reading the display, and the program: the
// presenter asks for few, and never fills a buffer the compositor may still
// be reading.
TEST(WindowPresenterWayland, fewAnswersAndNoBufferFilledWhileTheCompositorHasIt)
{
    if (!haveWeston())
        GTEST_SKIP() << "no weston";
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString log = folder.filePath(QStringLiteral("protocol.log"));
    ASSERT_EQ(checkOnWeston({ QStringLiteral("WAYLAND_DEBUG=client") }, log), 0);
    const PresenterProtocol protocol = readProtocol(log);
    EXPECT_TRUE(protocol.faults.isEmpty()) << protocol.faults.join(QLatin1Char('\n')).toStdString();
    EXPECT_GE(protocol.frames, 100);
    EXPECT_LE(protocol.answers * 4, protocol.frames) << protocol.answers << " answers to " << protocol.frames
                                                     << " frames";
}

} // namespace
