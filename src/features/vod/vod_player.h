#pragma once

#include "core/tasks.h"
#include "features/player/play_request.h"
#include "features/tracks/win_menu.h"
#include "playback/engine.h"
#include "playback/engine_types.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QVariant>

class Clock;
class Navigator;
class QzTimer;
class Store;
namespace qz {
class Services;
}

// Controller of the movie and episode player (VodPlayer.qml): one stream
// address played through its own engine, a control bar with the title, the
// position, a progress bar and four buttons (seek back, play/pause, seek
// forward, settings), seeking by keys (faster while held), wheel, click and
// drag, the track and picture menu, two retries of a failing stream before
// the failure box, and the end of the movie closing the player.
//
// Where a movie or episode was left is kept per account (resume::); playing
// it again asks once whether to go on from there or start from the beginning.
class VodState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int screenKey READ screenKey WRITE setScreenKey NOTIFY screenKeyChanged)
    Q_PROPERTY(QVariant request READ request WRITE setRequest NOTIFY requestChanged)
    Q_PROPERTY(MpvEngine *engine READ engine CONSTANT)
    Q_PROPERTY(QString title READ title NOTIFY requestChanged)
    Q_PROPERTY(bool barVisible READ barVisible NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool failed READ failed NOTIFY changed)
    Q_PROPERTY(bool menuOpen READ menuOpen NOTIFY changed)
    Q_PROPERTY(WinMenuState *menu READ menu NOTIFY changed)
    Q_PROPERTY(int focusIndex READ focusIndex NOTIFY changed)
    Q_PROPERTY(int fit READ fit NOTIFY changed)
    Q_PROPERTY(SubtitleStyle subtitleStyle READ subtitleStyle CONSTANT)
    Q_PROPERTY(bool playing READ playing NOTIFY changed)
    Q_PROPERTY(bool showPause READ showPause NOTIFY changed)
    Q_PROPERTY(bool dragging READ dragging NOTIFY changed)
    // Redrawn every 500 ms while the bar shows, and at once on a seek or a drag.
    Q_PROPERTY(QString posText READ posText NOTIFY tick)
    Q_PROPERTY(QString durText READ durText NOTIFY tick)
    Q_PROPERTY(double played READ played NOTIFY tick)
    Q_PROPERTY(double buffered READ buffered NOTIFY tick)
public:
    static constexpr qint64 refreshMs = 500;
    static constexpr qint64 hideMs = 4000;
    static constexpr qint64 hideFocusedMs = 8000;
    static constexpr qint64 retryMs = 2000;
    static constexpr int retries = 2;
    static constexpr qint64 stepMs = 10000;
    // A seek builds on the one before it for this long: libmpv reports the
    // new position only once it has got there.
    static constexpr qint64 seekSettleMs = 1000;
    enum Button { NoButton = -1, Back10 = 0, PlayPause = 1, Forward10 = 2, Settings = 3 };
    Q_ENUM(Button)

    // Made by QML: the current services.
    explicit VodState(QObject *parent = nullptr);
    explicit VodState(qz::Services &services, QObject *parent = nullptr);
    ~VodState() override;

    qz::TaskScope &tasks() { return _tasks; }

    int screenKey() const { return _screenKey; }
    void setScreenKey(int key);
    QVariant request() const { return QVariant::fromValue(_request); }
    void setRequest(const QVariant &request);
    const PlayRequest &playRequest() const { return _request; }

    MpvEngine *engine() const { return _e; }
    QString title() const { return _request.title; }
    bool barVisible() const { return _bar; }
    bool loading() const { return _loading; }
    bool failed() const { return _failed; }
    bool menuOpen() const { return _menu != nullptr; }
    WinMenuState *menu() const { return _menu; }
    int focusIndex() const { return _focus; }
    int fit() const { return _fit; }
    SubtitleStyle subtitleStyle() const { return _subStyle; }
    bool playing() const;
    bool showPause() const { return !playing() && !_loading && !_failed && !_bar; }
    bool dragging() const { return _drag >= 0; }
    QString posText() const;
    QString durText() const;
    double played() const;
    double buffered() const;
    int failures() const { return _failures; }
    // The last position handed to the engine by a seek, −1 before any.
    qint64 lastSeek() const { return _lastSeek; }

    // Starts playing (the view calls it once its properties are set).
    Q_INVOKABLE void start();

    // A key press; false when the player does not handle it.
    Q_INVOKABLE bool key(int key, int modifiers, bool autoRepeat);
    // A key release (never consumed; the releases of a held key's
    // auto-repeat are part of the hold and are not passed here).
    Q_INVOKABLE void keyReleased();

    // The pointer.
    Q_INVOKABLE void clickVideo();
    Q_INVOKABLE void doubleClickVideo();
    Q_INVOKABLE void rightClickVideo();
    Q_INVOKABLE void pointerMoved();
    Q_INVOKABLE void wheel(double dy);
    Q_INVOKABLE void press(int button);
    Q_INVOKABLE void progressClick(double x, double width);
    Q_INVOKABLE void progressDrag(double x, double width);
    Q_INVOKABLE void progressRelease();

    // The same as the keys and buttons do.
    void seekBy(qint64 d);
    void toggle();
    void openMenu();
    void closeMenu();
    void exit();

signals:
    void screenKeyChanged();
    void requestChanged();
    void changed();
    void tick();
    // The menu closed: the view gives the keyboard focus back to the player.
    void focusBack();
    // The player leaves (its screen closes).
    void closing();

private:
    void show(bool focus);
    void hideTimeout();
    void seekTo(qint64 ms);
    void fatal(const QString &text);
    void ready();
    void tracksChanged();
    void retry();
    void setFit(FitMode::Value fit);
    void setBar(bool visible);
    void finish();
    void saveResume();
    bool seekKey(bool forward, bool autoRepeat);
    qint64 shownPos() const;
    qz::Job<> run();

    qz::Services &_services;
    Navigator &_nav;
    Store &_store;
    Clock &_clock;
    MpvEngine *_e;
    QzTimer *_hide;
    QzTimer *_refresh;
    QzTimer *_retry;
    PlayRequest _request;
    QString _itemId;
    SubtitleStyle _subStyle;
    int _screenKey = 0;
    bool _started = false;
    bool _bar = true;
    bool _loading = true;
    bool _failed = false;
    bool _tracksApplied = false;
    bool _ended = false;      // played to its end: nothing to resume
    bool _everPlayed = false; // a ready came
    bool _closing = false;
    int _focus = NoButton;
    int _repeats = 0;
    int _failures = 0;
    int _fit = FitMode::Fit;
    qint64 _drag = -1;
    qint64 _lastSeek = -1;
    qint64 _lastSeekAt = 0;
    qint64 _resumeAt = 0;     // where the stream starts, until it plays
    QPointer<WinMenuState> _menu;
    qz::TaskScope _tasks;     // last: its work ends before the rest goes
};
