/*
 * Drives one movie or episode from start() until its screen closes. start() connects the engine
 * and launches run(), which may ask about a kept position before opening the stream; ready() and
 * fatal() then report how it went, fatal() also carrying the normal end. Keys, pointer and buttons
 * meet in seekBy(), toggle(), show() and openMenu(), which share the bar, focus and menu state.
 * Leaving by exit() or at the end of the stream goes through finish(), which saves the position
 * and closes the screen.
 */
#include "features/vod/vod_player.h"

#include "core/clock.h"
#include "core/diag.h"
#include "core/i18n.h"
#include "core/services.h"
#include "core/store.h"
#include "features/tracks/tracks.h"
#include "features/tracks/win_menu.h"
#include "features/vod/resume.h"
#include "features/vod/vod_rules.h"
#include "platform/host_services.h"
#include "playback/engine.h"
#include "playback/engine_rules.h"
#include "ui/navigator.h"

VodState::VodState(QObject *parent) : VodState(qz::Services::current(), parent) {}

VodState::VodState(qz::Services &services, QObject *parent)
    : QObject(parent)
    , _services(services)
    , _nav(services.get<Navigator>())
    , _store(services.store())
    , _clock(services.clock())
    , _e(new MpvEngine(QStringLiteral("auto"), this))
    , _hide(new QzTimer(this))
    , _refresh(new QzTimer(this))
    , _retry(new QzTimer(this))
    , _subStyle(winSubs(false, services.store()))
{
    // These two fire once per start: show() arms the hiding again and fatal() the retry, while
    // _refresh keeps repeating.
    _hide->setSingleShot(true);
    _retry->setSingleShot(true);
    connect(_hide, &QzTimer::timeout, this, &VodState::hideTimeout);
    connect(_retry, &QzTimer::timeout, this, &VodState::retry);
    connect(_refresh, &QzTimer::timeout, this, [this] {
        if (_bar)
            emit tick();
    });
}

VodState::~VodState()
{
    _hide->stop();
    _refresh->stop();
    _retry->stop();
    // Covers a player destroyed without finish(). It comes before dispose() because the position
    // and duration are read from the engine.
    if (_started && !_closing)
        saveResume();
    _e->dispose();
}

void VodState::setScreenKey(int key)
{
    if (key == _screenKey)
        return;
    _screenKey = key;
    emit screenKeyChanged();
}

void VodState::setRequest(const QVariant &request)
{
    // A variant holding another type becomes a default PlayRequest.
    _request = request.value<PlayRequest>();
    emit requestChanged();
}

bool VodState::playing() const
{
    return _e->playing();
}

void VodState::start()
{
    if (_started)
        return;
    _started = true;
    connect(_e, &PlayEngine::ready, this, &VodState::ready);
    connect(_e, &PlayEngine::fatal, this, &VodState::fatal);
    connect(_e, &MpvEngine::tracksStream, this, &VodState::tracksChanged);
    connect(_e, &MpvEngine::playingStream, this, [this] { emit changed(); });
    _refresh->setSingleShot(false);
    _refresh->start(refreshMs);
    Diag::add(QStringLiteral("win vod ") + _request.title);
    // run() looks up the kept position by this id, so it has to be set first.
    _itemId = resume::itemId(_request.url);
    run();
}

qz::Job<> VodState::run()
{
    // Left before its end last time: go on from there, or from the beginning.
    if (const std::optional<qint64> at = resume::position(_store, _request.profileKey, _itemId)) {
        const std::optional<int> answer =
            co_await _nav.ask(_request.title, {qz::t(QStringLiteral("resume")), qz::t(QStringLiteral("from_start"))},
                              qz::t(QStringLiteral("resume_at")).arg(vod_rules::tm(*at)), 0);
        // No answer means leaving without opening the stream. The kept position survives, because
        // saveResume() writes nothing before a first ready().
        if (!answer) {
            exit();
            co_return;
        }
        // Answer 0 is the first choice, "resume"; with the other one _resumeAt stays 0 and the
        // start property becomes "none".
        if (*answer == 0)
            _resumeAt = *at;
    }
    // libmpv starts the file there itself, so the beginning is never shown;
    // a retry before it plays starts there too.
    _e->setProp(QStringLiteral("start"), _resumeAt > 0 ? engine_rules::seekSeconds(_resumeAt) : QStringLiteral("none"));
    co_await _e->open(_request.url, false);
    show(false);
}

void VodState::ready()
{
    // Playing again clears the count, so a later interruption gets its full number of retries.
    _failures = 0;
    _loading = false;
    _everPlayed = true;
    // The start offset is meant for the first successful opening; cleared here, it no longer
    // applies to a later open().
    if (_resumeAt > 0) {
        _resumeAt = 0;
        _e->setProp(QStringLiteral("start"), QStringLiteral("none"));
    }
    emit changed();
}

