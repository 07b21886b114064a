// Draws the frame the program shows at start-up for the options in its
// store, and saves it as a binary PPM:
//   vrillane_referenceframe <file.ppm>
// The options are the ones the program's own start-up settles on (the
// Options dialog, loaded hidden, gives the atom colours); the frame is drawn
// by the renderer alone into a buffer of its own, not by the window. With a
// Speed of 0 every frame is that one, so the window on the screen can be
// compared with it pixel for pixel.
#include "helix/framerenderer.h"
#include "helix/helixmodel.h"
#include "helix/rud.h"
#include "platform/display/surface.h"

#include <QApplication>
#include <QImage>
#include <QString>

#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fputs("usage: vrillane_referenceframe <file.ppm>\n", stderr);
        return 2;
    }
    RUD *window = RUD::instance();
    window->startUp();
    HelixModel model = *window;
    Surface buffer;
    buffer.create(FrameRenderer::DesignClientWidth, FrameRenderer::DesignClientHeight);
    FrameRenderer::renderFrame(model, buffer, window->CenterX());
    if (!buffer.image().convertToFormat(QImage::Format_RGB888).save(QString::fromLocal8Bit(argv[1]), "PPM")) {
        std::fprintf(stderr, "vrillane_referenceframe: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
