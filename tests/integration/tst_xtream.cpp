// The provider client against the demo provider over real HTTP on loopback:
// sign-in outcomes, the directory, catalogue, guide, the shared channel list
// on the virtual clock, and the panel's fault switches.
#include "provider/xtream_client.h"
#include "core/clock.h"
#include "core/config.h"
#include "demopanel.h"
#include "core/qzhttp.h"
#include "core/store.h"
#include "testenv.h"
#include "wait.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <QCoroTask>

namespace {

using qztest::run;

// The kind of the XtreamError a task fails with, "" when it succeeds.
template<typename A>
QString failure(A &&t, QString *detail = nullptr)
{
    // Only an XtreamError becomes a kind; an exception of another type passes on to the calling
    // test. Success leaves `detail` untouched, so callers that check it start with an empty
    // string.
    try {
        run(std::forward<A>(t));
    } catch (const XtreamError &e) {
        if (detail)
            *detail = e.detail();
        return e.kind();
    }
    return {};
}

// Blocks until the panel has answered, so a fault or mode set here is in force before the next
// line runs. The path is joined to the base as text and may carry its own query.
QByteArray control(const QString &base, const QString &path, const QByteArray &method = "POST")
{
    QzHttp::Request r;
    r.url = QUrl(base + path);
    r.method = method;
    return run(QzHttp::send(r)).body;
}

// Goes through toObject() and toInt(), which fall back to an empty object and 0: a kind the panel
// has not listed, and an answer that is not JSON, both read as 0.
int count(const QString &base, const QString &kind)
{
    const auto o = QJsonDocument::fromJson(control(base, QStringLiteral("/_demo/counts"), "GET")).object();
    return o.value(QStringLiteral("kinds")).toObject().value(kind).toInt();
}

} // namespace

// The panel PIN of a sign-in goes into this store.
static XtreamClient::PinSink pinsTo(Store *store)
{
    // Captures the bare pointer, so the store has to outlive every client that holds this sink.
    return [store](QString account, QString pin) { return store->setPanelPin(account, pin); };
}

// One panel serves the whole run, while the services and clients are made anew around each test
// function. Faults, modes and request counts live in the panel, which is why init() resets it;
// tests that need other panel options start a panel of their own.
class TestXtream : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void login_data();
    void login();
    void noServer();
    void loginStoresPanelPin();
    void expiredAccountStillStoresPanelPin();
    void ensurePinOneRequest();
    void resolve_data();
    void resolve();
    void catalogue();
    void categoryFilterOfIgnoringPanel();
    void episodes();
    void bigIds();
    void bigListDecodedAside();
    void liveAllShared();
    void liveAllFailureLeavesNoCache();
    void guides();
    void offsetWithoutServerInfo();
    void radio();
    void faults_data();
    void faults();
    void clientGoingEndsItsRequests();

private:
    // A client of this test function (it goes at the end of it).
    XtreamClient *client(const QString &user = QStringLiteral("demo"), const QString &pass = QStringLiteral("demo"));
    DemoPanel _panel;
    QString _base;
    std::unique_ptr<qztest::EnvVar> _directory;
    std::unique_ptr<qztest::TestServices> _env;
    // Parent of the clients that client() makes; resetting it deletes those still alive.
    std::unique_ptr<QObject> _clients;
};

void TestXtream::initTestCase()
{
    QVERIFY(_panel.start());
    _base = _panel.base();
    // Points code lookups at the demo panel for the whole run, which is what lets resolve() expect
    // fixed results for its codes.
    _directory = std::make_unique<qztest::EnvVar>("QZ_DIRECTORY_URL", _base.toUtf8());
}

void TestXtream::init()
{
    _env = std::make_unique<qztest::TestServices>();
    _clients = std::make_unique<QObject>();
    // The tests compare request counts with absolute numbers such as 1 or 4, so counts or faults
    // left by the previous function would break them.
    control(_base, QStringLiteral("/_demo/reset"));
}

