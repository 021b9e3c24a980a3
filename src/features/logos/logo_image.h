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

// The "qzlogo" image provider: draws the logos that a Logos holds, decoded on
// worker threads at the size the Image asks for (its sourceSize), so that a
// long list of logos never holds up the user-interface thread. Image
// addresses come from Logos::imageUrl. A logo that cannot be decoded ends
// in an error (the box then shows the badge).
class LogoImageProvider : public QQuickAsyncImageProvider
{
public:
    explicit LogoImageProvider(Logos::Reader logos);
    QQuickImageResponse *requestImageResponse(const QString &id, const QSize &requestedSize) override;

    // The threads that decode (shared by every engine).
    static QThreadPool &decoders();

private:
    Logos::Reader _logos;
};
