#ifndef VRILLANE_FOREIGNWINDOW_H
#define VRILLANE_FOREIGNWINDOW_H

#include <QAbstractNativeEventFilter>
#include <QList>
#include <QObject>
#include <QRect>

#include <memory>
#include <string>

class QByteArray;
class QImage;
class QPoint;
class QRegion;

// An X window the program did not make, such as the one a screen-saver
// daemon makes for its saver, watched on Qt's own X connection: its size,
// whether it can be seen, what it uncovers, and its end. Only structure,
// exposure and visibility events are asked for; keys and mouse buttons stay
// with the window's owner.
class ForeignWindow : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT

public:
    ~ForeignWindow() override;

    // Whether an X display can be reached by that name (the DISPLAY
    // variable's when empty), before any application object exists.
    static bool displayReachable(const QByteArray &name);

    // The window with this id, or the root window of Qt's screen for 0;
    // nothing, with the reason in error, when there is no such window.
    static std::unique_ptr<ForeignWindow> open(unsigned long id, std::string &error);

    unsigned long id() const { return m_id; }
    // Its place on the root window and its size.
    QRect geometry() const { return m_geometry; }
    // Mapped, with all its parents, and not wholly covered.
    bool isShown() const { return m_viewable && !m_obscured; }
    bool isGone() const { return m_gone; }

    // The monitors, on the root window.
    static QList<QRect> monitors();

    // Paints the region, in the window's coordinates, black.
    void fillBlack(const QRegion &region);
    // The part rect of image (RGB32) at rect moved by offset, the slow way,
    // for a display that takes no shared memory.
    void putImage(const QImage &image, const QRect &rect, const QPoint &offset);

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

Q_SIGNALS:
    // The size or the place changed.
    void geometryChanged();
    // The region, in the window's coordinates, needs painting again.
    void exposed(const QRegion &region);
    void shownChanged();
    // The window was destroyed by its owner.
    void gone();

private:
    ForeignWindow() = default;

    void updateGeometry();
    void markGone();

    struct Private;
    std::unique_ptr<Private> d;
    unsigned long m_id = 0;
    QRect m_geometry;
    bool m_viewable = false;
    bool m_obscured = false;
    bool m_gone = false;
};

#endif