void TestXtream::cleanup()
{
    // Clients go first: their PIN sinks point into the store that _env owns.
    _clients.reset();
    _env.reset();
}

XtreamClient *TestXtream::client(const QString &user, const QString &pass)
{
    // The base gets a trailing slash here, while the tests that build a client directly pass it
    // without one, so both spellings are exercised.
    return new XtreamClient(_base + QStringLiteral("/"), user, pass, _clients.get(), pinsTo(&_env->store()));
}

void TestXtream::login_data()
{
    // An empty `fault` sets none, an empty `kind` means the sign-in must succeed, and an empty
    // `detail` means the text is not compared.
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("pass");
    QTest::addColumn<QString>("fault"); // for the sign-in request
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("detail");
    QTest::newRow("ok") << "demo" << "demo" << "" << "" << "";
    QTest::newRow("no expiry") << "multi" << "multi" << "" << "" << "";
    QTest::newRow("wrong password") << "demo" << "nope" << "" << "auth" << "";
    QTest::newRow("expired") << "expired" << "expired" << "" << "expired" << "";
    QTest::newRow("HTML with 200") << "demo" << "demo" << "html=1" << "format" << "";
    QTest::newRow("403") << "demo" << "demo" << "status=403" << "auth" << "HTTP 403";
    QTest::newRow("401") << "demo" << "demo" << "status=401" << "auth" << "HTTP 401";
    QTest::newRow("500") << "demo" << "demo" << "status=500" << "net" << "HTTP 500";
    // The status outranks the body: an HTML page with 503 is "net", while the same kind of page
    // with 200 is "format".
    QTest::newRow("503 page") << "demo" << "demo" << "status=503&html=1" << "net" << "HTTP 503";
    QTest::newRow("invalid UTF-8") << "demo" << "demo" << "bad_utf8=1" << "format" << "";
    QTest::newRow("dropped") << "demo" << "demo" << "drop=1" << "net" << "";
}

void TestXtream::login()
{
    QFETCH(QString, user);
    QFETCH(QString, pass);
    QFETCH(QString, fault);
    QFETCH(QString, kind);
    QFETCH(QString, detail);
    if (!fault.isEmpty())
        control(_base, QStringLiteral("/_demo/fault?kind=login&") + fault);
    XtreamClient *c = client(user, pass);
    QString got;
    try {
        const Account a = run(c->login());
        // Two rows get this far: "demo", whose account has an expiry date, and "multi", whose
        // account has none and must yield an invalid date rather than a made-up one.
        QCOMPARE(a.expiry.isValid(), user == QLatin1String("demo"));
        if (a.expiry.isValid())
            QVERIFY(a.expiry > QDateTime::currentDateTime());
    } catch (const XtreamError &e) {
        got = e.kind();
        if (!detail.isEmpty())
            QCOMPARE(e.detail(), detail);
        // An error text may be shown or logged, so it must not carry the password from the
        // request's query. The prefix matters: "demo" is also the user name, and a search for the
        // bare word could match that.
        QVERIFY2(!e.detail().contains(QStringLiteral("password=") + pass), qPrintable(e.detail()));
    }
    // `got` stays empty on success, so this catches both a failure that did not come and one that
    // was not expected.
    QCOMPARE(got, kind);
}

void TestXtream::noServer()
{
    // A port that nobody listens on: the panel's own, after it is stopped.
    DemoPanel gone;
    QVERIFY(gone.start());
    const QString base = gone.base();
    gone.stop();
    XtreamClient c(base, QStringLiteral("demo"), QStringLiteral("s3cret"));
    QString detail;
    QCOMPARE(failure(c.login(), &detail), QStringLiteral("net"));
    QVERIFY(!detail.isEmpty());
    // This password is a word found nowhere else in the request, so it can be searched for without
    // a prefix.
    QVERIFY2(!detail.contains(QLatin1String("s3cret")), qPrintable(detail));
}

