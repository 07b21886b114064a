#ifndef VRILLANE_SAVER_H
#define VRILLANE_SAVER_H

#include "helix/animationturn.h"
#include "helix/helixmodel.h"
#include "platform/display/dpmspower.h"
#include "platform/display/surface.h"
#include "platform/display/windowpresenter.h"
#include "saver/saverlayout.h"

#include <QImage>
#include <QList>
#include <QObject>

#include <map>

class ForeignWindow;
class QRegion;

// The screen saver: the helix drawn into a window someone else made, the
// one a screen-saver daemon or its settings program gives, or the root
// window. It reads the options and never writes them, shows no window of
// its own and takes no input; it runs until the window goes away or the
// program is told to end.
class Saver : public QObject, private AnimationTarget
{
    Q_OBJECT

public:
    // The whole run of the program in this mode, from the application
    // object on: the window by its id, or the root window for 0; zoom 0 for
    // each monitor's own. Returns the program's exit status.
    static int run(int &argc, char **argv, unsigned long windowId, int zoom);

    Saver(ForeignWindow &window, int zoom);
    ~Saver() override;

    // Animation frames until the window goes away or the program is told
    // to end; the exit status.
    int exec();

private:
    // The loop's target.
    bool hasEnded() override;
    bool isSeen() override;
    double refreshRate() override;
    void draw(double advance) override;
    void present() override;
    int sleepAfterFrame() override { return m_model.Sov(); }

    void layOut();
    void paintUncovered(const QRegion &region);
    // Puts the part of the back buffer that changed into every picture.
    void show(const QRect &changed);

    ForeignWindow &m_window;
    int m_zoom = 0;
    bool m_randomColors = false;
    HelixModel m_model;
    Surface m_backBuffer;
    std::int16_t m_centerX = 0;
    AnimationTurn m_turn;
    DpmsPower m_power;
    // What the last frame drew, for present() to show.
    QRect m_changed;
    WindowPresenter m_presenter;
    bool m_shared = true;
    QList<SaverLayout::Place> m_places;
    // The back buffer at each zoom above 1 that a picture uses.
    std::map<int, QImage> m_zoomed;
    bool m_wholeFrame = true;
};

#endif
