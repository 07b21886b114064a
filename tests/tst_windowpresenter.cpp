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
// frames, the buffers made for it, what each commit damaged, and every rule
// of a client that the compositor paces. A buffer is the compositor's from
// its attach until it is released; a frame is committed only once the frame
// callback asked with the one before has come.
struct PresenterProtocol
{
    int frames = 0;
    int answers = 0;
    int buffersMade = 0;
    int buffersDestroyed = 0;
    // Commits that damaged the whole buffer, and all the pixels damaged.
    int wholeDamages = 0;
    qint64 damagedPixels = 0;
    qint64 bufferPixels = 0;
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
    QSet<int> surfaces;
    QSet<int> ourBuffers;
    QSet<int> held;
    QHash<int, QSize> bufferSize;
    QSize attachedSize;
    // The frame callback asked with the last commit, not yet answered.
    int pendingFrame = 0;
    bool frameAskedSinceCommit = false;
    int destroyed = 0;
    QRect damage;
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
        const QStringList fields = arguments.split(QLatin1Char(','));
        if (request && interface == QLatin1String("wl_subcompositor") && message == QLatin1String("get_subsurface")) {
            QRegularExpressionMatchIterator it = object.globalMatch(arguments);
            it.next();
            if (it.hasNext())
                surfaces.insert(it.next().captured(1).toInt());
        } else if (request && interface == QLatin1String("wl_shm_pool") && message == QLatin1String("create_buffer")) {
            bufferSize[createdId] = QSize(fields.value(2).trimmed().toInt(), fields.value(3).trimmed().toInt());
        } else if (request && surfaces.contains(id) && message == QLatin1String("destroy")) {
            // The end: everything goes with the surface.
            surfaces.remove(id);
            ourBuffers.clear();
        } else if (request && surfaces.contains(id) && message == QLatin1String("attach")) {
            const QRegularExpressionMatch buffer = object.match(arguments);
            if (!buffer.hasMatch()) {
                // Taken off the window: the frame callback asked is given up.
                pendingFrame = 0;
                continue;
            }
            const int bufferId = buffer.captured(1).toInt();
            if (!ourBuffers.contains(bufferId)) {
                ourBuffers.insert(bufferId);
                ++result.buffersMade;
            }
            if (held.contains(bufferId))
                result.faults << QStringLiteral("attached while the compositor still had it: ") + text;
            held.insert(bufferId);
            attachedSize = bufferSize.value(bufferId);
        } else if (request && surfaces.contains(id) && message == QLatin1String("damage_buffer")) {
            damage |= QRect(fields.value(0).trimmed().toInt(), fields.value(1).trimmed().toInt(),
                            fields.value(2).trimmed().toInt(), fields.value(3).trimmed().toInt());
        } else if (request && surfaces.contains(id) && message == QLatin1String("frame")) {
            frameAskedSinceCommit = true;
            pendingFrame = createdId;
        } else if (request && surfaces.contains(id) && message == QLatin1String("commit")) {
            if (damage.isEmpty())
                continue;
            ++result.frames;
            if (!frameAskedSinceCommit)
                result.faults << QStringLiteral("a frame committed without asking for the next: ") + text;
            frameAskedSinceCommit = false;
            // Destroyed while frames still went up: not reused.
            result.buffersDestroyed = destroyed;
            result.damagedPixels += qint64(damage.width()) * damage.height();
            result.bufferPixels += qint64(attachedSize.width()) * attachedSize.height();
            if (damage.contains(QRect(QPoint(), attachedSize)))
                ++result.wholeDamages;
            damage = QRect();
        } else if (!request && interface == QLatin1String("wl_callback") && message == QLatin1String("done")) {
            if (id == pendingFrame) {
                pendingFrame = 0;
                ++result.answers;
            }
        } else if (request && interface == QLatin1String("wl_buffer") && message == QLatin1String("destroy")) {
            if (ourBuffers.remove(id))
                ++destroyed;
            held.remove(id);
        } else if (!request && interface == QLatin1String("wl_buffer") && message == QLatin1String("release")) {
            if (ourBuffers.contains(id)) {
                held.remove(id);
                ++result.answers;
            }
        }
        // A frame committed while the compositor has not yet asked for it.
        if (request && surfaces.contains(id) && message == QLatin1String("attach") && pendingFrame != 0)
            result.faults << QStringLiteral("a frame sent before the compositor asked for it: ") + text;
    }
    if (result.frames == 0)
        result.faults << QStringLiteral("no frame on a subsurface in the protocol log");
    return result;
}

// The compositor paces the presenter: a frame goes up only when it asked for
// one, into one of a few buffers made once and reused once released, never
// into one it may still be reading, and damages only what changed.
TEST(WindowPresenterWayland, pacedByTheCompositorWithAFewReusedBuffersAndOnlyTheChangeDamaged)
{
    if (!haveWeston())
        GTEST_SKIP() << "no weston";
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString log = folder.filePath(QStringLiteral("protocol.log"));
    ASSERT_EQ(checkOnWeston({ QStringLiteral("WAYLAND_DEBUG=client") }, log), 0);
    const PresenterProtocol protocol = readProtocol(log);
    EXPECT_TRUE(protocol.faults.isEmpty()) << protocol.faults.join(QLatin1Char('\n')).toStdString();
    // The check sends 100 frames and more about once a refresh; frames that
    // come before the compositor asks go up together with the next.
    EXPECT_GE(protocol.frames, 30);
    // One set of buffers for the frame's one size, never remade while in use.
    EXPECT_LE(protocol.buffersMade, 4);
    EXPECT_EQ(protocol.buffersDestroyed, 0);
    // The first frame, and each time the surface goes up again, whole; the
    // others only what changed.
    EXPECT_LE(protocol.wholeDamages, 3);
    EXPECT_LT(protocol.wholeDamages, protocol.frames);
    EXPECT_LT(protocol.damagedPixels, protocol.bufferPixels)
            << protocol.damagedPixels << " pixels damaged of " << protocol.bufferPixels;
    // A frame callback and a release a frame at most, as the compositor's
    // own demo clients get.
    EXPECT_LE(protocol.answers, 2 * protocol.frames + 2);
}

} // namespace