void TestXtream::loginStoresPanelPin()
{
    XtreamClient *c = client();
    QVERIFY(!c->pinFetched());
    run(c->login());
    QVERIFY(c->pinFetched());
    // Signing in is enough to fill the store, under the client's own key; an absent PIN would
    // compare as an empty string and fail.
    QCOMPARE(_env->store().panelPin(c->key()).value_or(QString()), QStringLiteral("1234"));
}

void TestXtream::expiredAccountStillStoresPanelPin()
{
    // The PIN is kept before the expiry is looked at, so a renewed account
    // finds it stored.
    Store &store = _env->store();
    // A local client is destroyed when the function returns, before cleanup() drops the store its
    // sink writes to.
    XtreamClient c(_base, QStringLiteral("expired"), QStringLiteral("expired"), nullptr, pinsTo(&store));
    QCOMPARE(failure(c.login()), QStringLiteral("expired"));
    QCOMPARE(store.panelPin(c.key()).value_or(QString()), QStringLiteral("4321"));
}

void TestXtream::ensurePinOneRequest()
{
    Store &store = _env->store(); // no panel PIN yet
    XtreamClient *c = client();
    const QString key = c->key();
    QVERIFY(!store.panelPin(key));
    // The calls follow one another without waiting, so the later four meet a request that is still
    // on its way and must not add their own.
    for (int i = 0; i < 5; ++i)
        c->ensurePin();
    // Already true while the PIN is still awaited below: the flag keeps further requests away and
    // does not promise a stored PIN.
    QVERIFY(c->pinFetched());
    QTRY_COMPARE(store.panelPin(key).value_or(QString()), QStringLiteral("1234"));
    // Wait for the task itself to end; otherwise the check after the next ensurePin() could see
    // the old task instead of a new one.
    QTRY_COMPARE(c->tasks().running(), 0);
    c->ensurePin();
    QCOMPARE(c->tasks().running(), 0); // known now: nothing more is asked
    QCOMPARE(count(_base, QStringLiteral("login")), 1);
}

void TestXtream::resolve_data()
{
    QTest::addColumn<QString>("text");
    // Empty in the failing rows, which also serves the last check in resolve(), where a resolver
    // without a result compares as an empty string.
    QTest::addColumn<QString>("server"); // "BASE" stands for the panel
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("detail");
    QTest::newRow("known code, url with slash") << " DEMO01 " << "BASE" << "" << "";
    QTest::newRow("lower case looked up in upper case") << "demo02" << "BASE" << "" << "";
    QTest::newRow("unknown code") << "zz99zz" << "" << "opcode" << "";
    // The directory did answer, with 200, but without a usable server. That counts as "net", apart
    // from "opcode", which means the code is unknown.
    QTest::newRow("ok false") << "OFF001" << "" << "net" << "directory 200";
    QTest::newRow("url not http") << "BADURL" << "" << "net" << "directory 200";
    QTest::newRow("no url") << "NOURL1" << "" << "net" << "directory 200";
    QTest::newRow("directory fails") << "DOWN01" << "" << "net" << "directory 500";
    QTest::newRow("seven characters: an address") << "demo012" << "http://demo012" << "" << "";
    // Port and path are kept; the closing slash is dropped.
    QTest::newRow("address with path") << "tv.example.com:8080/p/" << "http://tv.example.com:8080/p" << "" << "";
}

void TestXtream::resolve()
{
    QFETCH(QString, text);
    QFETCH(QString, server);
    QFETCH(QString, kind);
    QFETCH(QString, detail);
    server.replace(QStringLiteral("BASE"), _base);
    try {
        QCOMPARE(run(XtreamClient::resolveServer(text)), server);
        // Reached when a server came back, so a row that expects an error fails here instead of
        // passing unnoticed.
        QVERIFY(kind.isEmpty());
    } catch (const XtreamError &e) {
        QCOMPARE(e.kind(), kind);
        QCOMPARE(e.detail(), detail);
    }
    // The start-up decision's resolver gives the same server, or nothing.
    const auto viaResolver = run(XtreamClient::resolver()(text, {}));
    QCOMPARE(viaResolver.value_or(QString()), server);
}

