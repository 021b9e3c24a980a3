// The live player's life: what it is made from, opening, the engine's events,
// starting a channel, closing and letting go.
#include "features/player/tv_state.h"

#include "core/diag.h"
#include "core/i18n.h"
#include "core/services.h"
#include "core/store.h"
#include "features/parental/pin.h"
#include "features/player/player_router.h"
#include "features/player/tv_columns.h"
#include "features/player/tv_mpris.h"
#include "playback/engine.h"
#include "provider/xtream_client.h"
#include "ui/controls.h"
#include "ui/navigator.h"

TvState::TvState(QObject *parent) : TvState(qz::Services::current(), parent) {}

TvState::TvState(qz::Services &services, QObject *parent)
    : QObject(parent)
    , _services(services)
    , _clockRef(services.clock())
    , _store(services.store())
    , _navigator(services.get<Navigator>())
    , _pin(services.get<Pin>())
    , _router(services.get<PlayerRouter>())
{
    // The live player always plays through libmpv, whatever the settings
    // choose for other players.
    _e = new MpvEngine(QStringLiteral("auto"), this);
    // Done here, before open() can start the first stream on this engine.
    _router.prepareEngine(*_e);

    // _tickTimer and _radioTimer are not in this group because they have to keep firing.
    _infoTimer.setSingleShot(true);
    _fanTimer.setSingleShot(true);
    _digitTimer.setSingleShot(true);
    _retryTimer.setSingleShot(true);
    _guideTimer.setSingleShot(true);
    _toastTimer.setSingleShot(true);
    _shiftTimer.setSingleShot(true);
    connect(&_infoTimer, &QzTimer::timeout, this, [this] {
        // The bar stays while a shift target is pending, since it is what shows the target.
        if (shown() && _shiftTarget == 0) {
            _infoOn = false;
            redraw();
        }
    });
    connect(&_fanTimer, &QzTimer::timeout, this, [this] {
        if (_fanOn && shown())
            _closeFan();
    });
    connect(&_digitTimer, &QzTimer::timeout, this, &TvState::commitDigits);
    connect(&_shiftTimer, &QzTimer::timeout, this, &TvState::commitShift);
    connect(&_radioTimer, &QzTimer::timeout, this, [this] { radioTick(_radioGen); });
    connect(&_retryTimer, &QzTimer::timeout, this, &TvState::retry);
    connect(&_tickTimer, &QzTimer::timeout, this, &TvState::tick);
    connect(&_guideTimer, &QzTimer::timeout, this, &TvState::loadGuideOfSelection);
    connect(&_toastTimer, &QzTimer::timeout, this, [this] {
        if (shown()) {
            _toast.clear();
            redraw();
        }
    });

    _groupColumn = new TvGroupColumn(*this);
    _channelColumn = new TvChannelColumn(*this);
    _guideColumn = new TvGuideColumn(*this);

    // A wrong PIN is told in the player's own toast.
    _pinMessages = new QzMessages(this);
    connect(_pinMessages, &QzMessages::changed, this, [this] {
        if (_pinMessages->shown() && shown())
            _msg(_pinMessages->text());
    });
    connect(&_pin, &Pin::opened, this, [this] { _groupColumn->refresh(); });

    // The player goes off screen when its screen closes, whoever closes it.
    auto check = [this] {
        // A key of 0 means no navigator screen is tied to the player, so there is none to watch.
        // _closed keeps a player that has closed itself from being taken down again.
        if (_screenKey && !_closed && !_navigator.isOpen(_screenKey))
            dispose();
    };
    connect(&_navigator, &Navigator::popped, this, check);
    connect(&_navigator, &Navigator::replaced, this, check);
    connect(&_navigator, &Navigator::generationChanged, this, check);
}

TvState::~TvState()
{
    dispose();
}

void TvState::setScreenKey(int key)
{
    if (key == _screenKey)
        return;
    _screenKey = key;
    emit screenKeyChanged();
}

// A value that is not a PlayRequest is ignored without a message.
void TvState::setRequest(const QVariant &request)
{
    if (request.canConvert<PlayRequest>())
        setRequest(request.value<PlayRequest>());
}

// Works only before open(); later requests are ignored, since the lists and _client are in use by
// then.
void TvState::setRequest(const PlayRequest &request)
{
    if (_opened)
        return;
    _req = request;
    _client = request.client;
    _channels = request.channels;
    _all = request.all.isEmpty() ? request.channels : request.all;
    // The first channel decides for the whole list.
    _radioMode = !_channels.isEmpty() && _channels.first().radio;
    _navHome = request.navHome || !_store.autostart();
    _list = _channels;
    _i = _list.isEmpty() ? -1 : std::clamp(request.index, 0, int(_list.size()) - 1);
    _group = request.group;
    // The browsed group and list start out equal to the playing ones. selectForPlayback() takes
    // them over when a programme is chosen.
    _pGroup = _group;
    _pList = _list;
    reloadFavs();
    // Needs _client from above, because the radio entry depends on it.
    buildNav();
    _groupColumn->refresh();
    _channelColumn->reset();
    emit requestChanged();
    redraw();
}