void VodState::fatal(const QString &text)
{
    // The end of the stream arrives by the same signal as errors. _ended must be set before
    // finish(), so that saveResume() forgets the item instead of keeping a position.
    if (text == QLatin1String("completed")) {
        _ended = true;
        finish();
        return;
    }
    if (_failed)
        return;
    ++_failures;
    // With retries at 2, the first and second failure in a row each wait 2 s and reopen; the third
    // sets _failed, after which further errors are ignored.
    if (_failures <= retries) {
        _retry->start(retryMs);
        return;
    }
    _retry->stop();
    _failed = true;
    _loading = false;
    emit changed();
}

void VodState::retry()
{
    if (_closing || _e->isDisposed())
        return;
    _e->open(_request.url, false);
}

void VodState::tracksChanged()
{
    emit changed();
    // Tracks are applied once, at the first list that contains audio; later track signals only
    // refresh the view.
    if (_tracksApplied || _e->audioTracks().isEmpty())
        return;
    _tracksApplied = true;
    winApplyTracks(*_e, std::nullopt, _store);
}

void VodState::setBar(bool visible)
{
    if (_bar == visible)
        return;
    _bar = visible;
    emit changed();
}

void VodState::show(bool focus)
{
    // Focus goes to play/pause only when no button has it, so show(true) never moves an existing
    // focus. show(false) does not clear it either.
    if (focus && _focus < 0)
        _focus = PlayPause;
    _bar = true;
    _hide->start(_focus >= 0 ? hideFocusedMs : hideMs);
    emit changed();
    emit tick();
}

void VodState::hideTimeout()
{
    // The bar stays while paused, dragging or in the menu. The timer is single-shot, so after such
    // a skipped timeout the bar hides only once show() has armed it again.
    if (!playing() || _drag >= 0 || _menu)
        return;
    _bar = false;
    _focus = NoButton;
    emit changed();
}

void VodState::toggle()
{
    if (playing())
        _e->pause();
    else
        _e->play();
    show(_focus >= 0);
}

void VodState::seekTo(qint64 ms)
{
    // Target and time are noted before the engine is asked, so seekBy() and shownPos() can use
    // them until it catches up.
    _lastSeek = ms;
    _lastSeekAt = _clock.nowMs();
    _e->seekTo(ms);
    emit tick();
}

void VodState::seekBy(qint64 d)
{
    // Seeks in quick succession (a held key) build on each other, not on
    // the position libmpv has not reported yet.
    const bool settling = _lastSeek >= 0 && _clock.nowMs() - _lastSeekAt < seekSettleMs;
    // At 60 s, two quick steps of 10 s lead to 70 s and then 80 s, even if the engine still
    // reports 60 s.
    const qint64 from = settling ? _lastSeek : _e->pos();
    seekTo(vod_rules::seekTarget(from, _e->duration(), d));
    show(_focus >= 0);
}

bool VodState::seekKey(bool forward, bool autoRepeat)
{
    _repeats = autoRepeat ? _repeats + 1 : 0;
    // Repeats that do not seek still count as handled, so the held key is not passed on between
    // steps.
    if (const std::optional<qint64> step = vod_rules::seekStep(_repeats))
        seekBy(forward ? *step : -*step);
    return true;
}

bool VodState::key(int key, int modifiers, bool autoRepeat)
{
    const bool alt = modifiers & Qt::AltModifier;
    const bool ok = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Select;
    // Full screen is checked first, so that Alt+Enter is not taken for a plain OK further down.
    if (key == Qt::Key_F11 || ((key == Qt::Key_Return || key == Qt::Key_Enter) && alt)) {
        if (!autoRepeat)
            Host::get().toggleFullScreen();
        return true;
    }
    // One press takes back one step: first the button focus, then the bar if the stream is
    // playing, then the player itself. Auto-repeat is swallowed, so holding the key does not run
    // through them and leave.
    if (key == Qt::Key_Escape || key == Qt::Key_Backspace || key == Qt::Key_Back) {
        if (autoRepeat)
            return true;
        if (_focus >= 0) {
            _focus = NoButton;
            show(false);
        } else if (_bar && playing()) {
            _hide->stop();
            setBar(false);
        } else {
            exit();
        }
        return true;
    }
    // Keys that get this far with the menu open just close it and have no other effect.
    if (_menu) {
        closeMenu();
        return true;
    }
    if (key == Qt::Key_M || key == Qt::Key_Menu) {
        if (!autoRepeat)
            openMenu();
        return true;
    }
    if (key == Qt::Key_Space || key == Qt::Key_MediaTogglePlayPause || key == Qt::Key_MediaPlay
        || key == Qt::Key_MediaPause || key == Qt::Key_P) {
        if (!autoRepeat)
            toggle();
        return true;
    }
    // Without a focused button, left and right seek; with one, they move along the buttons
    // instead. Down leads from the first mode to the second.
    if (_focus < 0) {
        if (key == Qt::Key_Left || key == Qt::Key_AudioRewind)
            return seekKey(false, autoRepeat);
        if (key == Qt::Key_Right || key == Qt::Key_AudioForward)
            return seekKey(true, autoRepeat);
        if (key == Qt::Key_Down) {
            show(true);
            return true;
        }
        // OK toggles playback only when the bar is visible; otherwise it first brings the bar up.
        if (ok) {
            if (!autoRepeat) {
                if (_bar)
                    toggle();
                else
                    show(false);
            }
            return true;
        }
        if (key == Qt::Key_Up || key == Qt::Key_I) {
            show(false);
            return true;
        }
        return false;
    }
    if (key == Qt::Key_Left)
        _focus = std::max(0, _focus - 1);
    else if (key == Qt::Key_Right)
        _focus = std::min(int(Settings), _focus + 1);
    else if (key == Qt::Key_Up)
        _focus = NoButton;
    else if (ok && !autoRepeat)
        press(_focus);
    // Restarts the longer hide time after a move or press. If the press opened the menu,
    // openMenu() has cleared the focus, and the bar is not brought back over it.
    if (_focus >= 0)
        show(false);
    emit changed();
    return true;
}