void TestXtream::catalogue()
{
    XtreamClient *c = client();
    // The spy has to exist before the first request, or the change signalled while the channels
    // load would be missed.
    QSignalSpy radio(c, &XtreamClient::hasRadioChanged);
    const QList<Category> cats = run(c->liveCategories());
    const QList<LiveChannel> all = run(c->liveAll());
    QVERIFY(cats.size() >= 10);
    QCOMPARE(all.size(), 200);
    QVERIFY(c->hasRadio());
    QCOMPARE(radio.count(), 1);
    QCOMPARE(all[0].label(), QStringLiteral("NEWS"));
    QVERIFY(all[0].separator);
    QVERIFY(all[8].separator); // "is_sep":"1"
    QCOMPARE(all[8].label(), QStringLiteral("KIDS"));
    QCOMPARE(all[11].label(), QStringLiteral("Regional"));
    QCOMPARE(all[1].archiveDays, 3);
    QVERIFY(all[3].radio);
    const auto adult = std::find_if(cats.cbegin(), cats.cend(), [](const Category &k) { return k.id == QLatin1String("9"); });
    QVERIFY(adult != cats.cend() && adult->adult);
    // Ordered by category: the lost category comes last.
    const auto ordered = LiveChannel::byCategory(cats, all);
    // Sorting must not lose channels: one whose category is missing from `cats` is moved to the
    // end, not dropped.
    QCOMPARE(ordered.size(), all.size());
    QCOMPARE(ordered.last().categoryId, QStringLiteral("999"));
    QCOMPARE(ordered.first().categoryId, cats.first().id);

    const QList<Movie> movies = run(c->vodStreams(QStringLiteral("101")));
    QVERIFY(!movies.isEmpty());
    for (const Movie &m : movies)
        QCOMPARE(m.categoryId, QStringLiteral("101"));
    QCOMPARE(movies[0].ext, QStringLiteral("mkv"));
    QVERIFY(!run(c->vodCategories()).isEmpty());
    QVERIFY(!run(c->seriesCategories()).isEmpty());
    const QList<Series> series = run(c->series(QStringLiteral("201")));
    QVERIFY(!series.isEmpty());
    QCOMPARE(series[0].name, QStringLiteral("Demo Series"));
}

void TestXtream::categoryFilterOfIgnoringPanel()
{
    control(_base, QStringLiteral("/_demo/mode?vod_filter=0"));
    XtreamClient *c = client();
    const QList<Movie> movies = run(c->vodStreams(QStringLiteral("101")));
    QVERIFY(!movies.isEmpty());
    for (const Movie &m : movies)
        QCOMPARE(m.categoryId, QStringLiteral("101"));
    // An unknown category gives an empty list, not an error and not the whole catalogue.
    QVERIFY(run(c->series(QStringLiteral("no-such"))).isEmpty());
}

void TestXtream::episodes()
{
    XtreamClient *c = client();
    for (qint64 id : {300, 303}) { // 303 leaves "season" out: the key gives it
        const QList<Episode> eps = run(c->seriesEpisodes(id));
        QVERIFY(eps.size() >= 2);
        // The order is by season, then by episode number: season 1 episode 9 comes before season 2
        // episode 1. Equal numbers within a season are allowed.
        for (int i = 1; i < eps.size(); ++i)
            QVERIFY(eps[i - 1].season < eps[i].season
                    || (eps[i - 1].season == eps[i].season && eps[i - 1].episodeNum <= eps[i].episodeNum));
        QVERIFY(eps.first().season >= 1);
        QVERIFY(c->episodeUrl(eps.first()).endsWith(eps.first().id + QLatin1Char('.') + eps.first().ext));
    }
    QVERIFY(run(c->seriesEpisodes(301)).isEmpty()); // "episodes": []
}