void TvState::reloadFavs()
{
    _favs.clear();
    if (_req.profileKey.isEmpty())
        return;
    for (qint64 id : _store.favorites(_req.profileKey))
        _favs.insert(id);
}

// Each key also serves as the name of its text in the translations.
void TvState::buildNav()
{
    _nav.clear();
    const auto add = [this](const QString &key, const QString &icon) {
        _nav << NavEntry{key, _services.texts().t(key), icon};
    };
    if (_navHome)
        add(QStringLiteral("home"), QStringLiteral("home"));
    add(QStringLiteral("live"), QStringLiteral("live_tv"));
    if (_client && _client->hasRadio())
        add(QStringLiteral("radio"), QStringLiteral("radio"));
    add(QStringLiteral("movies"), QStringLiteral("movie"));
    add(QStringLiteral("series"), QStringLiteral("video_library"));
    add(QStringLiteral("settings"), QStringLiteral("settings"));
    add(QStringLiteral("exit"), QStringLiteral("logout"));
}

QVariantList TvState::navList() const
{
    QVariantList out;
    for (const NavEntry &n : _nav)
        out << QVariantMap{{QStringLiteral("key"), n.key}, {QStringLiteral("label"), n.label}, {QStringLiteral("icon"), n.icon}};
    return out;
}

QObject *TvState::groupModel() const { return _groupColumn; }
QObject *TvState::channelModel() const { return _channelColumn; }
QObject *TvState::guideModel() const { return _guideColumn; }

// Works once. The order counts: the engine's signals are connected before _start() opens a stream,
// and _mpris exists before _start() reports the channel to it.
void TvState::open()
{
    if (_opened || _closed)
        return;
    _opened = true;
    subscribe();
    _tickTimer.start(tickMs);
    fetchOfs();
    _mpris = TvMpris::create(*this);
    _start(_i);
    // Only noted here; firstFrame() opens the fan once there is something on screen.
    _fanAsked = _req.openFan;
}

void TvState::firstFrame()
{
    if (std::exchange(_fanAsked, false) && shown() && !_fanOn)
        _openFan();
}

// The test that timers, replies and media keys go through before they act. Without a screen key,
// being opened and not closed is enough.
bool TvState::shown() const
{
    return _opened && !_closed && (_screenKey == 0 || _navigator.isOpen(_screenKey));
}

void TvState::subscribe()
{
    _subscriptions << connect(_e, &PlayEngine::size, this, [this](int w, int h) {
        _videoW = w;
        _videoH = h;
        redraw();
    });
    _subscriptions << connect(_e, &PlayEngine::ready, this, [this] {
        _failCount = 0;
        // The seek has to wait until the stream is ready. Taking the value out keeps a later ready
        // signal from seeking again.
        if (_pendingSeek > 0)
            _e->seekTo(std::exchange(_pendingSeek, 0));
        _loading = false;
        _failed = false;
        redraw();
        if (hasChannel() && channel().radio)
            _audRead(_radioGen);
    });
    _subscriptions << connect(_e, &PlayEngine::fatal, this, &TvState::_fail);
    _subscriptions << connect(_e, &PlayEngine::position, this, [this] { _posFresh = true; });
    _subscriptions << connect(_e, &MpvEngine::tracksStream, this, [this] {
        // Remembered tracks are applied once per channel start, and not before the engine lists
        // audio tracks; otherwise a later choice by the viewer would be overridden.
        if (_tracksApplied || !hasChannel() || _e->audioTracks().isEmpty())
            return;
        _tracksApplied = true;
        _applyRememberedTracks();
    });
    _subscriptions << connect(_e, &MpvEngine::playingStream, this, [this] { refreshMpris(); });
}

