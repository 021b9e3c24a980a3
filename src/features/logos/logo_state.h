#pragma once

#include "features/logos/logos.h"

#include <QObject>
#include <QQmlEngine>
#include <QUrl>

#include <memory>

namespace qz {
class Services;
}

// What one logo box shows (ChannelLogo.qml): nothing while the first
// download of its address runs, the picture once there are bytes, and the
// channel's badge when there is no usable logo: no address, a download that
// gave none, or a picture that cannot be decoded.
class LogoState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString address READ address WRITE setAddress NOTIFY addressChanged)
    Q_PROPERTY(Look look READ look NOTIFY lookChanged)
    Q_PROPERTY(QUrl image READ image NOTIFY imageChanged)
    // Set by the view when the picture cannot be decoded.
    Q_PROPERTY(bool decodeFailed READ decodeFailed WRITE setDecodeFailed NOTIFY lookChanged)
    Q_PROPERTY(bool showBadge READ showBadge NOTIFY lookChanged)
    Q_PROPERTY(bool showPicture READ showPicture NOTIFY lookChanged)
public:
    enum Look { Empty, Badge, Picture };
    Q_ENUM(Look)

    // Made by QML: the logos of the current services.
    explicit LogoState(QObject *parent = nullptr);
    explicit LogoState(qz::Services &services, QObject *parent = nullptr);

    QString address() const { return _address; }
    void setAddress(const QString &address);
    Look look() const { return _look; }
    QUrl image() const;
    bool decodeFailed() const { return _decodeFailed; }
    void setDecodeFailed(bool failed);
    bool showBadge() const { return _look == Badge || (_look == Picture && _decodeFailed); }
    bool showPicture() const { return _look == Picture && !_decodeFailed; }

signals:
    void addressChanged();
    void lookChanged();
    void imageChanged();

protected:
    // The state of a picture of other pictures than channel logos (posters).
    LogoState(Logos &pictures, QObject *parent);
    // What the image address carries before the address (the provider's options).
    virtual QString imagePath() const { return {}; }

private:
    void update(bool addressChanged);

    Logos &_logos;
    QString _address;
    Look _look = Badge;
    bool _decodeFailed = false;
    std::shared_ptr<Logos::Download> _download;
    QMetaObject::Connection _done;
};

// What one poster box shows (Poster.qml of the movie tabs): as a logo box,
// with the posters' own downloads and cache (Posters), the placeholder in
// place of the badge, and the picture decoded cropped to fill the box with
// rounded corners of `radius` device pixels.
class PosterState : public LogoState
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int radius READ radius WRITE setRadius NOTIFY imageChanged)
public:
    explicit PosterState(QObject *parent = nullptr);
    explicit PosterState(qz::Services &services, QObject *parent = nullptr);

    int radius() const { return _radius; }
    void setRadius(int r);

protected:
    QString imagePath() const override;

private:
    int _radius = 0;
};