void TestXtream::bigIds()
{
    DemoPanel big({QStringLiteral("--big-ids")});
    QVERIFY(big.start());
    XtreamClient c(big.base(), QStringLiteral("demo"), QStringLiteral("demo"));
    const QList<LiveChannel> all = run(c.liveStreams());
    // 2^33 + 1003 is 8589935595, the number the URL below must end with. Cut to 32 bits it would
    // become 1003, so an `int` anywhere on the way shows up here.
    QCOMPARE(all[1].streamId, (qint64(1) << 33) + 1003);
    QVERIFY(c.liveUrl(all[1].streamId).endsWith(QStringLiteral("/8589935595.ts")));
    const QList<EpgItem> guide = run(c.shortEpg(all[1].streamId, 2));
    QCOMPARE(guide.size(), 2);
}

void TestXtream::bigListDecodedAside()
{
    // 3000 channels are about 900 KB: decoded on a worker thread, handed back
    // to this one.
    DemoPanel big({QStringLiteral("--channels"), QStringLiteral("3000")});
    QVERIFY(big.start());
    XtreamClient c(big.base(), QStringLiteral("demo"), QStringLiteral("demo"));
    QSignalSpy radio(&c, &XtreamClient::hasRadioChanged);
    const QList<LiveChannel> all = run(c.liveAll());
    QCOMPARE(all.size(), 3000);
    QCOMPARE(all[1].name, QStringLiteral("Demo News"));
    // The last number equals the size, so the list has come back from the worker complete and with
    // its end in place.
    QCOMPARE(all.last().num, 3000);
    QCOMPARE(radio.count(), 1);
    QCOMPARE(radio.first().isEmpty(), true);
    const QList<Category> cats = run(c.liveCategories());
    QCOMPARE(LiveChannel::byCategory(cats, all).size(), 3000);
}

void TestXtream::liveAllShared()
{
    XtreamClient *c = client();
    // From here the client's time moves only through advance(), so the age of the cached list is
    // exact however slowly the test runs.
    Clock::get().setVirtual(QDateTime::currentMSecsSinceEpoch());
    // Two callers at once share one download.
    auto first = c->liveAll();
    // Called before the first task has been waited for, so it finds that download still open and
    // joins it.
    auto second = c->liveAll();
    const QList<LiveChannel> a = run(std::move(first));
    const QList<LiveChannel> b = run(std::move(second));
    QCOMPARE(count(_base, QStringLiteral("get_live_streams")), 1);
    QCOMPARE(a.constData(), b.constData()); // the same list, not a copy

    Clock::get().advance(30000);
    const QList<LiveChannel> c30 = run(c->liveAll());
    QCOMPARE(count(_base, QStringLiteral("get_live_streams")), 1);
    QCOMPARE(c30.constData(), a.constData());

    Clock::get().advance(30999); // 60.999 s: still the same minute
    run(c->liveAll());
    QCOMPARE(count(_base, QStringLiteral("get_live_streams")), 1);

    // The ages add up to 30000 + 30999 + 1 = 61000 ms. The list is kept at 60999 ms and fetched
    // again at 61000 ms.
    Clock::get().advance(1); // 61 s after the start
    const QList<LiveChannel> c61 = run(c->liveAll());
    QCOMPARE(count(_base, QStringLiteral("get_live_streams")), 2);
    // `a` still holds the old data, so its memory cannot have been reused and a different address
    // proves a new list.
    QVERIFY(c61.constData() != a.constData());

    // The argument true goes past the cache, although the list was fetched at this very moment of
    // the virtual clock.
    run(c->liveAll(true));
    QCOMPARE(count(_base, QStringLiteral("get_live_streams")), 3);
    // liveStreams always asks anew.
    run(c->liveStreams());
    QCOMPARE(count(_base, QStringLiteral("get_live_streams")), 4);
}

