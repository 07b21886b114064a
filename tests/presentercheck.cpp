// A window fed by a WindowPresenter on a real X server, or on a Wayland
// compositor, checked against what it was sent: run by tst_windowpresenter
// on an Xvfb or a headless weston of its own. Exits 0 when every check
// holds, else 1 with the first failure on stderr.
#include "platform/display/windowpresenter.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QImage>
#include <QPainter>
#include <QPaintEvent>
#include <QScreen>
#include <QTest>
#include <QWindow>
#include <QWidget>

#ifdef VRILLANE_HAVE_XCB_SHM
#include <xcb/xcb.h>
#endif

#include <cstdint>
#include <cstdio>

namespace {

// Paints as the main window does: the image at an offset, black around it.
class Canvas : public QWidget
{
public:
    QImage image;
    QPoint offset { 23, 17 };

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        const QRect frame(offset, image.size());
        for (const QRect &r : event->region().subtracted(frame))
            painter.fillRect(r, Qt::black);
        for (const QRect &r : event->region().intersected(frame))
            painter.drawImage(r.topLeft(), image, r.translated(-offset));
    }
};

// A window whose picture is an opaque child of its own, as the About box's.
class Framed : public QWidget
{
public:
    class Picture : public QWidget
    {
    public:
        explicit Picture(const QImage *image, QWidget *parent)
            : QWidget(parent), m_image(image)
        {
            setAttribute(Qt::WA_OpaquePaintEvent);
        }

    protected:
        void paintEvent(QPaintEvent *event) override
        {
            QPainter painter(this);
            for (const QRect &r : event->region())
                painter.drawImage(r.topLeft(), *m_image, r);
        }

    private:
        const QImage *m_image;
    };

    QImage image;
    Picture *picture = new Picture(&image, this);
};

int fail(const char *what)
{
    std::fprintf(stderr, "presentercheck: %s\n", what);
    return 1;
}

// What the server shows of the window, asked on Qt's connection: after every
// upload sent before it.
QImage shown(const Canvas &canvas)
{
    return canvas.screen()->grabWindow(canvas.winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

bool showsImage(const Canvas &canvas)
{
    const QImage window = shown(canvas);
    if (window.copy(QRect(canvas.offset, canvas.image.size())) != canvas.image)
        return false;
    // The surround stays Qt's black.
    return window.pixel(0, 0) == 0xff000000u && window.pixel(window.width() - 1, window.height() - 1) == 0xff000000u;
}

// Counts the exposes Qt hands the window.
class ExposeCounter : public QObject
{
public:
    explicit ExposeCounter(QWidget &widget) { widget.windowHandle()->installEventFilter(this); }
    int exposes = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        exposes += event->type() == QEvent::Expose;
        return false;
    }
};

// The X server tells the window that area came into view again, as when a
// window over it moves away; true once Qt has answered it.
bool uncover(QWidget &window, const QRect &area)
{
    ExposeCounter counter(window);
#ifdef VRILLANE_HAVE_XCB_SHM
    auto *connection = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
    xcb_clear_area(connection, 1, xcb_window_t(window.winId()), std::int16_t(area.x()), std::int16_t(area.y()),
                   std::uint16_t(area.width()), std::uint16_t(area.height()));
    xcb_flush(connection);
#else
    Q_UNUSED(area);
#endif
    return QTest::qWaitFor([&] { return counter.exposes > 0; }, 5000);
}

// A small scene in a fresh colour: what changed is where it was and is now.
QRect drawScene(QImage &image, int step, const QRect &previous)
{
    QPainter painter(&image);
    painter.fillRect(previous, Qt::black);
    const QRect box(QPoint((step * 7) % (image.width() - 30), (step * 5) % (image.height() - 20)), QSize(30, 20));
    painter.fillRect(box, QColor::fromHsv((step * 37) % 360, 255, 255));
    painter.fillRect(box.adjusted(8, 5, -8, -5), QColor(step % 256, 255 - step % 256, 128));
    return box;
}

// Where image lies whole in shot, or (-1, -1); looked for by its pixels at
// anchor and the next, which are found nowhere else.
QPoint find(const QImage &shot, const QImage &image, QPoint anchor)
{
    for (int y = anchor.y(); y + image.height() - anchor.y() <= shot.height(); ++y) {
        for (int x = anchor.x(); x + image.width() - anchor.x() <= shot.width(); ++x) {
            const QPoint at = QPoint(x, y) - anchor;
            if (shot.pixel(x, y) == image.pixel(anchor) && shot.pixel(x + 1, y) == image.pixel(anchor + QPoint(1, 0))
                && shot.copy(QRect(at, image.size())) == image)
                return at;
        }
    }
    return QPoint(-1, -1);
}

// The compositor's own picture of its screen (weston's screenshooter, which
// a weston started with --debug lets any client take).
QImage screenshot()
{
    QTemporaryDir folder;
    QProcess shooter;
    shooter.setWorkingDirectory(folder.path());
    shooter.start(QStringLiteral("weston-screenshooter"), {});
    if (!shooter.waitForFinished(10000))
        return QImage();
    const QStringList shots = QDir(folder.path()).entryList({ QStringLiteral("*.png") });
    return shots.isEmpty() ? QImage() : QImage(folder.filePath(shots.first())).convertToFormat(QImage::Format_RGB32);
}

// On Wayland: the compositor shows the last frame, at its place in the
// window, with Qt's black around it. The loop asks the presenter whether it
// is shown at every turn, as the animation loops do, which sends a frame
// held until the compositor asked for one.
bool compositorShows(const Canvas &canvas, WindowPresenter &presenter, QPoint anchor)
{
    const QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents();
        presenter.isShown();
        const QImage shot = screenshot();
        const QPoint at = find(shot, canvas.image, anchor);
        if (at.x() >= 0) {
            const QPoint window = at - canvas.offset;
            return shot.pixel(window) == 0xff000000u
                    && shot.pixel(window + QPoint(canvas.width() - 1, canvas.height() - 1)) == 0xff000000u;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    }
    return false;
}

// A picture of its own at every pixel, found only where it was put.
void drawPattern(QImage &image)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x, y, (x * 7 + y * 13) & 255));
    }
}

