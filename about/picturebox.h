#ifndef VRILLANE_PICTUREBOX_H
#define VRILLANE_PICTUREBOX_H

#include <QFrame>

class PictureBuffer;

// A black box with a sunken border that shows a back buffer. It never draws
// on its own: whoever fills the buffer calls repaint() to put the finished
// frame on screen in one copy.
class PictureBox : public QFrame
{
    Q_OBJECT

public:
    // The border is two pixels on each side.
    static constexpr int BorderWidth = 2;

    explicit PictureBox(const PictureBuffer *buffer, QWidget *parent = nullptr);

    // The drawing area inside the border, in pixels.
    int innerWidth() const;
    int innerHeight() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const PictureBuffer *m_buffer;
};

#endif
