// The program draws with the CPU alone: whatever it runs on, no OpenGL
// driver, Mesa or its compiler is loaded into it, read from the running
// program's own memory map.
#include "tests/compositorsession.h"
#include "tests/testsupport.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// What Qt's GPU support would bring in. The OpenGL vendor-neutral
// dispatchers (libEGL.so.1, libGLX.so.0, libOpenGL.so.0) are linked into Qt
// Gui itself and load no driver on their own: they are not counted.
const QRegularExpression GpuLibrary(QStringLiteral(
        R"((libEGL_\w+|libGLX_\w+|libgallium|_dri\.so|libLLVM|libgbm|libglapi|libwayland-egl|libQt6OpenGL\.|)"
        R"(wayland-egl|xcb-glx|libxcb-glx|libdrm))"));

QStringList gpuLibraries(qint64 pid)
{
    QStringList found;
    const QString maps = QString::fromUtf8(fileBytes(QStringLiteral("/proc/%1/maps").arg(pid)));
    for (const QString &line : maps.split(QLatin1Char('\n'))) {
        const QString path = line.section(QLatin1Char(' '), -1);
        if (GpuLibrary.match(path).hasMatch() && !found.contains(path))
            found << path;
    }
    return found;
}

qint64 contextSwitches(qint64 pid)
{
    static const QRegularExpression switches(QStringLiteral(R"(voluntary_ctxt_switches:\s+(\d+))"));
    const QRegularExpressionMatch m =
            switches.match(QString::fromUtf8(fileBytes(QStringLiteral("/proc/%1/status").arg(pid))));
    return m.hasMatch() ? m.captured(1).toLongLong() : 0;
}

// The program has shown its window and drawn frames for a while: by then Qt
// has loaded whatever it would load for drawing.
bool hasBeenDrawing(QProcess &program)
{
    return waitUntil([&] {
        return program.state() == QProcess::Running && contextSwitches(program.processId()) > 150;
    }, 20000);
}

enum class Place { X11, Weston };

struct Case
{
    const char *name;
    Place place;
    QStringList arguments;
};

class CpuDrawing : public ::testing::TestWithParam<Case>
{
};

TEST_P(CpuDrawing, noGpuLibraryIsLoaded)
{
    const Case &c = GetParam();
    if (c.place == Place::X11) {
        ScreenSession session;
        if (!session.isRunning())
            GTEST_SKIP() << "no Xvfb";
        ASSERT_TRUE(session.startProgramWith(c.arguments));
        ASSERT_TRUE(hasBeenDrawing(session.program()));
        const QStringList found = gpuLibraries(session.program().processId());
        EXPECT_TRUE(found.isEmpty()) << found.join(QLatin1Char(' ')).toStdString();
        return;
    }
    CompositorSession session(CompositorSession::Kind::Weston);
    if (!session.isRunning())
        GTEST_SKIP() << "no weston";
    ASSERT_TRUE(session.startProgram(c.arguments));
    ASSERT_TRUE(hasBeenDrawing(session.program()));
    const QStringList found = gpuLibraries(session.program().processId());
    EXPECT_TRUE(found.isEmpty()) << found.join(QLatin1Char(' ')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Targets, CpuDrawing,
                         ::testing::Values(Case { "MainWindowOnX11", Place::X11, {} },
                                           Case { "RootWindowOnX11", Place::X11, { QStringLiteral("--root") } },
                                           Case { "MainWindowOnWayland", Place::Weston, {} }),
                         rowName);

} // namespace