void TestXtream::liveAllFailureLeavesNoCache()
{
    XtreamClient *c = client();
    Clock::get().setVirtual(QDateTime::currentMSecsSinceEpoch());
    // With count=1 the fault is used up by the first request, so the second one gets the real
    // list.
    control(_base, QStringLiteral("/_demo/fault?kind=get_live_streams&status=500&count=1"));
    QString detail;
    QCOMPARE(failure(c->liveAll(), &detail), QStringLiteral("net"));
    QCOMPARE(detail, QStringLiteral("HTTP 500"));
    QVERIFY(!c->hasRadio());
    // The virtual clock has not moved since the failure, so a remembered error or empty list would
    // be returned here.
    QCOMPARE(run(c->liveAll()).size(), 200); // at once, not a minute later
    QCOMPARE(count(_base, QStringLiteral("get_live_streams")), 2);
    QVERIFY(c->hasRadio());
}

void TestXtream::guides()
{
    // A server at UTC+2 that stamps its guide in wall-clock time and sends
    // base64 texts gives the same programmes as one in UTC with plain texts.
    DemoPanel wall({QStringLiteral("--tz"), QStringLiteral("+02:00"), QStringLiteral("--wall-stamped"), QStringLiteral("--base64-epg")});
    QVERIFY(wall.start());
    DemoPanel plain({QStringLiteral("--plain-epg")});
    QVERIFY(plain.start());
    XtreamClient local(wall.base(), QStringLiteral("demo"), QStringLiteral("demo"));
    XtreamClient plainUtc(plain.base(), QStringLiteral("demo"), QStringLiteral("demo"));
    XtreamClient *utc = &plainUtc;

    const QList<EpgItem> full = run(local.fullEpg(1003));
    const QList<EpgItem> fullUtc = run(utc->fullEpg(1003));
    QVERIFY(full.size() > 10);
    QCOMPARE(full, fullUtc);
    // Two hours are 7200 seconds. The fallback of -1 keeps "not known yet" apart from a real
    // offset of 0, which matters for the UTC client below.
    QCOMPARE(local.wallOffset().value_or(-1), 7200);
    QCOMPARE(utc->wallOffset().value_or(-1), 0);
    for (int i = 1; i < full.size(); ++i)
        QVERIFY(full[i - 1].start <= full[i].start);
    QVERIFY(std::any_of(full.cbegin(), full.cend(), [](const EpgItem &e) { return e.hasArchive; }));
    // Exactly one programme is on the air: a wrong offset, an overlap or a gap at the present
    // moment would change the count.
    QCOMPARE(std::count_if(full.cbegin(), full.cend(), [](const EpgItem &e) { return e.isNow(); }), 1);

    const QList<EpgItem> now = run(local.shortEpg(1003, 2));
    QCOMPARE(now.size(), 2);
    QCOMPARE(now, run(utc->shortEpg(1003, 2)));
    QVERIFY(now[0].isNow());
    QVERIFY(!now[0].hasArchive);
    // A trailing "=" is base64 padding and would show that the title was passed on undecoded.
    QVERIFY(!now[0].title.isEmpty() && !now[0].title.endsWith(QLatin1Char('=')));

    QVERIFY(!run(local.serverTz()).isEmpty());
    QCOMPARE(local.wallOffset().value_or(-1), 7200); // measured anew, the same
    QCOMPARE(local.epgRefresh(), 5);
    QVERIFY(run(local.shortEpg(1000, 2)).isEmpty()); // a separator has no guide
}

