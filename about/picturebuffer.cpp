/*
 * Makes and drops the image, raising the serial so stale drawing is noticed.
 */
#include "about/picturebuffer.h"

void PictureBuffer::create(int width, int height)
{
    m_image = QImage(width, height, QImage::Format_RGB32);
    m_image.fill(0xff000000u);
    ++m_serial;
}

void PictureBuffer::release()
{
    m_image = QImage();
    ++m_serial;
}
