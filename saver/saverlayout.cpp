#include "saver/saverlayout.h"

#include "app/rounding.h"
#include "helix/framerenderer.h"
#include "helix/helixmodel.h"
#include "platform/display/surface.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>

namespace SaverLayout {

namespace {

// Centred as the main window centres its frame: half the area less half
// the picture, rounded half to even.
QRect centred(const QSize &picture, const QRect &area, int zoom)
{
    const QSize size = picture * zoom;
    const int x = RoundToInt32(area.width() / 2.0 - size.width() / 2.0);
    const int y = RoundToInt32(area.height() / 2.0 - size.height() / 2.0);
    return QRect(area.topLeft() + QPoint(x, y), size);
}

// The pixels an atom's stroke paints around its point, exactly as the
// surface paints them; for pens wider than any monitor cares about, what
// the pen's reach can touch.
QRect atomFootprint(int penWidth)
{
    const int reach = std::max(1, (penWidth + 1) / 2);
    if (penWidth > 64)
        return QRect(QPoint(-reach, -reach), QPoint(1 + reach, 1 + reach));
    const int middle = reach + 2;
    Surface scratch;
    scratch.create(2 * middle + 2, 2 * middle + 2);
    scratch.segment(middle, middle, middle + 1, middle + 1, penWidth, 0xffffff);
    // The point itself, where the rung line starts or ends.
    return scratch.drawnRect().translated(-middle, -middle) | QRect(0, 0, 1, 1);
}

// The window [start, start + length) of a span from first to last
// (inclusive) that holds as much of the helix's part, from reachFirst to
// reachLast, as length allows: all of it where it fits, else its middle.
int cropStart(int first, int last, int reachFirst, int reachLast, int length)
{
    if (last - first + 1 <= length)
        return first;
    const int reachLength = reachLast - reachFirst + 1;
    if (reachLength <= length)
        return std::max(first, reachLast + 1 - length);
    return reachFirst + (reachLength - length) / 2;
}

} // namespace

QRect helixReach(const HelixModel &model, int centerX)
{
    const int n = model.linesUpperBound();
    if (n < 0)
        return QRect();
    const double lineSpace = model.LineSpace();
    const std::int16_t half = RoundToInt16(HelixModel::halfStack(n, lineSpace));
    const double s = std::sin(HelixModel::Degree(model.Tilt()));
    // Rows are linear in the rung's index: the first and the last are the
    // extremes.
    const int first = RoundToInt16(HelixModel::rungRow(half, 0, lineSpace, s));
    const int last = RoundToInt16(HelixModel::rungRow(half, n, lineSpace, s));
    int left = 0, right = 0, up = 0, down = 0;
    for (int d = 0; d < HelixModel::TableSize; ++d) {
        left = std::min<int>(left, model.XOffset(d));
        right = std::max<int>(right, model.XOffset(d));
        up = std::min<int>(up, model.YOffset(d));
        down = std::max<int>(down, model.YOffset(d));
    }
    const QRect points(QPoint(centerX + left, std::min(first, last) + up),
                       QPoint(centerX + right, std::max(first, last) + down));
    const QRect atom = atomFootprint(model.Atom());
    return QRect(points.topLeft() + atom.topLeft(), points.bottomRight() + atom.bottomRight());
}

Picture picture(const HelixModel &model, const QSize &limit)
{
    const QRect design(0, 0, FrameRenderer::DesignClientWidth, FrameRenderer::DesignClientHeight);
    const std::int16_t designCenter = RoundToInt16(design.width() / 2.0);
    const Picture unchanged { design.size(), designCenter, 0 };
    QRect reach;
    try {
        reach = helixReach(model, designCenter);
    } catch (const std::exception &) {
        // Options the renderer fails on: it reports them with the first frame.
        return unchanged;
    }
    if (reach.isEmpty() || design.contains(reach))
        return unchanged;
    const QSize most = limit.expandedTo(design.size());
    const QRect whole = design | reach;
    const int x = cropStart(whole.left(), whole.right(), reach.left(), reach.right(), most.width());
    const int y = cropStart(whole.top(), whole.bottom(), reach.top(), reach.bottom(), most.height());
    const QRect kept = QRect(x, y, most.width(), most.height()) & whole;
    if (kept.left() < -0x7fff || kept.top() < -0x7fff || designCenter - kept.left() > 0x7fff)
        return unchanged;
    return { kept.size(), std::int16_t(designCenter - kept.left()), std::int16_t(-kept.top()) };
}

// The division rounds down: a picture 200 high on a monitor 1080 high gives 1080 / 400 = 2.
int automaticZoom(const QSize &picture, int monitorHeight, int maximum)
{
    if (picture.height() <= 0)
        return 1;
    // N x height <= monitorHeight / 2.
    const int zoom = monitorHeight / (2 * picture.height());
    // The inner max keeps the upper bound from falling below 1, the lower one, as std::clamp
    // requires.
    return std::clamp(zoom, 1, std::max(1, maximum));
}

QList<Place> places(const QSize &picture, const QRect &windowRect, const QList<QRect> &monitors, int zoom,
                    int maximumZoom)
{
    QList<Place> result;
    for (const QRect &monitor : monitors) {
        const QRect covered = monitor.intersected(windowRect);
        if (covered.isEmpty())
            continue;
        const int n = zoom > 0 ? zoom : automaticZoom(picture, monitor.height(), maximumZoom);
        // The shift turns root window coordinates into the window's own.
        result.append({ n, centred(picture, covered.translated(-windowRect.topLeft()), n) });
    }
    // The list is never empty, which SaverPanel::layOut relies on.
    if (result.isEmpty()) {
        const int n = zoom > 0 ? zoom : 1;
        result.append({ n, centred(picture, QRect(QPoint(0, 0), windowRect.size()), n) });
    }
    return result;
}

bool fitBuffer(Surface &buffer, std::int16_t &centerX, std::int16_t &rowShift, const HelixModel &model,
               const QSize &limit)
{
    const Picture fitted = picture(model, limit);
    if (!buffer.isNull() && fitted.size == buffer.image().size() && fitted.centerX == centerX
        && fitted.rowShift == rowShift)
        return false;
    buffer.create(fitted.size.width(), fitted.size.height());
    centerX = fitted.centerX;
    rowShift = fitted.rowShift;
    return true;
}

void magnify(const QImage &source, const QRect &rect, QImage &target, int zoom)
{
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        const auto *from = reinterpret_cast<const quint32 *>(source.constScanLine(y));
        auto *first = reinterpret_cast<quint32 *>(target.scanLine(y * zoom));
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const quint32 pixel = from[x];
            for (int k = 0; k < zoom; ++k)
                first[x * zoom + k] = pixel;
        }
        const std::size_t bytes = std::size_t(rect.width()) * std::size_t(zoom) * 4;
        for (int k = 1; k < zoom; ++k)
            std::memcpy(target.scanLine(y * zoom + k) + std::size_t(rect.left()) * std::size_t(zoom) * 4,
                        first + rect.left() * zoom, bytes);
    }
}

} // namespace SaverLayout