void TestXtream::offsetWithoutServerInfo()
{
    // The account request fails: the offset becomes 0 and stays until a
    // later serverTz succeeds.
    XtreamClient *c = client();
    control(_base, QStringLiteral("/_demo/fault?kind=login&status=500&count=1"));
    QCOMPARE(run(c->_ofs()), 0);
    QCOMPARE(c->wallOffset().value_or(-1), 0);
    QCOMPARE(count(_base, QStringLiteral("login")), 1);
    // The fault is spent by now, so a request would succeed; the count below shows that the 0 from
    // the failure is kept instead.
    QCOMPARE(run(c->_ofs()), 0);
    QCOMPARE(count(_base, QStringLiteral("login")), 1); // known now: no new request
}

void TestXtream::radio()
{
    XtreamClient *c = client();
    const QString title = run(c->radioTitle(1009));
    QVERIFY(!title.isEmpty());
    const QString cover = run(c->radioCover(title));
    // Finding a cover is not required, so an empty result passes too; a cover that is found must
    // come over https.
    QVERIFY(cover.isEmpty() || cover.startsWith(QLatin1String("https://")));
    QVERIFY(run(c->radioCover(QStringLiteral("nobody - no song"))).isEmpty());
    // A panel that does not know the action answers with its sign-in object.
    control(_base, QStringLiteral("/_demo/fault?kind=get_radio_title&html=1"));
    QCOMPARE(failure(c->radioTitle(1009)), QStringLiteral("format"));
}

void TestXtream::faults_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("kind");
    QTest::newRow("truncated, connection closed") << "truncate=1" << "net";
    QTest::newRow("invalid UTF-8") << "bad_utf8=1" << "format";
    QTest::newRow("oversized") << "huge=3" << "format";
    QTest::newRow("dropped") << "drop=1" << "net";
    QTest::newRow("HTML") << "html=1" << "format";
    // Unlike 401 and 403 at sign-in, which are "auth", a 404 counts as "net".
    QTest::newRow("404") << "status=404" << "net";
}

void TestXtream::faults()
{
    QFETCH(QString, fault);
    QFETCH(QString, kind);
    control(_base, QStringLiteral("/_demo/fault?kind=get_live_streams&") + fault);
    XtreamClient *c = client();
    // 2 << 20 is 2097152, 2 MiB. The normal list of 200 channels stays far below it, so the cap
    // matters for the oversized row alone.
    c->setAnswerCap(2 << 20);
    QCOMPARE(failure(c->liveStreams()), kind);
    // Other requests of the same client are untouched.
    QVERIFY(!run(c->liveCategories()).isEmpty());
}

void TestXtream::clientGoingEndsItsRequests()
{
    // A slow channel list: the client goes while it is on its way. Whoever
    // waits hears it at once (not when the answer would have come), and the
    // client's work has ended.
    control(_base, QStringLiteral("/_demo/fault?kind=get_live_streams&delay_ms=60000"));
    XtreamClient *c = client();
    // Taken while the client is alive, because the token is what still reports on its work after
    // the delete.
    const qz::StopToken work = c->tasks().token();
    bool cancelled = false;
    bool answered = false;
    // The coroutine reaches `c` and the flags through the lambda object, so the lambda needs a
    // name and must live as long as the task; a temporary called on the spot would leave it with
    // dangling captures.
    auto waiter = [&]() -> QCoro::Task<> {
        try {
            co_await c->liveAll();
            answered = true;
        } catch (const qz::Cancelled &) {
            cancelled = true;
        }
    };
    auto t = waiter();
    // Wait until the panel has counted the request, so that the client is deleted with the answer
    // pending and not before anything was sent.
    QTRY_COMPARE(count(_base, QStringLiteral("get_live_streams")), 1);
    // Deleting it by hand also takes it off its parent's list, so cleanup() does not delete it
    // again.
    delete c;
    // No event loop runs between the delete and this check, so the waiter must have been resumed
    // with qz::Cancelled inside the destructor.
    QVERIFY(cancelled);
    QVERIFY(!answered);
    QCOMPARE(work.jobs(), 0);
}

QTEST_MAIN(TestXtream)
#include "tst_xtream.moc"
