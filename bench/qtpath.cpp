// What the helix window would cost drawn through Qt's own painting: a window
// of the program's size whose rectangle of the helix's changed size is
// painted afresh at every refresh, Qt's backing store putting it on the
// screen. A reference for measure-program.sh, run in turns with the program
// on the same display.
//
//   vrillane-qtpath

#include <QApplication>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <cmath>

namespace {

// The program's window and the rectangle its frames change.
constexpr QSize WindowSize(319, 403);
constexpr QRect Changed(109, 114, 104, 155);
constexpr int Lines = 20;

class QtPath : public QWidget
{
public:
    QtPath()
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        resize(WindowSize);
        m_timer.setTimerType(Qt::PreciseTimer);
        // A refresh at 60 Hz; Qt holds a flush back until the compositor
        // has drawn the one before.
        m_timer.setInterval(16);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            ++m_turn;
            update(Changed);
        });
        m_timer.start();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::black);
        const double angle = m_turn * 0.05;
        for (int i = 0; i < Lines; ++i) {
            const double y = Changed.top() + (Changed.height() - 1) * i / double(Lines - 1);
            const double half = Changed.width() / 2.0 * std::cos(angle + i * 0.3);
            const double middle = Changed.center().x();
            p.setPen(QColor::fromHsv((i * 18 + m_turn) % 360, 255, 255));
            p.drawLine(QPointF(middle - half, y), QPointF(middle + half, y));
        }
    }

private:
    QTimer m_timer;
    int m_turn = 0;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QtPath window;
    window.show();
    return app.exec();
}
