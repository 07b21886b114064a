#ifndef VRILLANE_RUD_H
#define VRILLANE_RUD_H

#include "helix/animationturn.h"
#include "helix/framepacer.h"
#include "helix/frameratemeter.h"
#include "helix/helixmodel.h"
#include "platform/display/surface.h"
#include "platform/display/windowpresenter.h"
#include "platform/display/windowvisibility.h"

#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>

// The main window. It owns the helix model and the back buffer; its load
// handler runs the start-up and then the animation loop for the program's
// whole life. It knows no other window: what it needs of the Options dialog
// and the About box it asks for through its signals, and the loop asks
// randomColors() whether the atoms take new colours.
class RUD : public QWidget, public HelixModel, private AnimationTarget
{
    Q_OBJECT

public:
    // The one instance, created hidden on first reference.
    static RUD *instance();

    void DrawLine(double Degrees, std::int16_t Y, ColorValue Color);
    void ExitLoop();
    void StartDoLoop();

    // The load handler: start-up, then the loop. Returns only if the loop is
    // stopped from outside, which the program itself never does.
    void load();
    // Start-up steps before the loop starts.
    void startUp();
    // Read by the loop every frame; without one the colours stay fixed.
    void setRandomColorsQuery(std::function<bool()> randomColors);
    // The clock that paces the loop, the steady clock unless a test brings
    // its own.
    void setClock(FramePacer::Clock clock);
    // The frame-rate readout (-fps) in the picture's bottom left corner.
    void showFrameRate();
    // When the loop's last frame is followed by the next.
    FramePacer::TimePoint nextFrameDue() const { return m_turn.nextFrameDue(); }

    // One turn of the animation loop: random colours when the dialog asks
    // for them, a frame, then events until the next frame is due: the next
    // refresh of the screen or the end of the sleep, whichever is later.
    // While nobody can see the window the turn draws nothing and only
    // handles events, until the window is seen again or a while has passed.
    void loopTurn();
    // Whether anyone can see the window, so that a frame is worth drawing.
    bool isSeen() override { return m_visibility.isSeen() && m_presenter.isShown(); }
    // Draws one frame of the design into the back buffer and puts it on
    // screen.
    void renderFrame();

    std::int16_t CenterX() const { return m_centerX; }
    std::int16_t OffsetX() const { return m_offsetX; }
    std::int16_t OffsetY() const { return m_offsetY; }
    const Surface &backBuffer() const { return m_backBuffer; }

    // Left, top, width and height in twips, and the window state 0/1/2.
    float placementLeft() const;
    float placementTop() const;
    float placementWidth() const;
    float placementHeight() const;
    std::int16_t placementState() const;
    void setPlacementLeft(float twips);
    void setPlacementTop(float twips);
    void setPlacementWidth(float twips);
    void setPlacementHeight(float twips);
    void setPlacementState(std::int16_t state);

    // The unload handler's work short of ending the program.
    void unload();

Q_SIGNALS:
    // Start-up's steps that belong to the other windows, in this order: the
    // Options dialog is created with the main window's icon, then loads the
    // model's values, and last the About box is loaded without Close.
    void optionsDialogNeeded(const QIcon &icon);
    void optionsLoadNeeded();
    void aboutBoxNeeded();
    // A right click: show the Options dialog and load it.
    void optionsRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    // The Menu key and Shift+F10, the keyboard's right click.
    void contextMenuEvent(QContextMenuEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    RUD();

    // The loop's target.
    bool hasEnded() override { return ExitFlag() != False; }
    double refreshRate() override;
    void draw(double advance) override;
    void present() override;
    // The -fps readout over the frame just drawn.
    void paintFrameRate();
    int sleepAfterFrame() override { return Sov(); }
    bool awaitsCompositor() override { return m_presenter.awaitsCompositor(); }

    // Where the frame is shown. At a whole device-pixel ratio Qt scales it
    // evenly and place is in the window's own coordinates; between whole
    // ratios it is shown at the whole scale below, and place is in device
    // pixels.
    struct ShownFrame
    {
        double ratio = 1;
        int scale = 1;
        bool fractional = false;
        QRect place;
    };
    ShownFrame shownFrame() const;
    // The part of the window, in its own coordinates, that shows bufferArea.
    QRect shownArea(const QRect &bufferArea) const;

    void createBuffer();
    void releaseBuffer();
    void restorePlacement();
    void writePlacement() const;

    std::function<bool()> m_randomColors;
    AnimationTurn m_turn;
    // What the last frame drew, for present() to show.
    QRect m_changed;
    std::optional<FrameRateMeter> m_meter;
    Surface m_backBuffer;
    WindowPresenter m_presenter;
    WindowVisibility m_visibility { this };
    float m_bufferWidth = 0;
    float m_bufferHeight = 0;
    std::int16_t m_centerX = 0;
    std::int16_t m_offsetX = 0;
    std::int16_t m_offsetY = 0;
};

#endif
