#include "about/about.h"

#include "about/credits.h"
#include "platform/launch/filetest.h"
#include "about/picturebox.h"
#include "platform/launch/systemlauncher.h"
#include "app/rounding.h"
#include "platform/display/qcolorvalue.h"
#include "platform/process/eventpump.h"
#include "platform/process/messagebox.h"
#include "about/sysinfo.h"
#include "platform/launch/systemregistry.h"
#include "platform/process/twips.h"

#include <QCloseEvent>
#include <QScreen>
#include <QPushButton>

#include <algorithm>
#include <optional>

namespace {

using Platform::toQColor;
using Platform::TwipScale;

// The credits rise half a pixel a frame.
constexpr double CreditsStep = 0.5;

// One of the decorative lines, a pixel thick. Like a drawn line it covers
// its start point and stops short of its end point.
void addLine(QWidget *parent, const TwipScale &scale, const char *name, int index, QPoint fromTwips, QPoint toTwips,
             ColorValue color)
{
    auto *line = new QWidget(parent);
    line->setObjectName(QString::fromLatin1(name));
    line->setProperty("index", index);
    const QPoint from(scale.pixels(fromTwips.x()), scale.pixels(fromTwips.y()));
    const QPoint to(scale.pixels(toTwips.x()), scale.pixels(toTwips.y()));
    line->setGeometry(QRect(from, QSize(std::max(to.x() - from.x(), 1), std::max(to.y() - from.y(), 1))));
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, toQColor(color));
    line->setPalette(palette);
    line->setAutoFillBackground(true);
}

// The credit lines in order, one to a line.
QString creditsText()
{
    QStringList lines;
    for (const Credits::Line &line : Credits::Lines)
        lines << QString::fromLatin1(line.text);
    return lines.join(QLatin1Char('\n'));
}

// The title bar without a close button, and no minimise or maximise button.
constexpr Qt::WindowFlags TrimmedFlags =
        Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint;

} // namespace

