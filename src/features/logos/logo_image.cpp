#include "features/logos/logo_image.h"

#include "features/logos/logos.h"

#include <QBuffer>
#include <QImageReader>
#include <QQuickTextureFactory>
#include <QRunnable>
#include <QThreadPool>

#include <atomic>

namespace {

// Pictures larger than this in either direction are not decoded at all
// (a logo of 100 000 × 100 000 pixels would be gigabytes once decoded).
constexpr int kMaxSide = 8192;

class LogoResponse : public QQuickImageResponse, public QRunnable
{
public:
    LogoResponse(QString address, QSize box) : _address(std::move(address)), _box(box) { setAutoDelete(false); }

    void run() override
    {
        if (!_cancelled.load()) {
            const QByteArray bytes = Logos::bytesForDecode(_address);
            if (bytes.isEmpty())
                _error = QStringLiteral("no logo");
            else {
                _image = decodeLogo(bytes, _box);
                if (_image.isNull())
                    _error = QStringLiteral("not a picture");
            }
        }
        emit finished();
    }

    QQuickTextureFactory *textureFactory() const override
    {
        return QQuickTextureFactory::textureFactoryForImage(_image);
    }
    QString errorString() const override { return _error; }
    void cancel() override { _cancelled.store(true); }

private:
    QString _address;
    QSize _box;
    QImage _image;
    QString _error;
    std::atomic<bool> _cancelled{false};
};

} // namespace

QImage decodeLogo(const QByteArray &bytes, QSize box)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (size.isValid()) {
        if (size.width() > kMaxSide || size.height() > kMaxSide)
            return {};
        if (box.isValid() && !box.isEmpty())
            reader.setScaledSize(size.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    }
    QImage image = reader.read();
    if (!image.isNull() && !size.isValid() && box.isValid() && !box.isEmpty())
        image = image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

LogoImageProvider::LogoImageProvider() = default;

QThreadPool &LogoImageProvider::decoders()
{
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(2);
        return p;
    }();
    return *pool;
}

QQuickImageResponse *LogoImageProvider::requestImageResponse(const QString &id, const QSize &requestedSize)
{
    auto *response = new LogoResponse(Logos::addressOfImage(id), requestedSize);
    decoders().start(response);
    return response;
}
