#include "features/logos/logo_state.h"

LogoState::LogoState(QObject *parent) : QObject(parent) {}

void LogoState::setAddress(const QString &address)
{
    if (address == _address && (_download || address.isEmpty()))
        return;
    _address = address;
    QObject::disconnect(_done);
    _download.reset();
    _decodeFailed = false;
    if (!_address.isEmpty()) {
        Logos &logos = Logos::get();
        _download = logos.download(_address);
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
        const Logos::Look l = Logos::look(*_download, Logos::get().known(_address));
        next = l == Logos::Look::Picture ? Picture : l == Logos::Look::Badge ? Badge : Empty;
    }
    if (next == _look && !addressChanged)
        return;
    _look = next;
    emit lookChanged();
}

QUrl LogoState::image() const
{
    return _look == Picture ? Logos::imageUrl(_address) : QUrl();
}

void LogoState::setDecodeFailed(bool failed)
{
    if (_decodeFailed == failed)
        return;
    _decodeFailed = failed;
    emit lookChanged();
}
