#ifndef VRILLANE_HELIXFRAMES_H
#define VRILLANE_HELIXFRAMES_H

#include "helix/framerenderer.h"
#include "helix/helixmodel.h"
#include "platform/display/surface.h"
#include "settings/storedsettings.h"

#include <QImage>
#include <QRect>

#include <vector>

// The saver pictures a screenshot is checked against.
namespace HelixFrames {

inline const QSize Picture(FrameRenderer::DesignClientWidth, FrameRenderer::DesignClientHeight);

// Every frame the program can show for these options: at 4 degrees a frame
// the phases come round every 90 frames.
// The picture is of that size, the helix's axis at centerX; one larger than
// the design's, for a helix reaching past it, holds its rows moved down by
// rowShift.
inline std::vector<QImage> framesFor(const HelixOptions &options, const QSize &picture = Picture,
                                     std::int16_t centerX = 160, std::int16_t rowShift = 0)
{
    HelixModel model;
    model.storeFields(options);
    model.allocateLines();
    model.SetColors(HelixModel::True);
    model.updateTiltFactor();
    Surface buffer;
    buffer.create(picture.width(), picture.height());
    std::vector<QImage> frames;
    for (int i = 0; i < 90; ++i) {
        FrameRenderer::renderFrame(model, buffer, centerX, rowShift);
        frames.push_back(buffer.image().copy());
    }
    return frames;
}

// A first run's helix (atom A blue, B red), fast enough to come round in 90
// frames.
inline HelixOptions firstRunAtSpeed4()
{
    HelixOptions options = StoredSettings::defaultOptions();
    options.ColorA = 0x00FF0000;
    options.ColorB = 0x000000FF;
    options.Fart = 4;
    return options;
}

// The picture at place, each pixel a zoom x zoom block, is one of frames,
// and everything of shot outside it is black.
inline bool showsAFrame(const QImage &shot, const QRect &place, int zoom, const std::vector<QImage> &frames)
{
    if (shot.isNull())
        return false;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            if (!place.contains(x, y) && (shot.pixel(x, y) & 0xffffffu) != 0)
                return false;
        }
    }
    const QRect visible = place.intersected(shot.rect());
    for (const QImage &frame : frames) {
        bool same = true;
        for (int y = visible.top(); y <= visible.bottom() && same; ++y) {
            for (int x = visible.left(); x <= visible.right() && same; ++x)
                same = ((shot.pixel(x, y) ^ frame.pixel((x - place.x()) / zoom, (y - place.y()) / zoom))
                        & 0xffffffu)
                        == 0;
        }
        if (same)
            return true;
    }
    return false;
}

} // namespace HelixFrames

#endif