void VodState::keyReleased()
{
    _repeats = 0;
}

void VodState::clickVideo()
{
    if (_menu)
        closeMenu();
    else if (_bar)
        toggle();
    else
        show(false);
}

void VodState::doubleClickVideo()
{
    Host::get().toggleFullScreen();
}

void VodState::rightClickVideo()
{
    openMenu();
}

void VodState::pointerMoved()
{
    if (!_menu)
        show(false);
}

void VodState::wheel(double dy)
{
    // Wheel up goes back 10 s, wheel down goes forward.
    seekBy(dy > 0 ? -stepMs : stepMs);
}

void VodState::press(int button)
{
    switch (button) {
    case Back10: seekBy(-stepMs); break;
    case PlayPause: toggle(); break;
    case Forward10: seekBy(stepMs); break;
    case Settings: openMenu(); break;
    default: break;
    }
}

void VodState::progressClick(double x, double width)
{
    if (_e->duration() > 0)
        seekTo(vod_rules::positionAt(x, width, _e->duration()));
    show(false);
}

void VodState::progressDrag(double x, double width)
{
    // Dragging only moves the shown position; the engine seeks once, on release.
    _drag = vod_rules::positionAt(x, width, _e->duration());
    emit changed();
    emit tick();
}

void VodState::progressRelease()
{
    // Clears _drag before seeking, since shownPos() would otherwise go on showing the drag.
    // Without a drag the value is −1 and no seek follows; the duration check prevents a jump to 0
    // when the length is unknown.
    const qint64 at = std::exchange(_drag, -1);
    if (at >= 0 && _e->duration() > 0)
        seekTo(at);
    show(false);
}

void VodState::openMenu()
{
    if (_menu)
        return;
    _hide->stop();
    QList<WinMenuItem> items = winTrackItems(*_e, FitMode::Value(_fit), [this](FitMode::Value f) { setFit(f); });
    _menu = new WinMenuState(std::move(items), [this] { closeMenu(); }, this);
    _bar = false;
    _focus = NoButton;
    emit changed();
}

void VodState::closeMenu()
{
    if (!_menu)
        return;
    // _menu is cleared first, so a nested closeMenu() returns at once. Deletion is deferred
    // because this call may come from the menu's own callback.
    WinMenuState *m = _menu;
    _menu = nullptr;
    m->close();
    m->deleteLater();
    emit changed();
    emit focusBack();
}

void VodState::setFit(FitMode::Value fit)
{
    if (_fit == fit)
        return;
    _fit = fit;
    emit changed();
}

void VodState::exit()
{
    // Only leaving on request ends full screen; the end of the stream calls finish() directly and
    // leaves it as it is.
    if (Host::get().isFullScreen())
        Host::get().setFullScreen(false);
    finish();
}

void VodState::finish()
{
    if (_closing)
        return;
    // Makes leaving a one-time step and tells the destructor that the position has been dealt
    // with. Saving comes before the screen is closed, while the engine can still report where it
    // is.
    _closing = true;
    _retry->stop();
    saveResume();
    emit closing();
    _nav.back(_screenKey);
}

void VodState::saveResume()
{
    const QString account = _request.profileKey;
    if (account.isEmpty() || _itemId.isEmpty())
        return;
    if (_ended) {
        resume::forget(_store, account, _itemId);
        return;
    }
    // A stream that never played leaves what was kept as it was.
    if (!_everPlayed)
        return;
    // The task is not awaited. It takes account and id by value, so it does not depend on this
    // object's strings afterwards.
    resume::remember(_store, account, _itemId, _e->pos(), _e->duration());
}

QString VodState::posText() const
{
    return vod_rules::tm(shownPos());
}

QString VodState::durText() const
{
    return _e->duration() < 1 ? QString() : vod_rules::tm(_e->duration());
}

double VodState::played() const
{
    return vod_rules::fraction(shownPos(), _e->duration());
}

double VodState::buffered() const
{
    return vod_rules::fraction(_e->buffer(), _e->duration());
}

qint64 VodState::shownPos() const
{
    // A drag wins over a recent seek, and that over the engine's report. Otherwise the bar could
    // jump back to the old position just after a seek.
    if (_drag >= 0)
        return _drag;
    if (_lastSeek >= 0 && _clock.nowMs() - _lastSeekAt < seekSettleMs)
        return _lastSeek;
    return _e->pos();
}