int waylandCheck(Canvas &canvas)
{
    WindowPresenter presenter;
    QRect previous;
    for (int step = 0; step < 100; ++step) {
        const QRect box = drawScene(canvas.image, step, previous);
        if (!presenter.present(&canvas, canvas.image, box | previous, canvas.offset))
            return fail("the presenter declined a window on Wayland");
        previous = box;
        // Paced as the animation loops are, about once a refresh, so that
        // the compositor asks for most frames and the buffers come round.
        const QDeadlineTimer refresh(16);
        while (!refresh.hasExpired()) {
            presenter.isShown();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 4);
        }
    }
    // The last frame changes every pixel but shows only a part as changed:
    // what the compositor has of the rest must be the frames before.
    QImage last = canvas.image.copy();
    drawPattern(canvas.image);
    const QRect changed(40, 30, 50, 40);
    for (int y = 0; y < last.height(); ++y) {
        for (int x = 0; x < last.width(); ++x) {
            if (!changed.contains(x, y))
                canvas.image.setPixel(x, y, last.pixel(x, y));
        }
    }
    if (!presenter.present(&canvas, canvas.image, changed, canvas.offset))
        return fail("the presenter declined the last frame");
    if (!compositorShows(canvas, presenter, changed.topLeft()))
        return fail("the compositor does not show the last frame in its place");
    if (!presenter.isShown())
        return fail("the presenter says the frames are not shown");

    // A window too small for the frame is left to Qt, and is still seen,
    // even when the compositor has not drawn the frame before yet.
    if (!presenter.present(&canvas, canvas.image, changed, canvas.offset))
        return fail("the presenter declined a frame");
    canvas.resize(100, 80);
    QCoreApplication::processEvents();
    if (presenter.present(&canvas, canvas.image, changed, canvas.offset))
        return fail("the presenter took a frame that does not fit the window");
    const QDeadlineTimer longerThanAnAnswer(1000);
    while (!longerThanAnAnswer.hasExpired()) {
        if (!presenter.isShown())
            return fail("the presenter says a window left to Qt is not shown");
        QCoreApplication::processEvents(QEventLoop::AllEvents, 16);
    }
    canvas.resize(300, 220);
    QCoreApplication::processEvents();
    if (!presenter.present(&canvas, canvas.image, changed, canvas.offset))
        return fail("the presenter declined the window grown back");

    // Minimised, the window is drawn no more, and the presenter soon says so.
    canvas.showMinimized();
    const QDeadlineTimer deadline(10000);
    for (int step = 0; presenter.isShown(); ++step) {
        if (deadline.hasExpired())
            return fail("the presenter still says the frames are shown in a minimised window");
        const QRect box = drawScene(canvas.image, step, previous);
        presenter.present(&canvas, canvas.image, box | previous, canvas.offset);
        previous = box;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 16);
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    Canvas canvas;
    canvas.image = QImage(200, 150, QImage::Format_RGB32);
    canvas.image.fill(Qt::black);
    canvas.resize(300, 220);
    canvas.show();
    if (!QTest::qWaitForWindowExposed(&canvas))
        return fail("the window was never shown");
    QCoreApplication::processEvents();
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return waylandCheck(canvas);

    WindowPresenter presenter;
    QRect previous;
    for (int step = 0; step < 200; ++step) {
        const QRect box = drawScene(canvas.image, step, previous);
        if (!presenter.present(&canvas, canvas.image, box | previous, canvas.offset))
            return fail("the presenter declined a window on X11");
        previous = box;
        if (step % 50 == 25) {
            // Qt paints the window itself now and then, as on an expose:
            // its pixels and the presenter's keep their order.
            canvas.update();
            QCoreApplication::processEvents();
        }
    }
    if (!showsImage(canvas))
        return fail("the window does not show the last frame");

    // What comes into view again is the last frame, not what Qt painted
    // itself long before.
    if (!uncover(canvas, QRect(QPoint(), canvas.size())))
        return fail("the window heard of no expose");
    if (!showsImage(canvas))
        return fail("the window shows an old frame where it came into view");

    // A bigger image needs a bigger segment.
    canvas.image = QImage(240, 180, QImage::Format_RGB32);
    canvas.image.fill(Qt::darkCyan);
    drawScene(canvas.image, 3, QRect());
    if (!presenter.present(&canvas, canvas.image, canvas.image.rect(), canvas.offset))
        return fail("the presenter declined a bigger image");
    if (!showsImage(canvas))
        return fail("the window does not show the bigger image");

    // Given back, it starts afresh on the next frame.
    presenter.release();
    drawScene(canvas.image, 4, QRect());
    if (!presenter.present(&canvas, canvas.image, canvas.image.rect(), canvas.offset) || !showsImage(canvas))
        return fail("the presenter did not start again after release()");

    // The same of a picture that is a child of its window, which Qt does
    // not repaint with its parent.
    Framed framed;
    framed.image = QImage(160, 120, QImage::Format_RGB32);
    framed.image.fill(Qt::black);
    framed.resize(200, 160);
    framed.picture->setGeometry(QRect(QPoint(12, 9), framed.image.size()));
    framed.show();
    if (!QTest::qWaitForWindowExposed(&framed))
        return fail("the framed window was never shown");
    QCoreApplication::processEvents();
    WindowPresenter framedPresenter;
    previous = QRect();
    for (int step = 0; step < 60; ++step) {
        const QRect box = drawScene(framed.image, step, previous);
        if (!framedPresenter.present(&framed, framed.image, box | previous, framed.picture->pos()))
            return fail("the presenter declined the framed window");
        previous = box;
    }
    const auto framedShows = [&] {
        const QImage window = framed.screen()->grabWindow(framed.winId()).toImage().convertToFormat(QImage::Format_RGB32);
        return window.copy(framed.picture->geometry()) == framed.image;
    };
    if (!framedShows())
        return fail("the framed window does not show the last frame");
    if (!uncover(framed, framed.picture->geometry().adjusted(20, 20, -20, -20)))
        return fail("the framed window heard of no expose");
    if (!framedShows())
        return fail("the framed picture shows an old frame where it came into view");
    return 0;
}
