#ifndef VRILLANE_SAVERPANEL_H
#define VRILLANE_SAVERPANEL_H

#include <QImage>
#include <QRasterWindow>
#include <QRect>

class Surface;

// One window of the screen saver, showing the helix from the saver's back
// buffer on black. A screen panel is borderless and on top of every other
// window, covers its monitor with the picture at the saver's zoom, hides
// the pointer, and tells of every key, button and pointer move it gets; a
// preview panel lives inside a window someone else made, scales the
// picture down to fit it, and takes no input.
class SaverPanel : public QRasterWindow
{
    Q_OBJECT

public:
    enum class Kind { Screen, Preview };

    SaverPanel(Kind kind, const Surface &frame, QWindow *parent = nullptr);

    Kind kind() const { return m_kind; }
    // Where the picture is, in the window's own pixels (the system's, not
    // Qt's scaled ones), and at what zoom (0 for a scaled preview).
    QRect pictureRect() const;
    int zoom() const;

    // Shows the part of the frame that changed.
    void frameChanged(const QRect &changed);

Q_SIGNALS:
    void keyOrButton();
    // The pointer is at this place on the screen.
    void pointerAt(const QPoint &position);
    void closeRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    // The places for the window's size now, made again when it changed.
    void layOut() const;
    QRect toLogical(const QRect &native) const;

    Kind m_kind;
    const Surface &m_frame;
    // The layout, for the window's size and the picture's it was made for.
    mutable QSize m_laidOutFor;
    mutable QSize m_laidOutPicture;
    mutable QRect m_picture;
    mutable int m_zoom = 1;
    // The frame at the zoom, above 1.
    mutable QImage m_zoomed;
};

#endif
