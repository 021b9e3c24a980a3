/*
 * Turns an image id into a picture without blocking the caller. Each request creates a response,
 * which queues a decode job on a small shared thread pool; the job fetches the bytes through its
 * Logos reader, decodes them to the requested box and reports back by signal, and the response
 * then stores the picture and announces that it has finished. A radius below zero selects the
 * fitted decoding, zero or more the covering one with rounded corners. Response and job share only
 * the cancel flag, which either may outlive the other to use.
 */
#include "features/logos/logo_image.h"

#include "features/logos/logos.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QQuickTextureFactory>
#include <QRunnable>
#include <QThreadPool>

#include <atomic>
#include <memory>

namespace {

// Pictures larger than this in either direction are not decoded at all
// (a logo of 100 000 × 100 000 pixels would be gigabytes once decoded).
constexpr int kMaxSide = 8192;
// Counted in pixels, width times height: 1920 × 1080 is above it, 1024 × 1024 is not.
constexpr qint64 kScaledDecodeAbove = 1024 * 1024;

// The decoding of one logo on a worker. It only reports its picture; the
// response it reports to may be gone by then (the connection then drops it).
class DecodeJob : public QObject, public QRunnable
{
    Q_OBJECT
public:
    DecodeJob(Logos::Reader logos, QString address, QSize box, int radius,
              std::shared_ptr<std::atomic<bool>> cancelled)
        : _logos(std::move(logos)), _address(std::move(address)), _box(box), _radius(radius),
          _cancelled(std::move(cancelled))
    {
    }
    // Reports in every case, with a null image when cancelled or without bytes, because the
    // response finishes only on this signal. Cancelling is noticed only before the work starts; a
    // decode under way runs to its end. The pool deletes the job afterwards, as is the default for
    // a QRunnable.
    void run() override
    {
        QImage image;
        if (!_cancelled->load()) {
            const QByteArray bytes = _logos.bytes(_address);
            if (!bytes.isEmpty())
                image = _radius >= 0 ? decodeCover(bytes, _box, _radius) : decodeLogo(bytes, _box);
        }
        emit decoded(image);
    }
signals:
    void decoded(const QImage &image);

private:
    Logos::Reader _logos;
    QString _address;
    QSize _box;
    int _radius; // < 0: fitted, not covered
    std::shared_ptr<std::atomic<bool>> _cancelled;
};

class LogoResponse : public QQuickImageResponse
{
public:
    LogoResponse(const Logos::Reader &logos, const QString &address, QSize box, int radius)
    {
        auto *job = new DecodeJob(logos, address, box, radius, _cancelled);
        // Connected before the job starts, since it could otherwise report and be deleted first.
        // The signal comes from a pool thread, so the lambda is queued to the response's own
        // thread and _image needs no lock.
        connect(job, &DecodeJob::decoded, this, [this](const QImage &image) {
            _image = image;
            if (_image.isNull())
                _error = QStringLiteral("no picture");
            emit finished();
        });
        LogoImageProvider::decoders().start(job);
    }

    QQuickTextureFactory *textureFactory() const override
    {
        return QQuickTextureFactory::textureFactoryForImage(_image);
    }
    QString errorString() const override { return _error; }
    void cancel() override { _cancelled->store(true); }

private:
    QImage _image;
    QString _error;
    std::shared_ptr<std::atomic<bool>> _cancelled = std::make_shared<std::atomic<bool>>(false);
};

} // namespace

QImage decodeLogo(const QByteArray &bytes, QSize box)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Asks for the size without decoding the pixels, so oversized pictures are turned away
    // cheaply.
    const QSize size = reader.size();
    const bool fit = box.isValid() && !box.isEmpty();
    if (size.isValid()) {
        if (size.width() > kMaxSide || size.height() > kMaxSide)
            return {};
        // JPEG decodes straight to a smaller size, much faster than the whole
        // picture; other formats only save memory that way (and decode more
        // slowly), which pays off for big pictures only.
        const bool big = qint64(size.width()) * size.height() > kScaledDecodeAbove;
        if (fit && (reader.format() == "jpeg" || big)) {
            // The lower limit keeps very flat pictures alive: 4000 × 10 fitted into 100 × 100
            // would round to 100 × 0 and becomes 100 × 1.
            reader.setScaledSize(size.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
            return reader.read();
        }
    }
    QImage image = reader.read();
    // Scales only when the size differs from the fitted one. Small pictures are enlarged too: 50 ×
    // 25 in a 100 × 100 box becomes 100 × 50.
    if (!image.isNull() && fit && image.size() != image.size().scaled(box, Qt::KeepAspectRatio))
        image = image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

QImage decodeCover(const QByteArray &bytes, QSize box, int radius)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    const bool fit = box.isValid() && !box.isEmpty();
    if (size.isValid() && (size.width() > kMaxSide || size.height() > kMaxSide))
        return {};
    // Only JPEG is reduced while decoding here; other formats are read whole and scaled below.
    if (fit && size.isValid() && reader.format() == "jpeg")
        reader.setScaledSize(size.scaled(box, Qt::KeepAspectRatioByExpanding).expandedTo(QSize(1, 1)));
    QImage image = reader.read();
    if (image.isNull())
        return {};
    if (fit) {
        if (image.size() != image.size().scaled(box, Qt::KeepAspectRatioByExpanding))
            image = image.scaled(box, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        // Cuts the overflow evenly: 400 × 200 for a 100 × 100 box is first scaled to 200 × 100,
        // then loses 50 columns on each side.
        image = image.copy(QRect(QPoint((image.width() - box.width()) / 2, (image.height() - box.height()) / 2), box));
    }
    if (radius <= 0)
        return image;
    // Drawn into a new image because the decoded one may have no alpha channel for the corners. A
    // new QImage holds undefined pixels, hence the fill.
    QImage out(image.size(), QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(image.size())), radius, radius);
    p.setClipPath(path);
    p.drawImage(0, 0, image);
    p.end();
    return out;
}

LogoImageProvider::LogoImageProvider(Logos::Reader logos, Shape shape) : _logos(std::move(logos)), _shape(shape) {}

QThreadPool &LogoImageProvider::decoders()
{
    // Created on first use and never deleted. At most two logos decode at once; further jobs wait
    // in the pool's queue.
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(2);
        return p;
    }();
    return *pool;
}

QQuickImageResponse *LogoImageProvider::requestImageResponse(const QString &id, const QSize &requestedSize)
{
    int radius = -1;
    // The id "12/<address>" gives 12. Text that is no number gives 0, and negative values are
    // raised to 0, since a negative radius would select the fitted decoding.
    if (_shape == Shape::RoundedCover)
        radius = std::max(0, id.section(QLatin1Char('/'), 0, 0).toInt());
    return new LogoResponse(_logos, Logos::addressOfImage(id), requestedSize, radius);
}

#include "logo_image.moc"
