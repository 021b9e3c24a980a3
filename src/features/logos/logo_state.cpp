/*
 * Works out which of three looks a QML box has for its address. setAddress() takes a shared
 * download from the picture store, and update() derives the look from it and from any earlier
 * result, at once and again when the download reports done.
 */
#include "features/logos/logo_state.h"

#include "core/services.h"
#include "features/logos/posters.h"

LogoState::LogoState(QObject *parent) : LogoState(qz::Services::current(), parent) {}

LogoState::LogoState(qz::Services &services, QObject *parent) : LogoState(services.get<Logos>(), parent) {}

LogoState::LogoState(Logos &pictures, QObject *parent) : QObject(parent), _logos(pictures) {}

void LogoState::setAddress(const QString &address)
{
    if (address == _address && (_download || address.isEmpty()))
        return;
    _address = address;
    // The download may be shared with other boxes and finish later, so its signal is cut before
    // the pointer is let go.
    QObject::disconnect(_done);
    _download.reset();
    _decodeFailed = false;
    if (!_address.isEmpty()) {
        _download = _logos.download(_address);
        if (!_download->finished())
            _done = connect(_download.get(), &Logos::Download::done, this, [this] { update(false); });
    }
    emit addressChanged();
    update(true);
}

void LogoState::update(bool addressChanged)
{
    Look next = Badge;
    if (_download) {
        const Logos::Look l = Logos::look(*_download, _logos.known(_address));
        next = l == Logos::Look::Picture ? Picture : l == Logos::Look::Badge ? Badge : Empty;
    }
    // A new address changes the image URL even when the look stays Picture, so the signals then go
    // out regardless.
    if (next == _look && !addressChanged)
        return;
    _look = next;
    emit lookChanged();
    emit imageChanged();
}

QUrl LogoState::image() const
{
    return _look == Picture ? _logos.image(_address, imagePath()) : QUrl();
}

void LogoState::setDecodeFailed(bool failed)
{
    if (_decodeFailed == failed)
        return;
    _decodeFailed = failed;
    emit lookChanged();
}

PosterState::PosterState(QObject *parent) : PosterState(qz::Services::current(), parent) {}

PosterState::PosterState(qz::Services &services, QObject *parent) : LogoState(services.get<Posters>(), parent) {}

void PosterState::setRadius(int r)
{
    r = std::max(0, r);
    if (r == _radius)
        return;
    _radius = r;
    emit imageChanged();
}

QString PosterState::imagePath() const
{
    // The radius is part of the image URL, so a new radius makes the view load the picture again.
    return QString::number(_radius);
}
