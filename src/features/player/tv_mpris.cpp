/*
 * Offers the live player on the D-Bus session bus as an MPRIS player, so that desktop media
 * controls can show the channel and zap, pause or stop it. create() hands out an object only once
 * join() has both the object path and a service name. Two adaptors answer the bus: their
 * properties are fixed or read through TvMpris from TvState, and their working slots call into
 * TvState. Changes are announced only by refresh(), which has to be called for them to be noticed.
 * Without QZ_HAVE_DBUS the same methods do nothing and create() gives null.
 */
#include "features/player/tv_mpris.h"

#include "features/player/tv_state.h"

#ifdef QZ_HAVE_DBUS

#include "core/diag.h"

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>

namespace {

// org.mpris.MediaPlayer2: who the player is.
class MprisRoot : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ canQuit)
    Q_PROPERTY(bool CanRaise READ canRaise)
    Q_PROPERTY(bool HasTrackList READ hasTrackList)
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(QStringList SupportedUriSchemes READ none)
    Q_PROPERTY(QStringList SupportedMimeTypes READ none)
public:
    explicit MprisRoot(TvMpris *parent) : QDBusAbstractAdaptor(parent) {}
    // Quit and raise are declared as not possible, in line with the empty slots below.
    bool canQuit() const { return false; }
    bool canRaise() const { return false; }
    bool hasTrackList() const { return false; }
    QString identity() const { return QStringLiteral("DI Rozuzu"); }
    QStringList none() const { return {}; }

public slots:
    void Raise() {}
    void Quit() {}
};

// org.mpris.MediaPlayer2.Player: the channel playing and its controls.
class MprisPlayer : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(double Rate READ one)
    Q_PROPERTY(double MinimumRate READ one)
    Q_PROPERTY(double MaximumRate READ one)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(double Volume READ one)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(bool CanGoNext READ yes)
    Q_PROPERTY(bool CanGoPrevious READ yes)
    Q_PROPERTY(bool CanPlay READ yes)
    Q_PROPERTY(bool CanPause READ yes)
    Q_PROPERTY(bool CanSeek READ no)
    Q_PROPERTY(bool CanControl READ yes)
public:
    // The TvMpris is also the parent and deletes this adaptor, so the pointer holds for the
    // adaptor's whole life.
    explicit MprisPlayer(TvMpris *parent) : QDBusAbstractAdaptor(parent), _m(parent) {}
    QString playbackStatus() const { return _m->playbackStatus(); }
    QVariantMap metadata() const { return _m->metadata(); }
    // Serves rate and volume alike. Equal lowest and highest rates tell the desktop that the speed
    // cannot be changed.
    double one() const { return 1.0; }
    // A fixed position goes with CanSeek being false and the seek slots doing nothing.
    qlonglong position() const { return 0; }
    bool yes() const { return true; }
    bool no() const { return false; }

public slots:
    void Next() { _m->tv().mprisZap(+1); }
    void Previous() { _m->tv().mprisZap(-1); }
    // TvState offers only a toggle, so Pause and Play look at the state first. Otherwise a second
    // Pause would start the picture again.
    void Pause()
    {
        if (_m->tv().playing())
            _m->tv().mprisPlayPause();
    }
    void Play()
    {
        if (!_m->tv().playing())
            _m->tv().mprisPlayPause();
    }
    void PlayPause() { _m->tv().mprisPlayPause(); }
    void Stop() { _m->tv().mprisStop(); }
    void Seek(qlonglong) {}
    void SetPosition(const QDBusObjectPath &, qlonglong) {}
    void OpenUri(const QString &) {}

signals:
    void Seeked(qlonglong position);

private:
    TvMpris *_m;
};

} // namespace

// Null means no session bus or no free name, and callers must allow for it. The object is a child
// of tv, which deletes it in the end.
TvMpris *TvMpris::create(TvState &tv)
{
    if (!QDBusConnection::sessionBus().isConnected())
        return nullptr;
    auto *m = new TvMpris(tv);
    if (!m->join()) {
        delete m;
        return nullptr;
    }
    return m;
}

TvMpris::TvMpris(TvState &tv) : QObject(&tv), _tv(tv)
{
    // Adaptors have to exist before join() registers the object, since only then are they exported
    // with it. Both belong to this object.
    new MprisRoot(this);
    new MprisPlayer(this);
}

TvMpris::~TvMpris()
{
    leave();
}

