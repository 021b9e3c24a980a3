#pragma once

#include "provider/answers.h"
#include "provider/catalogue.h"
#include "provider/decode.h"
#include "provider/epg.h"
#include "provider/xtream_error.h"

#include "core/tasks.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

// The result of a sign-in: the expiry in local time, invalid when the
// account does not expire.
struct Account {
    Q_GADGET
    Q_PROPERTY(QDateTime expiry MEMBER expiry CONSTANT)
public:
    QDateTime expiry;
};

// The connection to one account on one provider's server that speaks the
// Xtream API ("player_api.php"). Every request goes through the API request
// below, every failure is an XtreamError, and every answer is read
// leniently. One client per signed-in profile; it keeps the shared channel
// list, the panel's clock offset and the guide refresh time.
class XtreamClient : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString server READ server CONSTANT)
    Q_PROPERTY(QString user READ user CONSTANT)
    Q_PROPERTY(QString key READ key CONSTANT)
    Q_PROPERTY(bool hasRadio READ hasRadio NOTIFY hasRadioChanged)
    Q_PROPERTY(int epgRefresh READ epgRefresh NOTIFY epgRefreshChanged)
public:
    using Params = QList<QPair<QString, QString>>;

    static constexpr qint64 directoryTimeoutMs = 12000;
    static constexpr qint64 apiTimeoutMs = 20000;
    static constexpr qint64 liveCacheSeconds = 61;

    // Where the panel's parental PIN goes once a sign-in answer carries one
    // (account key, PIN). The client keeps nothing of it.
    using PinSink = std::function<QCoro::Task<>(QString account, QString pin)>;
    // The sink of clients made without their own: start-up sets it (to the
    // store) in the current services.
    static void setDefaultPinSink(PinSink sink);

    // Normalises the server; makes no request.
    XtreamClient(const QString &server, QString user, QString pass, QObject *parent = nullptr, PinSink pinSink = {});
    ~XtreamClient() override;

    // The work of this client: when it goes, its transfers and decodes stop
    // at once and whoever waits for them gets qz::Cancelled.
    qz::TaskScope &tasks() { return _tasks; }

    QString server() const { return _server; }
    QString user() const { return _user; }
    QString pass() const { return _pass; }
    // The account key: server "|" user.
    QString key() const { return _server + QLatin1Char('|') + _user; }

    // --- Addresses and sign-in -------------------------------------------
    // Trimmed, "http://" put in front unless it begins with http:// or
    // https://, every "/" at the end removed; empty stays empty.
    static QString normalizeServer(const QString &text);
    // Exactly six ASCII letters or digits once trimmed.
    static bool isOpCode(const QString &text);
    // An operator code through the directory (12 s), anything else as an
    // address. Fails with "net" or "opcode"; the request ends when stop stops.
    static QCoro::Task<QString> resolveServer(QString text, qz::StopToken stop = {});
    // resolveServer for the start-up decision: the server, or nothing on any failure.
    static std::function<QCoro::Task<std::optional<QString>>(QString, qz::StopToken)> resolver();

    // The address of one API request: server/player_api.php?username&password
    // [&action][&params...], query components encoded.
    QUrl apiUrl(const QString &action = {}, const Params &params = {}) const;
    // The API request (20 s): the body of a 200 answer, or an XtreamError
    // ("net" for no answer or another status, "auth" for 401/403, "format"
    // for an answer above the size cap).
    QCoro::Task<QByteArray> request(QUrl url) const;
    // The API request with its answer decoded (strict UTF-8 JSON, else "format").
    QCoro::Task<xt::Json> apiRequest(QUrl url) const;
    // An action with its answer read by reader (on a worker thread when big).
    template<typename Reader>
    auto call(const QString &action, const Params &params, Reader reader)
        -> QCoro::Task<std::invoke_result_t<Reader, const xt::Json &>>
    {
        const qz::StopToken stop = _tasks.token(); // the client may be gone after the wait
        QByteArray body = co_await request(apiUrl(action, params));
        co_return co_await xt::decode(std::move(body), std::move(reader), stop);
    }

    // Signs in: the expiry, or "auth" / "expired" / a request failure. Stores
    // the panel's parental PIN before the expiry is checked.
    qz::Job<Account> login();
    // Fetches the panel PIN once per client, in the background.
    void ensurePin();
    bool pinFetched() const { return _pinFetched; }

    // --- Catalogue ---------------------------------------------------------
    QCoro::Task<QList<Category>> liveCategories();
    QCoro::Task<QList<LiveChannel>> liveStreams();
    // The channel list shared by every caller for 61 s (fresh: ask anew).
    QCoro::Task<QList<LiveChannel>> liveAll(bool fresh = false);
    bool hasRadio() const { return _hasRadio; }
    QCoro::Task<QList<Category>> vodCategories();
    QCoro::Task<QList<Movie>> vodStreams(QString categoryId);
    QCoro::Task<QList<Category>> seriesCategories();
    QCoro::Task<QList<Series>> series(QString categoryId);
    QCoro::Task<QList<Episode>> seriesEpisodes(qint64 seriesId);

    // Playback addresses; user and password percent-encoded.
    QString liveUrl(qint64 streamId) const;
    QString movieUrl(const Movie &m) const;
    QString episodeUrl(const Episode &e) const;
    QString timeshiftBase() const;
    // A URI component with every byte but A–Z a–z 0–9 - _ . ! ~ * ' ( ) as %XX.
    static QString encodeComponent(const QString &s);

    // --- Guide and server time --------------------------------------------
    qz::Job<QList<EpgItem>> shortEpg(qint64 streamId, int limit);
    qz::Job<QList<EpgItem>> fullEpg(qint64 streamId);
    // The server's zone name or ""; measures the wall offset anew.
    qz::Job<QString> serverTz();
    // The wall offset in seconds (a multiple of 900); never fails.
    qz::Job<qint64> _ofs();
    std::optional<qint64> wallOffset() const { return _wallOffset; }
    int epgRefresh() const { return _epgRefresh; }

    // --- Radio (panel extensions) -------------------------------------------
    QCoro::Task<QString> radioTitle(qint64 streamId);
    QCoro::Task<QString> radioCover(QString songTitle);
    // Whether a cover address may be shown: HTTPS, or plain HTTP on a host
    // named for tests (Config::coverHttpHosts).
    static bool coverAllowed(const QString &address);

    // The size cap of answers (xt::maxAnswerBytes unless lowered); a larger
    // answer fails with "format".
    void setAnswerCap(qsizetype bytes) { _answerCap = std::min(bytes, xt::maxAnswerBytes); }

    // A text (addresses, error texts) with every password masked where it
    // stands: the password segment of stream addresses and the value of
    // "password=". The password's letters elsewhere are left alone, so the
    // mask never tells where they occur.
    static QString mask(const QString &text);

signals:
    void hasRadioChanged();
    void epgRefreshChanged();

private:
    struct LiveShare;
    qz::Job<> runLive(std::shared_ptr<LiveShare> share);
    qz::Job<> fetchPin();
    qz::Job<QList<EpgItem>> guide(QString action, Params params, bool full);
    // A list action whose answer is read piece by piece, one record per element.
    template<typename T, typename ReadOne>
    QCoro::Task<QList<T>> callList(const QString &action, const Params &params, ReadOne readOne)
    {
        const qz::StopToken stop = _tasks.token(); // the client may be gone after the wait
        QByteArray body = co_await request(apiUrl(action, params));
        co_return co_await xt::decodeList<T>(std::move(body), std::move(readOne), stop);
    }
    QString addressBase(const char *kind) const;

    QString _server;
    QString _user;
    QString _pass;
    PinSink _pinSink;
    bool _pinFetched = false;
    qsizetype _answerCap = xt::maxAnswerBytes;

    std::shared_ptr<LiveShare> _live;
    qint64 _liveStartMs;
    bool _hasRadio = false;

    std::optional<qint64> _wallOffset;
    int _epgRefresh = 5;
    qz::TaskScope _tasks; // last: its work ends before the rest goes
};
