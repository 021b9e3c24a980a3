#pragma once

#include "core/clock.h"
#include "core/store.h"
#include "core/tasks.h"
#include "features/player/play_request.h"
#include "features/tracks/win_menu.h"
#include "playback/engine.h"
#include "playback/engine_types.h"
#include "provider/epg.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QSet>
#include <QVariant>

#include <array>

#include <functional>
#include <memory>
#include <optional>

class Navigator;
class Pin;
class PlayerRouter;
class QzMessages;
class Store;
class TvChannelColumn;
class TvGroupColumn;
class TvGuideColumn;
class TvMpris;
class XtreamClient;
namespace qz {
class Services;
}

// One entry of the track and picture menu as the live player hands it over:
// the menu draws the entries and runs the chosen one's action.
struct TvMenuEntry {
    QString label;
    QString icon;        // icon name, empty: a radio mark
    QColor colour;
    bool header = false; // a section title: not chosen
    bool selected = false;
    std::function<void()> action;
};

// The live TV player: the controller of the full-screen TvPlayer view. It
// plays one channel of a channel list through its own libmpv engine and holds
// everything the view draws over the picture: the info bar, the channel list
// overlay (the "fan": navigation, categories, channels, guide), the channel
// number being typed, toasts, the loading and error states and the exit box.
// Every rule lives here; the view only draws and forwards keys and taps.
//
// The view hands in its screen key and the request ("request", a PlayRequest
// in a QVariant), calls open() once and firstFrame() after its first frame.
// Controller tests do the same without a window.
class TvState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int screenKey READ screenKey WRITE setScreenKey NOTIFY screenKeyChanged)
    Q_PROPERTY(QVariant request READ request WRITE setRequest NOTIFY requestChanged)
    Q_PROPERTY(MpvEngine *engine READ engine CONSTANT)
    Q_PROPERTY(int fit READ fit NOTIFY changed)
    Q_PROPERTY(SubtitleStyle subtitleStyle READ subtitleStyle NOTIFY changed)
    // Layers over the picture.
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool failed READ failed NOTIFY changed)
    Q_PROPERTY(bool spinnerOn READ spinnerOn NOTIFY changed)
    Q_PROPERTY(bool infoOn READ infoOn NOTIFY changed)
    Q_PROPERTY(bool fanOn READ fanOn NOTIFY changed)
    Q_PROPERTY(bool exitOn READ exitOn NOTIFY changed)
    Q_PROPERTY(int exitSel READ exitSel NOTIFY changed)
    Q_PROPERTY(bool menuOn READ menuOn NOTIFY changed)
    Q_PROPERTY(WinMenuState *menu READ menu NOTIFY changed)
    Q_PROPERTY(bool askOn READ askOn NOTIFY changed)
    Q_PROPERTY(QString digits READ digits NOTIFY changed)
    Q_PROPERTY(QString toast READ toast NOTIFY changed)
    Q_PROPERTY(bool radioMode READ radioMode NOTIFY requestChanged)
    Q_PROPERTY(bool root READ root NOTIFY requestChanged)
    // The current channel and the info bar.
    Q_PROPERTY(bool hasChannel READ hasChannel NOTIFY changed)
    Q_PROPERTY(qint64 channelId READ channelId NOTIFY changed)
    Q_PROPERTY(QString channelNum READ channelNum NOTIFY changed)
    Q_PROPERTY(QString channelIcon READ channelIcon NOTIFY changed)
    Q_PROPERTY(bool channelRadio READ channelRadio NOTIFY changed)
    Q_PROPERTY(QString channelTitle READ channelTitle NOTIFY changed)
    Q_PROPERTY(QString quality READ quality NOTIFY changed)
    Q_PROPERTY(QColor qualityColour READ qualityColour NOTIFY changed)
    Q_PROPERTY(QString sizeText READ sizeText NOTIFY changed)
    Q_PROPERTY(QString audioCodec READ audioCodec NOTIFY changed)
    Q_PROPERTY(QString audioInfo READ audioInfo NOTIFY changed)
    Q_PROPERTY(QString clock READ clock NOTIFY changed)
    Q_PROPERTY(bool hasNow READ hasNow NOTIFY changed)
    Q_PROPERTY(QString nowTimes READ nowTimes NOTIFY changed)
    Q_PROPERTY(QString nowTitle READ nowTitle NOTIFY changed)
    Q_PROPERTY(double nowProgress READ nowProgress NOTIFY changed)
    Q_PROPERTY(QString nextText READ nextText NOTIFY changed)
    // The info bar's programme rows as they are drawn: live, shifted or
    // playing an archive programme.
    Q_PROPERTY(QString barLead READ barLead NOTIFY changed)
    Q_PROPERTY(QString barTitle READ barTitle NOTIFY changed)
    Q_PROPERTY(bool barTitleBold READ barTitleBold NOTIFY changed)
    Q_PROPERTY(double barProgress READ barProgress NOTIFY changed)
    Q_PROPERTY(QString barRow3 READ barRow3 NOTIFY changed)
    Q_PROPERTY(bool barShifted READ barShifted NOTIFY changed)
    Q_PROPERTY(bool barPending READ barPending NOTIFY changed)
    Q_PROPERTY(QString recText READ recText NOTIFY changed)
    // Catch-up: the ask box, the preview while shifting.
    Q_PROPERTY(int askSel READ askSel NOTIFY changed)
    Q_PROPERTY(QString askTitle READ askTitle NOTIFY changed)
    Q_PROPERTY(bool thumbOn READ thumbOn NOTIFY changed)
    Q_PROPERTY(QString thumbSheet READ thumbSheet NOTIFY changed)
    Q_PROPERTY(int thumbFrame READ thumbFrame NOTIFY changed)
    Q_PROPERTY(QString thumbTime READ thumbTime NOTIFY changed)
    // Radio.
    Q_PROPERTY(QString songTitle READ songTitle NOTIFY changed)
    Q_PROPERTY(QString coverUrl READ coverUrl NOTIFY changed)
    Q_PROPERTY(QString radioNow READ radioNow NOTIFY changed)
    Q_PROPERTY(QVariantList audioChips READ audioChips NOTIFY changed)
    // The fan.
    Q_PROPERTY(int fanCol READ fanCol NOTIFY changed)
    Q_PROPERTY(int navSel READ navSel NOTIFY changed)
    Q_PROPERTY(int groupSel READ groupSel NOTIFY changed)
    Q_PROPERTY(int chanSel READ chanSel NOTIFY changed)
    Q_PROPERTY(int epgSel READ epgSel NOTIFY changed)
    Q_PROPERTY(QVariantList nav READ navList NOTIFY requestChanged)
    Q_PROPERTY(QObject *groupModel READ groupModel CONSTANT)
    Q_PROPERTY(QObject *channelModel READ channelModel CONSTANT)
    Q_PROPERTY(QObject *guideModel READ guideModel CONSTANT)
    Q_PROPERTY(QString detailChannel READ detailChannel NOTIFY changed)
    Q_PROPERTY(QString detailTitle READ detailTitle NOTIFY changed)
    Q_PROPERTY(QString detailTimes READ detailTimes NOTIFY changed)
    Q_PROPERTY(QString detailText READ detailText NOTIFY changed)
    Q_PROPERTY(bool guideEmpty READ guideEmpty NOTIFY changed)