About::About(QWidget *parent)
    : QDialog(parent)
    , m_turn(Platform::pumpEventsUntil)
{
    setObjectName(QStringLiteral("About"));
    setWindowTitle(QStringLiteral("About..."));
    // A dialog window is transient for the program's window group, which
    // keeps it out of the taskbar.
    setWindowFlags(TrimmedFlags | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    // Laid out in twips at the screen's logical resolution, so that it grows
    // with the buttons' text.
    const TwipScale scale = TwipScale::of(screen());
    setFixedSize(scale.pixels(5760), scale.pixels(4905));
    // The buttons were made for the dialog font; the usual desktop font is
    // larger and would cut "System Info..." short.
    QFont dialogFont = font();
    dialogFont.setPixelSize(scale.pointsToPixels(Platform::DialogFontPoints));
    setFont(dialogFont);

    m_picture1 = new PictureBox(&m_backBuffer, this);
    m_picture1->setObjectName(QStringLiteral("Picture1"));
    m_picture1->setGeometry(scale.rect(120, 120, 5535, 3375));
    QPalette palette = m_picture1->palette();
    palette.setColor(QPalette::Window, Qt::black);
    palette.setColor(QPalette::WindowText, toQColor(Credits::TextColor));
    m_picture1->setPalette(palette);
    // What scrolls by, for those who hear the box rather than see it.
    m_picture1->setAccessibleName(QStringLiteral("Credits"));
    m_picture1->setAccessibleDescription(creditsText());

    m_cmdOK = new QPushButton(QStringLiteral("OK"), this);
    m_cmdOK->setObjectName(QStringLiteral("cmdOK"));
    m_cmdOK->setGeometry(scale.rect(4275, 3900, 1260, 345));
    m_cmdOK->setDefault(true);
    connect(m_cmdOK, &QPushButton::clicked, this, &About::okClicked);

    m_cmdSysInfo = new QPushButton(QStringLiteral("&System Info..."), this);
    m_cmdSysInfo->setObjectName(QStringLiteral("cmdSysInfo"));
    m_cmdSysInfo->setGeometry(scale.rect(4290, 4320, 1245, 345));
    connect(m_cmdSysInfo, &QPushButton::clicked, this, &About::StartSysInfo);

    // An etched rule above the buttons, and a light edge right of the picture.
    addLine(this, scale, "Line1", 1, QPoint(120, 3720), QPoint(5685, 3720), 0x808080);
    addLine(this, scale, "Line1", 0, QPoint(135, 3735), QPoint(5670, 3735), 0xFFFFFF);
    addLine(this, scale, "Line2", 1, QPoint(5655, 120), QPoint(5655, 3480), 0xC0C0C0);

    setTabOrder(m_cmdSysInfo, m_cmdOK);
    // Given before the first show, or the dialog would hand it to OK as the
    // default button.
    m_cmdSysInfo->setFocus();
}

void About::TrimSystemMenu()
{
    About *box = instance();
    // There is no system menu to trim: the close button is the Close command.
    // Changing the flags hides the window, which is hidden anyway.
    box->setWindowFlags(TrimmedFlags);
}

void About::LoadStjerner()
{
    StarField::seed(m_stars, m_picture1->innerWidth(), m_picture1->innerHeight());
}

void About::LoadBuffer()
{
    const float width = float(m_picture1->innerWidth());
    const float height = float(m_picture1->innerHeight());
    m_backBuffer.create(RoundToInt32(width), RoundToInt32(height));
    m_bufferWidth = width;
    m_bufferHeight = height;
    m_credits.prepare(m_backBuffer.width(), m_stars);
}

void About::UnLoadBuffer()
{
    m_presenter.release();
    m_backBuffer.release();
}

void About::MainLoop()
{
    m_running = Flag::True;
    // The credits start at the bottom every time; the stars go on.
    m_scrollY = m_picture1->innerHeight();
    Q_EMIT mainLoopStarted();
    LoadBuffer();
    // No frame while nobody sees the box; it goes on at once when seen. OK,
    // a close and System Info run inside its turns, between two frames,
    // while the loop waits for the next refresh of the screen.
    m_turn.run(*this);
    UnLoadBuffer();
    Q_EMIT mainLoopEnded();
}

void About::frame(double &ScrollY)
{
    step(ScrollY, 1);
    present();
}

bool About::isSeen()
{
    return m_visibility.isSeen() && m_presenter.isShown();
}

double About::refreshRate()
{
    const QScreen *shownOn = screen();
    return shownOn ? shownOn->refreshRate() : 0;
}

void About::draw(double advance)
{
    step(m_scrollY, advance);
}

void About::step(double &ScrollY, double advance)
{
    // Times 1 exactly at the design's rate.
    ScrollY = ScrollY - CreditsStep * advance;
    for (Star &star : m_stars)
        StarField::move(star, m_bufferHeight, advance);
    // Black, the stars, the credits over them.
    m_credits.drawFrame(m_backBuffer, m_stars, ScrollY);

    // Compared in single precision, as the buffer's height is held.
    if (float(ScrollY) < -m_bufferHeight)
        ScrollY = m_bufferHeight;
}

void About::present()
{
    // Straight into the box's part of the window where the display allows,
    // else through Qt.
    const QRect inner = m_picture1->contentsRect();
    const QRect shown = m_backBuffer.rect() & QRect(QPoint(), inner.size());
    if (!m_presenter.present(this, m_backBuffer.image(), shown, m_picture1->mapTo(this, inner.topLeft())))
        m_picture1->repaint();
    Q_EMIT framePresented();
}

void About::setClock(FramePacer::Clock clock)
{
    m_turn.setClock(std::move(clock));
}

void About::showEvent(QShowEvent *event)
{
    if (m_lastPosition)
        move(*m_lastPosition);
    QDialog::showEvent(event);
}

void About::hideEvent(QHideEvent *event)
{
    m_lastPosition = pos();
    QDialog::hideEvent(event);
}

void About::StartSysInfo()
{
    const FileTest fileTest;
    if (!startSystemInformation(systemRegistry(), systemLauncher(), fileTest))
        Platform::messageBox(SysInfoUnavailableMessage, SysInfoErrorTitle, Platform::MessageIcon::Stop, this);
}

void About::okClicked()
{
    m_running = Flag::False;
    hide();
    // The dialog is still disabled: it is enabled once the loop has ended.
    Q_EMIT optionsDialogRequested();
    Q_EMIT helixLoopResumeRequested();
}

void About::reject()
{
    m_cmdOK->click();
}

void About::closeEvent(QCloseEvent *event)
{
    m_running = Flag::False;
    Q_EMIT helixLoopResumeRequested();
    // The close goes on, but only hides the box: it keeps its stars for the
    // next time it is shown.
    event->accept();
}
