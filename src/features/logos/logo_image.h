#pragma once

#include "features/logos/logos.h"

#include <QImage>
#include <QQuickAsyncImageProvider>
#include <QSize>

class QThreadPool;

// A logo decoded straight to the size it is drawn at (the largest size that
// fits the box without distortion); a null image when the bytes are no
// picture. box: the box in device pixels; an invalid box keeps the
// picture's own size.
QImage decodeLogo(const QByteArray &bytes, QSize box);
// A picture decoded to cover the box exactly (scaled to fill it, the
// overflow cut off evenly), with corners rounded by radius pixels (outside
// them transparent); a null image when the bytes are no picture. An invalid
// box keeps the picture's own size.
QImage decodeCover(const QByteArray &bytes, QSize box, int radius);

// The "qzlogo" image provider: draws the logos that a Logos holds, decoded on
// worker threads at the size the Image asks for (its sourceSize), so that a
// long list of logos never holds up the user-interface thread. Image
// addresses come from Logos::imageUrl. A logo that cannot be decoded ends
// in an error (the box then shows the badge).
//
// The same provider draws posters (Shape::RoundedCover): their image ids
// carry the corner radius in device pixels before the address
// ("12/<address>", Logos::image with a path).
class LogoImageProvider : public QQuickAsyncImageProvider
{
public:
    enum class Shape { Fit, RoundedCover };
    explicit LogoImageProvider(Logos::Reader logos, Shape shape = Shape::Fit);
    QQuickImageResponse *requestImageResponse(const QString &id, const QSize &requestedSize) override;

    // The threads that decode (shared by every engine).
    static QThreadPool &decoders();

private:
    Logos::Reader _logos;
    Shape _shape;
};