public:
    // Timings a user sees.
    static constexpr qint64 infoMs = 5000;
    static constexpr qint64 infoKeepMs = 8000;
    static constexpr qint64 fanMs = 30000;
    static constexpr qint64 digitMs = 1500;
    static constexpr qint64 retryMs = 2000;
    static constexpr qint64 tickMs = 1000;
    static constexpr qint64 guideMs = 250;
    static constexpr qint64 toastMs = 3000;
    static constexpr int failShownFrom = 3;
    static constexpr int maxRetries = 30;
    static constexpr int nowRunning = 3;          // short-guide requests at once
    static constexpr qint64 nowFreshMs = 10 * 60 * 1000;
    static constexpr int pageStep = 8;
    // Rows of the fan's columns, in pixels.
    static constexpr int navRowH = 64;
    static constexpr int groupRowH = 40;
    static constexpr int channelRowH = 52;
    static constexpr int guideRowH = 46;
    static constexpr int navColW = 84;
    static constexpr int fanAnimMs = 180;
    static constexpr int scrollMs = 120;

    // Made by QML: the current services.
    explicit TvState(QObject *parent = nullptr);
    TvState(qz::Services &services, QObject *parent = nullptr);
    ~TvState() override;

    qz::TaskScope &tasks() { return _tasks; }

    int screenKey() const { return _screenKey; }
    void setScreenKey(int key);
    QVariant request() const { return QVariant::fromValue(_req); }
    void setRequest(const QVariant &request);
    void setRequest(const PlayRequest &request);

    // Starts playing (the view calls it once it is built).
    Q_INVOKABLE void open();
    // The view's first frame is on screen: the fan opens now when asked to.
    Q_INVOKABLE void firstFrame();
    // Whether the player is still on screen: async work that finds it gone
    // changes nothing.
    bool shown() const;

    // --- Input from the view ----------------------------------------------
    // A key press or repeat; true when the player consumed it.
    Q_INVOKABLE bool key(int key, int modifiers, bool repeat);
    Q_INVOKABLE void tapPicture();
    Q_INVOKABLE void doubleTapPicture();
    Q_INVOKABLE void secondaryTapPicture();
    Q_INVOKABLE void wheel(int deltaY);
    Q_INVOKABLE void tapNav(int index);
    Q_INVOKABLE void tapGroup(int index);
    Q_INVOKABLE void tapChannel(int index);
    Q_INVOKABLE void tapGuide(int index);
    Q_INVOKABLE void tapExit(int button);
    // The widths of the fan's navigation, categories, channels and guide
    // columns and of its details panel for a screen width and focused column
    // (0 where hidden).
    Q_INVOKABLE QList<qreal> fanWidths(qreal screenWidth, int column) const;

    // --- What the view draws ----------------------------------------------
    MpvEngine *engine() const { return _e; }
    int fit() const { return int(_fit); }
    SubtitleStyle subtitleStyle() const;
    bool loading() const { return _loading; }
    bool failed() const { return _failed; }
    bool spinnerOn() const;
    bool infoOn() const { return _infoOn; }
    bool fanOn() const { return _fanOn; }
    bool exitOn() const { return _exitOn; }
    int exitSel() const { return _exitSel; }
    bool menuOn() const { return _menuOn; }
    WinMenuState *menu() const { return _menu; }
    bool askOn() const { return _askOn; }
    QString digits() const { return _digits; }
    QString toast() const { return _toast; }
    bool radioMode() const { return _radioMode; }
    bool root() const { return _req.root; }
    bool navHome() const { return _navHome; }
    bool hasChannel() const { return _i >= 0 && _i < _list.size(); }
    LiveChannel channel() const { return hasChannel() ? _list.at(_i) : LiveChannel{}; }
    qint64 channelId() const { return channel().streamId; }
    QString channelNum() const { return hasChannel() ? QString::number(_list.at(_i).num) : QString(); }
    QString channelIcon() const { return channel().icon; }
    bool channelRadio() const { return channel().radio; }
    QString channelTitle() const;
    QString quality() const;
    QColor qualityColour() const;
    QString sizeText() const;
    QString audioCodec() const { return _audioCodec; }
    QString audioInfo() const { return _audioInfo; }
    QString clock() const;
    bool hasNow() const;
    QString nowTimes() const;
    QString nowTitle() const;
    double nowProgress() const;
    QString nextText() const;
    int fanCol() const { return _fanCol; }
    int navSel() const { return _navSel; }
    int groupSel() const { return _groupSel; }
    int chanSel() const { return _chanSel; }
    int epgSel() const { return _epgSel; }
    QVariantList navList() const;
    QObject *groupModel() const;
    QObject *channelModel() const;
    QObject *guideModel() const;
    QString detailChannel() const;
    QString detailTitle() const;
    QString detailTimes() const;
    QString detailText() const;
    bool guideEmpty() const { return _epgList.isEmpty(); }

    // --- State, for tests and the players' neighbours ---------------------
    const QList<LiveChannel> &list() const { return _list; }
    int index() const { return _i; }
    QString group() const { return _group; }
    const QList<LiveChannel> &all() const { return _all; }
    QList<ChannelGroup> groups() const { return _req.groups; }
    int failCount() const { return _failCount; }
    QString action() const { return _action; }
    QString pGroup() const { return _pGroup; }
    const QList<LiveChannel> &pList() const { return _pList; }
    const QList<EpgItem> &epgList() const { return _epgList; }
    std::optional<LiveChannel> epgChannel() const { return _epgChannel; }
    QSet<qint64> favs() const { return _favs; }
    bool nowCached(qint64 id) const { return _nowCache.contains(id); }
    bool epgCached(qint64 id) const { return _epgCache.contains(id); }
    int nowActive() const { return _nowActive; }
    const QList<qint64> &nowQueue() const { return _nowQueue; }
    qint64 serverOffset() const { return _serverOffset; }
    bool tracksApplied() const { return _tracksApplied; }
    bool retryPending() const { return _retryTimer.isActive(); }
    // What the player closed with (nothing while open or without a channel).
    std::optional<QVariant> result() const { return _result; }
    bool isClosed() const { return _closed; }

    // The programme running now on a channel, from its full guide, else its
    // short guide; none when neither has one.
    std::optional<EpgItem> _nowOf(qint64 id) const;
    // How far a programme has run, 0 … 1.
    double _prog(const EpgItem &item) const;

    // --- Playing ------------------------------------------------------------
    void _start(int index);
    void _zap(int direction);
    void _digit(int value);
    // The digit of a main-keyboard or keypad key, or -1.
    static int _digitOf(int key);
    void _showInfo(bool keep = false);
    void _msg(const QString &text);
    // A channel's full guide: from the cache while it is fresh (epgRefresh
    // minutes), else fetched (the short guide when the full one is empty).
    qz::Job<QList<EpgItem>> _loadEpg(qint64 id);
    void _fail(const QString &message);
    void _close();
    void _playPause();
    void _fullscreen();

    // --- The track and picture menu ---------------------------------------
    void _openMenu();
    void _closeMenu();
    // The menu's entries: the favourite entry, then the track and picture
    // sections.
    QList<TvMenuEntry> _menuItems();
    // Applies the tracks remembered for the channel playing, once per start,
    // when its audio tracks are known.
    void _applyRememberedTracks();
    // The remembered tracks of the channel playing: none without a profile
    // or an entry.
    std::optional<Store::ChTrack> rememberedTracks() const;
    // The menu's track and picture sections.
    QList<TvMenuEntry> trackMenuItems();
    // A track chosen in the menu ("a" or "s", and the choice), remembered
    // for the channel playing.
    void chooseTrack(const QString &kind, const QString &choice);
    void setFit(FitMode::Value fit);

    // --- The fan --------------------------------------------------------------
    void _openFan();
    void _closeFan();
    void _armFan();
    void _selC(int index);
    void _selG(int index);
    QList<LiveChannel> _chOf(const QString &key) const;
    qz::Job<> _grpOpen(int index);
    void _playFromFan();
    void _navGo(int index);
    // A channel row of a TV channel is drawn: its programme running now is
    // wanted.
    void _wantNow(qint64 id);
    void _nowPump();

    // --- Catch-up and timeshift ------------------------------------------
    static constexpr qint64 shiftCommitMs = 900;
    static constexpr qint64 liveNearMs = 60000;   // closer to now than this is live
    static constexpr qint64 pauseShiftMs = 15000; // a longer pause resumes where it paused
    static constexpr qint64 resumeNearMs = 10000;
    static constexpr qint64 maxSeekMs = 59000;
    static constexpr int fastRepeats = 48;        // held this long, a step is 5 minutes

    // Days a channel's archive keeps (values from 32 on count hours).
    static int archiveWindowDays(const LiveChannel &ch);
    bool _canArc(const LiveChannel &ch, const EpgItem &item) const;
    // A timeshift address of minutes from start (ms), in the provider's
    // wall-clock time.
    QString _tsUrl(const LiveChannel &ch, qint64 start, qint64 minutes) const;
    static QString tsUrlOf(const QString &base, qint64 id, qint64 start, qint64 minutes, qint64 offsetSecs);
    // An instant as the provider's wall clock writes it: "h" 20240310-20,
    // else 2024-03-10:20-37.
    QString _fmtSrv(qint64 t, const QString &kind) const;
    static QString fmtSrvOf(qint64 t, qint64 offsetSecs, const QString &kind);
    void _openUrl(const QString &address);
    void _openFrom(qint64 t);
    void _playArchive(const EpgItem &item);
    void _playFrom(qint64 t, qint64 near = liveNearMs);
    // The wall-clock time being watched.
    qint64 _watchWall() const;
    QString _behind(qint64 t) const;
    void _shiftKey(int direction, bool repeat);
    // A failure while shifted or playing an archive programme.
    void _failShifted(const QString &message);
    // Resuming after a pause may continue from the pause point; true when
    // that took over.
    bool _resumeFromPause();
    bool _askKey(int key, bool repeat);
    Q_INVOKABLE void _askGo(int button);
    void _epgGo(const EpgItem &item);

    qint64 shiftStart() const { return _shiftStart; }
    qint64 shiftTarget() const { return _shiftTarget; }
    qint64 pauseMark() const { return _pauseMark; }
    qint64 pendingSeek() const { return _pendingSeek; }
    int repeatCount() const { return _repeatCount; }
    std::optional<EpgItem> archiveItem() const { return _archiveItem; }
    std::optional<EpgItem> askItem() const { return _askItem; }
    QString archiveUrl() const { return _archiveUrl; }
    bool shiftPending() const { return _shiftTimer.isActive(); }
    int askSel() const { return _askSel; }
    QString askTitle() const { return _askItem ? _askItem->title : QString(); }
    QString barLead() const;
    QString barTitle() const;
    bool barTitleBold() const;
    double barProgress() const; // below 0: no bar
    QString barRow3() const;
    bool barShifted() const { return shifted(); }
    bool barPending() const { return _shiftTarget != 0; }
    QString recText() const;

    // --- Preview pictures ---------------------------------------------------
    struct HttpAnswer {
        int status = 0;
        QString text; // the body (followed, 200) or the location
        bool operator==(const HttpAnswer &) const = default;
    };
    qz::Job<HttpAnswer> _hget(QString address, bool follow);
    struct ThumbSource {
        QString prefix;
        QString query;
        bool operator==(const ThumbSource &) const = default;
    };
    qz::Job<std::optional<ThumbSource>> _thResolve(LiveChannel ch);
    void _thumbShow(const LiveChannel &ch, qint64 t);
    // The frame of an hour for a target's minute and second, -1 for none.
    static int thumbFrameOf(int minute, int second, bool current, int lead, int n);
    bool thumbOn() const { return _thumb.has_value() && _shiftTarget != 0 && !_fanOn; }
    QString thumbSheet() const { return _thumb ? _thumb->sheet : QString(); }
    int thumbFrame() const { return _thumb ? _thumb->frame : 0; }
    QString thumbTime() const;
    std::optional<ThumbSource> thumbSource(qint64 id) const { return _thumbSources.value(id); }
    bool thumbSourceKnown(qint64 id) const { return _thumbSources.contains(id); }

    // --- Radio and audio ----------------------------------------------------
    static constexpr qint64 radioTickMs = 5000;
    static constexpr qint64 icyQuietMs = 60000;
    static constexpr qint64 coverRetryMs = 8000;
    void _radio(const LiveChannel &ch);
    void _setSong(const QString &title, int tries = 0);
    void _audRead(int generation);
    QString songTitle() const { return _songTitle; }
    QString coverUrl() const { return _coverUrl; }
    int radioGen() const { return _radioGen; }
    // The programme line of the radio view.
    QString radioNow() const;
    // A cover picture did not load.
    Q_INVOKABLE void coverFailed(const QString &error);
    // A cover picture is on the screen.
    Q_INVOKABLE void coverShown();
    // The codec label of a radio stream from libmpv's codec name and
    // description.
    static QString audioLabel(const QString &name, const QString &description);
    // The details line: bit rate, sample rate, channel layout.
    static QString audioDetails(const QString &icyBr, const QString &bitrate, const QString &rate,
                                const QString &channels);
    struct Chip {
        QString text;
        bool active = false;
        bool operator==(const Chip &) const = default;
    };
    static QList<Chip> chipsOf(const QList<TrackInfo> &tracks, const QString &current);
    QList<Chip> _audChips() const;
    QVariantList audioChips() const;

    // The navigation entries (key, label, icon).
    struct NavEntry {
        QString key;
        QString label;
        QString icon;
    };
    const QList<NavEntry> &navEntries() const { return _nav; }

    // Where the MPRIS service reads and acts (it exists only while a session
    // bus does).
    bool playing() const;
    void mprisZap(int direction);
    void mprisPlayPause();
    void mprisStop();

