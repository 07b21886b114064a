#ifndef VRILLANE_ABOUT_H
#define VRILLANE_ABOUT_H

#include "about/creditblock.h"
#include "about/picturebuffer.h"
#include "about/starfield.h"
#include "app/flag.h"
#include "helix/animationturn.h"
#include "platform/display/windowpresenter.h"
#include "platform/display/windowvisibility.h"

#include <QDialog>
#include <QPoint>

#include <cstdint>
#include <optional>

class PictureBox;
class QCloseEvent;
class QPushButton;

// The About box: stars drifting up through a black picture box, with the
// credits scrolling among them. Its own animation loop runs nested inside
// the main window's, which stands still meanwhile.
class About : public QDialog, private AnimationTarget
{
    Q_OBJECT

public:
    // The program's one instance. The first reference creates it hidden and
    // seeds the stars; the box then lives as long as the program.
    static About *instance();

    // A box in its design state, hidden; its load handler has not run.
    explicit About(QWidget *parent = nullptr);
    // Takes the Close command away from the title bar, loading the box first.
    static void TrimSystemMenu();

    void LoadStjerner();
    void LoadBuffer();
    void UnLoadBuffer();
    // Animates until OK (or a close from the window system) clears Running.
    void MainLoop();
    void StartSysInfo();

    // The clock that paces MainLoop, the steady clock unless a test brings
    // its own.
    void setClock(FramePacer::Clock clock);

    // One frame of MainLoop, short of the event pump: draw the buffer from
    // ScrollY, move it up, and put the frame on screen.
    void frame(double &ScrollY);

    std::int16_t Running() const { return m_running; }
    const StarField::Array &Stars() const { return m_stars; }
    const PictureBuffer &BackBuffer() const { return m_backBuffer; }
    float BufferWidth() const { return m_bufferWidth; }
    float BufferHeight() const { return m_bufferHeight; }

Q_SIGNALS:
    // Each frame, once it has reached the picture box.
    void framePresented();
    // MainLoop begins and ends: the Options dialog is disabled meanwhile,
    // so its About button cannot start a second loop inside this one.
    void mainLoopStarted();
    void mainLoopEnded();
    // OK asks for the Options dialog to be shown again...
    void optionsDialogRequested();
    // ...and, like a close from the window system, for the helix loop to
    // go on once MainLoop has returned.
    void helixLoopResumeRequested();

public Q_SLOTS:
    // Escape, whatever has the focus, chooses OK.
    void reject() override;

protected:
    // Only the window system closes the box: that is its unload.
    void closeEvent(QCloseEvent *event) override;
    // Within one run the box opens again where the user left it.
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void okClicked();

    // The loop's target. A frame of the design moves the credits and the
    // stars by their steps; a frame at another rate by advance of them.
    bool hasEnded() override { return m_running == Flag::False; }
    bool isSeen() override;
    double refreshRate() override;
    void draw(double advance) override;
    void present() override;
    bool awaitsCompositor() override { return m_presenter.awaitsCompositor(); }
    void step(double &ScrollY, double advance);

    PictureBox *m_picture1 = nullptr;
    QPushButton *m_cmdOK = nullptr;
    QPushButton *m_cmdSysInfo = nullptr;

    StarField::Array m_stars {};
    CreditBlock m_credits;
    std::int16_t m_running = Flag::False;
    PictureBuffer m_backBuffer;
    WindowPresenter m_presenter;
    WindowVisibility m_visibility { this };
    float m_bufferWidth = 0;
    float m_bufferHeight = 0;
    AnimationTurn m_turn;
    // MainLoop's ScrollY while it runs.
    double m_scrollY = 0;
    std::optional<QPoint> m_lastPosition;
};

#endif