// Lets go of everything, and may be called again: the destructor, _close() and the navigator check
// all end here, and a null _e marks it as done.
void TvState::dispose()
{
    if (!_e)
        return;
    // Set first, so that shown() is false for whatever still arrives during the teardown.
    _closed = true;
    // Disconnected before the engine is disposed, so that its last signals cannot start a retry or
    // a redraw.
    for (const QMetaObject::Connection &c : std::as_const(_subscriptions))
        disconnect(c);
    _subscriptions.clear();
    for (QzTimer *t : {&_infoTimer, &_fanTimer, &_digitTimer, &_retryTimer, &_tickTimer, &_guideTimer, &_toastTimer,
                       &_shiftTimer, &_radioTimer})
        t->stop();
    _guideLatest.cancel();
    if (TvMpris *m = std::exchange(_mpris, nullptr)) {
        m->leave();
        m->deleteLater();
    }
    MpvEngine *e = std::exchange(_e, nullptr);
    e->dispose();
    // The view may still draw from it until it goes itself.
    e->deleteLater();
    _tasks.cancelAll();
}

qint64 TvState::now() const
{
    return _clockRef.nowMs();
}

// Radio is left out even when the provider marks it as archived.
bool TvState::isCatchup(const LiveChannel &ch) const
{
    return !ch.radio && ch.archive && ch.archiveDays > 0;
}

void TvState::redraw()
{
    emit changed();
}

// Fetches the offset in seconds that fmtSrvOf() adds to write times in the server's clock. It runs
// beside the start of the first channel, which needs no offset for live.
qz::Job<> TvState::fetchOfs()
{
    if (!_client)
        co_return;
    const qint64 ofs = co_await _client->_ofs();
    _serverOffset = ofs;
}

// Starts a channel live, and is also the way back to live from an archive programme or a
// timeshift. The index is clamped, so one past either end picks the nearest channel.
void TvState::_start(int index)
{
    if (_list.isEmpty() || !_e)
        return;
    _i = std::clamp(index, 0, int(_list.size()) - 1);
    // A copy, so it stays valid if _list changes during the calls below.
    const LiveChannel ch = _list.at(_i);
    _failCount = 0;
    _retryTimer.stop();
    _shiftTimer.stop();
    // All four at 0, with no _archiveItem, is what the rest of the player reads as being live.
    _pendingSeek = _pauseMark = _shiftTarget = _shiftStart = 0;
    _archiveItem.reset();
    _thumb.reset();
    _loading = true;
    _failed = false;
    _videoW = _videoH = 0;
    _tracksApplied = false;
    // The stream first: it opens on libmpv's threads while the screen
    // catches up here.
    _e->setTsHint(!ch.radio);
    if (_client)
        _e->open(_client->liveUrl(ch.streamId), true);
    redraw();
    Diag::add(QStringLiteral("win play %1 %2").arg(ch.streamId).arg(ch.name));
    _radio(ch);
    startGuide(ch.streamId);
    _showInfo();
    _channelColumn->refreshDrawn();
    refreshMpris();
}

qz::Job<> TvState::startGuide(qint64 id)
{
    co_await _loadEpg(id);
}

void TvState::tick()
{
    if (!shown())
        return;
    // Redraws only while something on screen moves with the clock: the bar, the fan or the
    // distance behind live.
    if (_infoOn || _fanOn || shifted()) {
        redraw();
        if (_fanOn) {
            _channelColumn->refreshDrawn();
            _guideColumn->refresh();
        }
    }
    // Desktop widgets follow the programme as it changes.
    refreshMpris();
}

void TvState::refreshMpris()
{
    // Null without a session bus, and again after dispose().
    if (_mpris)
        _mpris->refresh();
}

bool TvState::playing() const
{
    return _e && _e->playing();
}

// Calls from the bus can arrive while the player is closing, so each is checked against shown()
// first.
void TvState::mprisZap(int direction)
{
    if (shown())
        _zap(direction);
}

void TvState::mprisPlayPause()
{
    if (shown())
        _playPause();
}

void TvState::mprisStop()
{
    // As Back leaves the player; the main screen stays.
    if (shown() && !_req.root)
        _close();
}

// Closes with a result: the channel, its group and the action asked for, or none when no channel
// is there.
void TvState::_close()
{
    if (_closed)
        return;
    std::optional<QVariant> result;
    if (hasChannel())
        result = QVariant::fromValue(PlayResult{channel().streamId, _group, _action});
    Diag::add(QStringLiteral("win close ") + (_action.isEmpty() ? QStringLiteral("-") : _action));
    // Comes before the navigator closes the screen. Its popped signal then finds _closed set, and
    // the check in the constructor does nothing.
    dispose();
    _result = result;
    emit closed();
    if (_screenKey)
        _navigator.close(_screenKey, result);
}

bool TvState::spinnerOn() const
{
    // A failed start shows no spinner, and the store's setting can turn it off altogether.
    return _loading && !_failed && _store.showBuf();
}

SubtitleStyle TvState::subtitleStyle() const
{
    return MpvEngine::defaultSubtitleStyle();
}