signals:
    void screenKeyChanged();
    void requestChanged();
    // Anything the view draws changed ("redraw").
    void changed();
    // The view centres a fan column (0 navigation, 1 categories, 2 channels,
    // 3 guide) on a row, animated or at once, once its rows are laid out.
    void centreColumn(int column, int row, bool animated);
    // The view moves the channel column to its top at once.
    void channelColumnTop();
    // The player wants the keyboard focus back (after a dialog).
    void focusWanted();
    // The player closed (result() tells with what).
    void closed();

private:
    friend class TvChannelColumn;
    friend class TvGuideColumn;
    friend class TvGroupColumn;
    friend class TvMpris;

    struct CachedGuide {
        qint64 fetchedAt = 0; // ms
        QList<EpgItem> items;
    };
    struct GuideFetch {
        QList<std::function<void(QList<EpgItem>)>> waiters;
    };

    void init();
    void redraw();
    void subscribe();
    void dispose();
    qint64 now() const;
    bool isCatchup(const LiveChannel &ch) const;
    bool shifted() const { return _shiftStart > 0 || _archiveItem.has_value(); }
    void commitDigits();
    void retry();
    void tick();
    bool fanKey(int key, bool repeat);
    bool plainKey(int key, int modifiers, bool repeat);
    bool exitKey(int key, bool repeat);
    void openExitBox();
    void exitApp();
    void loadGuideOfSelection();
    void setEpg(const LiveChannel &ch, QList<EpgItem> items);
    qz::Job<> fetchOfs();
    void commitShift();
    struct BarRows;
    BarRows barRows() const;
    void selectForPlayback(const LiveChannel &ch);
    void radioTick(int generation);
    qz::Job<> askRadioTitle(qint64 id, int generation);
    qz::Job<> askCover(QString title, int tries, int generation);
    qz::Job<> resolveThumbs(LiveChannel ch);
    qz::Job<> fetchThumbIndex(LiveChannel ch, QString key, QString address);
    qz::Job<std::optional<ThumbSource>> probeThumbs(QString host, QString id, QString query);
    qz::Job<> startGuide(qint64 id);
    qz::Job<> guideOfSelection(qint64 id);
    qz::Job<> fetchNow(qint64 id);
    qz::Job<QList<EpgItem>> fetchGuide(qint64 id);
    void reloadFavs();
    void buildNav();
    void refreshMpris();

    qz::Services &_services;
    Clock &_clockRef;
    Store &_store;
    Navigator &_navigator;
    Pin &_pin;
    PlayerRouter &_router;
    int _screenKey = 0;
    PlayRequest _req;
    QPointer<XtreamClient> _client;
    QPointer<WinMenuState> _menu; // the track and picture menu while it is open
    QList<LiveChannel> _all;
    QList<LiveChannel> _channels;
    bool _radioMode = false;
    bool _navHome = false;
    bool _opened = false;
    bool _closed = false;
    bool _fanAsked = false;

    // The state of the player, in the order the features know it.
    MpvEngine *_e = nullptr;
    QList<QMetaObject::Connection> _subscriptions;
    QList<LiveChannel> _list;
    int _i = -1;
    QString _group;
    QSet<qint64> _favs;
    QHash<qint64, CachedGuide> _epgCache;
    int _videoW = 0, _videoH = 0;
    int _failCount = 0;
    QString _audioCodec, _audioInfo;
    bool _loading = true;
    bool _failed = false;
    bool _infoOn = false;
    bool _fanOn = false;
    bool _exitOn = false;
    QzTimer _infoTimer, _fanTimer, _digitTimer, _retryTimer, _tickTimer, _guideTimer;
    QString _digits;
    QString _action;
    QString _toast;
    qint64 _shiftStart = 0;
    qint64 _shiftTarget = 0;
    qint64 _pauseMark = 0;
    qint64 _serverOffset = 0; // seconds
    int _repeatCount = 0;
    qint64 _pendingSeek = 0;
    std::optional<EpgItem> _archiveItem;
    std::optional<EpgItem> _askItem;
    QzTimer _shiftTimer;
    bool _askOn = false;
    bool _menuOn = false;
    bool _tracksApplied = false;
    FitMode::Value _fit = FitMode::Fit;
    QString _songTitle, _coverUrl, _coverFor;
    qint64 _lastIcyAt = 0;
    int _radioGen = 0;
    bool _icySeen = false;
    QzTimer _radioTimer;
    // The engine has told a position of the stream opened last (until then
    // its position is the previous stream's).
    bool _posFresh = false;
    int _radioTicks = 0; // quiet ticks that may ask the provider for the title
    std::optional<EpgItem> _shiftArchive; // the archive programme at the last shift key
    QHash<qint64, std::optional<ThumbSource>> _thumbSources;
    struct ThumbIndex {
        qint64 fetchedAt = 0;
        std::optional<std::array<int, 3>> lead_n_hd;
    };
    QHash<QString, ThumbIndex> _thumbIndex;
    QSet<QString> _thumbPending;
    struct Thumb {
        QString sheet;
        int frame = 0;
        qint64 time = 0;
    };
    std::optional<Thumb> _thumb;
    int _askSel = 0;
    QzTimer _toastTimer;
    int _fanCol = 2;
    int _navSel = 0, _groupSel = 0, _chanSel = 0, _epgSel = 0;
    int _exitSel = 1;
    QString _pGroup;
    QList<LiveChannel> _pList;
    std::optional<LiveChannel> _epgChannel;
    QList<EpgItem> _epgList;
    // The four scroll positions of the fan's columns are the view's lists'
    // own; the controller tells it where to centre (centreColumn).
    QList<NavEntry> _nav;
    QString _archiveUrl;
    QHash<qint64, CachedGuide> _nowCache;
    QList<qint64> _nowQueue;
    QSet<qint64> _nowPending;
    int _nowActive = 0;

    QHash<qint64, std::shared_ptr<GuideFetch>> _guideFetches;
    qint64 _guideFor = 0;    // the channel whose guide the guide timer loads
    qz::Latest _guideLatest; // a later selection's guide overtakes an earlier one
    TvGroupColumn *_groupColumn = nullptr;
    TvChannelColumn *_channelColumn = nullptr;
    TvGuideColumn *_guideColumn = nullptr;
    QzMessages *_pinMessages = nullptr;
    TvMpris *_mpris = nullptr;
    std::optional<QVariant> _result;
    qz::TaskScope _tasks; // last: its work ends before the rest goes
};