// The object is registered before the name, so whoever sees the name appear finds the player
// behind it. On failure nothing stays registered.
bool TvMpris::join()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.registerObject(objectPath, this, QDBusConnection::ExportAdaptors))
        return false;
    // A second player process on the same desktop takes a name of its own.
    for (const QString &name : {serviceBase, serviceBase + QStringLiteral(".instance%1").arg(QCoreApplication::applicationPid())}) {
        if (bus.registerService(name)) {
            // Kept because leave() must give back the very name obtained. Process 4242 may hold
            // the plain name or the one ending in .instance4242.
            _service = name;
            _joined = true;
            // What is true at the start counts as already known, so the first refresh() sends only
            // what has changed since.
            _lastStatus = playbackStatus();
            _lastMetadata = metadata();
            return true;
        }
    }
    bus.unregisterObject(objectPath);
    Diag::add(QStringLiteral("win mpris: no bus name"));
    return false;
}

void TvMpris::leave()
{
    // Makes a second call harmless and does nothing for an object that never joined, such as one
    // create() deletes.
    if (!std::exchange(_joined, false))
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterService(_service);
    bus.unregisterObject(objectPath);
}

QString TvMpris::playbackStatus() const
{
    if (!_tv.hasChannel())
        return QStringLiteral("Stopped");
    return _tv.playing() ? QStringLiteral("Playing") : QStringLiteral("Paused");
}

// Fits a channel into the fields meant for music: the running programme is the title, or the
// channel name if none is known, and the channel stands as artist and album. The programme is
// looked up at each call, so the result can change with time alone.
QVariantMap TvMpris::metadata() const
{
    QVariantMap m;
    if (!_tv.hasChannel())
        return m;
    const LiveChannel ch = _tv.channel();
    m.insert(QStringLiteral("mpris:trackid"),
             QVariant::fromValue(QDBusObjectPath(QStringLiteral("/org/dirozuzu/channel/%1").arg(ch.streamId))));
    const std::optional<EpgItem> now = _tv._nowOf(ch.streamId);
    m.insert(QStringLiteral("xesam:title"), now ? now->title : ch.name);
    m.insert(QStringLiteral("xesam:artist"), QStringList{ch.name});
    m.insert(QStringLiteral("xesam:album"), ch.name);
    // A channel without a positive number gets no track number.
    if (ch.num > 0)
        m.insert(QStringLiteral("xesam:trackNumber"), int(ch.num));
    // Only web addresses are passed on as artwork; any other icon text is left out.
    if (ch.icon.startsWith(QLatin1String("http://")) || ch.icon.startsWith(QLatin1String("https://")))
        m.insert(QStringLiteral("mpris:artUrl"), ch.icon);
    return m;
}

// Sends only what differs from the last values, all in one signal, and nothing if both are equal.
// The signal is built by hand because Qt's adaptors do not announce property changes themselves.
void TvMpris::refresh()
{
    if (!_joined)
        return;
    QVariantMap changed;
    const QString status = playbackStatus();
    if (status != _lastStatus) {
        _lastStatus = status;
        changed.insert(QStringLiteral("PlaybackStatus"), status);
    }
    const QVariantMap meta = metadata();
    if (meta != _lastMetadata) {
        _lastMetadata = meta;
        changed.insert(QStringLiteral("Metadata"), meta);
    }
    if (changed.isEmpty())
        return;
    QDBusMessage signal = QDBusMessage::createSignal(objectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                     QStringLiteral("PropertiesChanged"));
    // The interface name tells listeners which adaptor's properties changed. The empty list at the
    // end says that no property was invalidated without its new value being sent.
    signal << QStringLiteral("org.mpris.MediaPlayer2.Player") << changed << QStringList();
    QDBusConnection::sessionBus().send(signal);
}

#include "tv_mpris.moc"

#else

// The same answer as for a missing bus, so callers need no case of their own for builds without
// D-Bus.
TvMpris *TvMpris::create(TvState &)
{
    return nullptr;
}
TvMpris::TvMpris(TvState &tv) : QObject(&tv), _tv(tv) {}
TvMpris::~TvMpris() = default;
bool TvMpris::join() { return false; }
void TvMpris::leave() {}
void TvMpris::refresh() {}
QString TvMpris::playbackStatus() const { return {}; }
QVariantMap TvMpris::metadata() const { return {}; }

#endif
