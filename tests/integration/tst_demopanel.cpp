// The demo panel answers as the player's counterpart: API, guide, streams (played
// by the mpv command-line player), pictures, services, control and fault switches.
#include "core/config.h"
#include "demopanel.h"

#include <QtTest>

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

struct Answer {
    int status = 0;
    QByteArray body;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QMap<QByteArray, QByteArray> headers; // lower-case names
};

Answer fetch(QNetworkAccessManager &nam, const QString &url, const QByteArray &method = "GET", const QByteArray &body = {},
             const QList<QPair<QByteArray, QByteArray>> &headers = {}) {
    QNetworkRequest req{QUrl(url)};
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    req.setTransferTimeout(30000);
    req.setHeader(QNetworkRequest::UserAgentHeader, "QZPlayer");
    for (const auto &[k, v] : headers) req.setRawHeader(k, v);
    QNetworkReply *r = nam.sendCustomRequest(req, method, body);
    QEventLoop loop;
    QObject::connect(r, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    Answer a;
    a.status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    a.body = r->readAll();
    a.error = r->error();
    for (const auto &[k, v] : r->rawHeaderPairs()) a.headers[k.toLower()] = v;
    r->deleteLater();
    return a;
}

QJsonObject obj(const Answer &a) { return QJsonDocument::fromJson(a.body).object(); }
QJsonArray arr(const Answer &a) { return QJsonDocument::fromJson(a.body).array(); }

} // namespace

class TestDemoPanel : public QObject {
    Q_OBJECT

    DemoPanel panel{{"--tz", "+02:00", "--channels", "300"}};
    QNetworkAccessManager nam;
    QJsonObject info;

    QString api(const QString &query, const QString &user = "demo") {
        return panel.base() + "/player_api.php?username=" + user + "&password=" + user + query;
    }
    void control(const QString &path) { QCOMPARE(fetch(nam, panel.base() + "/_demo/" + path, "POST").status, 200); }
    qint64 special(const char *name) const { return info.value("special").toObject().value(name).toInteger(); }

    // Runs mpv on an address and returns its terminal output; empty when mpv failed.
    QString mpv(const QString &url, const QStringList &extra = {}) {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start("mpv", QStringList{"--no-config", "--ao=null", "--vo=null", "--length=2", "--msg-level=all=info",
                                   "--term-playing-msg=DURATION=${=duration}"} + extra + QStringList{url});
        if (!p.waitForFinished(60000)) {
            p.kill();
            p.waitForFinished();
            return {};
        }
        const QString out = QString::fromUtf8(p.readAll());
        return p.exitCode() == 0 ? out : QString();
    }

private slots:
    void initTestCase() {
        QVERIFY(panel.start());
        QVERIFY(panel.base().startsWith("http://127.0.0.1:"));
        info = obj(fetch(nam, panel.base() + "/_demo/info"));
        QVERIFY(special("news") > 0);
    }
    void init() { control("reset"); }

    void signIn_data() {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("pass");
        QTest::addColumn<int>("auth");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("expiry"); // future, past, none
        QTest::newRow("normal") << "demo" << "demo" << 1 << "Active" << "future";
        QTest::newRow("expired") << "expired" << "expired" << 1 << "Expired" << "past";
        QTest::newRow("several connections") << "multi" << "multi" << 1 << "Active" << "none";
        QTest::newRow("wrong password") << "demo" << "nope" << 0 << "" << "";
    }
    void signIn() {
        QFETCH(QString, user);
        QFETCH(QString, pass);
        QFETCH(int, auth);
        QFETCH(QString, status);
        QFETCH(QString, expiry);
        const Answer a = fetch(nam, panel.base() + "/player_api.php?username=" + user + "&password=" + pass);
        QCOMPARE(a.status, 200);
        const QJsonObject ui = obj(a).value("user_info").toObject();
        QCOMPARE(ui.value("auth").toInt(), auth);
        if (!auth) {
            QVERIFY(!obj(a).contains("server_info"));
            return;
        }
        QCOMPARE(ui.value("status").toString(), status);
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        const QJsonValue exp = ui.value("exp_date");
        if (expiry == "none") QVERIFY(exp.isNull());
        else if (expiry == "future") QVERIFY(exp.toString().toLongLong() > now);
        else QVERIFY(exp.toString().toLongLong() < now);
        const QJsonObject si = obj(a).value("server_info").toObject();
        const qint64 ts = si.value("timestamp_now").toInteger();
        QDateTime wall = QDateTime::fromString(si.value("time_now").toString(), "yyyy-MM-dd HH:mm:ss");
        wall.setTimeSpec(Qt::UTC);
        QCOMPARE(wall.toSecsSinceEpoch() - ts, 7200); // --tz +02:00
        QCOMPARE(si.value("timezone").toString(), QString("Etc/GMT-2"));
    }

    void liveListMirrorsRealPanels() {
        const QJsonArray list = arr(fetch(nam, api("&action=get_live_streams")));
        QCOMPARE(list.size(), 300);
        bool numText = false, numNumber = false, radio = false, sepByName = false, sepByFlag = false, nullEpg = false,
             archiveText = false, idText = false;
        for (const QJsonValue &v : list) {
            const QJsonObject c = v.toObject();
            numText |= c.value("num").isString();
            numNumber |= c.value("num").isDouble();
            idText |= c.value("stream_id").isString();
            radio |= c.value("stream_type").toString() == "radio_streams";
            sepByName |= c.value("name").toString() == "##### NEWS #####";
            sepByFlag |= c.value("is_sep").toString() == "1";
            nullEpg |= c.value("epg_channel_id").isNull();
            archiveText |= c.value("tv_archive").toString() == "1" && c.value("tv_archive_duration").isString();
        }
        QVERIFY(numText && numNumber && idText && radio && sepByName && sepByFlag && nullEpg && archiveText);
        const QJsonArray cats = arr(fetch(nam, api("&action=get_live_categories")));
        bool censored = false, isAdult = false;
        for (const QJsonValue &v : cats) {
            censored |= v.toObject().value("censored").toInt() == 1;
            isAdult |= v.toObject().value("is_adult").toString() == "1";
        }
        QVERIFY(censored && isAdult);
    }

    void lists_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("member");
        QTest::newRow("movie categories") << "&action=get_vod_categories" << "category_name";
        QTest::newRow("series categories") << "&action=get_series_categories" << "category_name";
        QTest::newRow("movies") << "&action=get_vod_streams" << "container_extension";
        QTest::newRow("movies of a category") << "&action=get_vod_streams&category_id=102" << "stream_id";
        QTest::newRow("series") << "&action=get_series" << "series_id";
    }
    void lists() {
        QFETCH(QString, query);
        QFETCH(QString, member);
        const QJsonArray list = arr(fetch(nam, api(query)));
        QVERIFY(!list.isEmpty());
        for (const QJsonValue &v : list) QVERIFY(v.toObject().contains(member));
        if (query.contains("category_id=102"))
            for (const QJsonValue &v : list) QCOMPARE(v.toObject().value("category_id").toString(), QString("102"));
    }

    void seriesInfo_data() {
        QTest::addColumn<QString>("which");
        QTest::addColumn<bool>("episodesObject");
        QTest::addColumn<bool>("seasonMember");
        QTest::newRow("seasons with season members") << "series" << true << true;
        QTest::newRow("season only from the key") << "series_season_by_key" << true << false;
        QTest::newRow("no episodes, as an array") << "series_without_episodes" << false << false;
    }
    void seriesInfo() {
        QFETCH(QString, which);
        QFETCH(bool, episodesObject);
        QFETCH(bool, seasonMember);
        const QJsonObject o = obj(fetch(nam, api("&action=get_series_info&series_id=" + QString::number(special(which.toLatin1())))));
        QCOMPARE(o.value("episodes").isObject(), episodesObject);
        if (!episodesObject) {
            QVERIFY(o.value("episodes").isArray());
            return;
        }
        const QJsonObject eps = o.value("episodes").toObject();
        QVERIFY(eps.contains("1"));
        const QJsonObject first = eps.value("1").toArray().first().toObject();
        QCOMPARE(first.contains("season"), seasonMember);
        const Answer a = fetch(nam, panel.base() + "/series/demo/demo/" + first.value("id").toString() + "." +
                                        first.value("container_extension").toString(), "GET", {}, {{"Range", "bytes=0-99"}});
        QCOMPARE(a.status, 206);
        QCOMPARE(a.body.size(), 100);
    }

    void guide_data() {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("true UTC, plain") << QStringList{};
        QTest::newRow("wall-stamped") << QStringList{"--wall-stamped"};
        QTest::newRow("base64 texts") << QStringList{"--base64-epg"};
    }
    void guide() {
        QFETCH(QStringList, args);
        DemoPanel own(QStringList{"--tz", "+02:00"} + args);
        QVERIFY(own.start());
        const QString q = own.base() + "/player_api.php?username=demo&password=demo&stream_id=" + QString::number(special("news"));
        const QJsonArray shortList = obj(fetch(nam, q + "&action=get_short_epg&limit=2")).value("epg_listings").toArray();
        QCOMPARE(shortList.size(), 2);
        const QJsonObject first = shortList.first().toObject();
        QDateTime start = QDateTime::fromString(first.value("start").toString(), "yyyy-MM-dd HH:mm:ss");
        start.setTimeSpec(Qt::UTC);
        const qint64 stamp = first.value("start_timestamp").toString().toLongLong();
        QCOMPARE(start.toSecsSinceEpoch() - stamp, args.contains("--wall-stamped") ? 0 : 7200);
        const QByteArray title = first.value("title").toString().toUtf8();
        const QByteArray decoded = QByteArray::fromBase64(title, QByteArray::AbortOnBase64DecodingErrors);
        QCOMPARE(!decoded.isEmpty() && QString::fromUtf8(decoded).toUtf8() == decoded && decoded != title,
                 args.contains("--base64-epg"));

        const QJsonArray table = obj(fetch(nam, q + "&action=get_simple_data_table")).value("epg_listings").toArray();
        int playing = 0, archived = 0;
        for (const QJsonValue &v : table) {
            playing += v.toObject().value("now_playing").toInt();
            archived += v.toObject().value("has_archive").toInt();
        }
        QCOMPARE(playing, 1);
        QVERIFY(archived > 0); // the news channel keeps three days
    }

    void bigCatalogueAndIds() {
        DemoPanel big({"--channels", "100000", "--big-ids"});
        QVERIFY(big.start());
        const QJsonArray list = arr(fetch(nam, big.base() + "/player_api.php?username=demo&password=demo&action=get_live_streams"));
        QCOMPARE(list.size(), 100000);
        const QJsonObject c = list.at(1).toObject();
        QVERIFY(c.value("stream_id").toInteger() > (qint64(1) << 32));
        const QJsonObject infoBig = obj(fetch(nam, big.base() + "/_demo/info"));
        QCOMPARE(infoBig.value("special").toObject().value("news").toInteger(), c.value("stream_id").toInteger());
    }

    void directory_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("url");
        QTest::newRow("known code") << "DEMO01" << 200 << true << "self/";
        QTest::newRow("known code, no slash") << "DEMO02" << 200 << true << "self";
        QTest::newRow("disabled operator") << "OFF001" << 200 << false << "";
        QTest::newRow("address not http") << "BADURL" << 200 << true << "ftp://127.0.0.1/panel";
        QTest::newRow("unknown code") << "ZZZZZZ" << 404 << false << "";
        QTest::newRow("lower case is not known") << "demo01" << 404 << false << "";
    }
    void directory() {
        QFETCH(QString, code);
        QFETCH(int, status);
        QFETCH(bool, ok);
        QFETCH(QString, url);
        const Answer a = fetch(nam, panel.base() + "/account/api/app-dir/" + code);
        QCOMPARE(a.status, status);
        QCOMPARE(obj(a).value("ok").toBool(), ok);
        QCOMPARE(obj(a).value("url").toString(), QString(url).replace("self", panel.base()));
    }

    void pairing() {
        const QByteArray form = "dev=d1&model=Linux&ver=" + Config::versionText().section(QLatin1Char('+'), 0, 0).toUtf8();
        const QList<QPair<QByteArray, QByteArray>> h{{"Content-Type", "application/x-www-form-urlencoded"}};
        const QJsonObject start = obj(fetch(nam, panel.base() + "/app/activate/start", "POST", form, h));
        const QString code = start.value("code").toString();
        QCOMPARE(code.size(), 6);
        QCOMPARE(start.value("expires").toInt(), 900);
        const QString poll = panel.base() + "/app/activate/poll?code=" + code + "&secret=" + start.value("secret").toString();
        QCOMPARE(obj(fetch(nam, poll)).value("status").toString(), QString("pending"));
        control("activate/confirm?code=" + code);
        const QJsonObject done = obj(fetch(nam, poll));
        QCOMPARE(done.value("status").toString(), QString("ok"));
        QCOMPARE(done.value("username").toString(), QString("demo"));
        QCOMPARE(done.value("password").toString(), QString("demo"));
        QCOMPARE(fetch(nam, panel.base() + "/_demo/activate/confirm?code=NOPE00", "POST").status, 404);

        // Two starts within a minute are allowed here; the third is refused.
        control("mode?pair_expires=absent&pair_rate=2");
        QVERIFY(!obj(fetch(nam, panel.base() + "/app/activate/start", "POST", form, h)).contains("expires"));
        QCOMPARE(fetch(nam, panel.base() + "/app/activate/start", "POST", form, h).status, 429);
    }

    void logCollector_data() {
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::newRow("accepted") << QByteArray("Hq3TmV8sLpZ2cN6wRj4D") << QByteArray(R"({"device":"d","kind":"start","lines":["12:00:00 a"]})") << 200;
        QTest::newRow("wrong key") << QByteArray("wrong") << QByteArray(R"({"kind":"run"})") << 403;
        QTest::newRow("not JSON") << QByteArray("Hq3TmV8sLpZ2cN6wRj4D") << QByteArray("lines") << 400;
    }
    void logCollector() {
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QCOMPARE(fetch(nam, panel.base() + "/log", "POST", body, {{"X-QZ-Key", key}, {"Content-Type", "application/json"}}).status, status);
        const QJsonObject log = obj(fetch(nam, panel.base() + "/_demo/log"));
        const QJsonArray uploads = log.value("uploads").toArray();
        QCOMPARE(uploads.size(), status == 200 ? 1 : 0);
        QCOMPARE(log.value("rejected").toInt(), status == 200 ? 0 : 1);
        if (status == 200)
            QCOMPARE(uploads.first().toObject().value("body").toObject(), QJsonDocument::fromJson(body).object());
    }

    void update_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("digestMatches");
        QTest::addColumn<bool>("hasLength");
        QTest::newRow("good installer") << "ok" << 200 << true << true;
        QTest::newRow("wrong digest") << "bad_sha" << 200 << false << true;
        QTest::newRow("no content length") << "no_length" << 200 << true << false;
        QTest::newRow("installer missing") << "404" << 404 << false << true;
    }
    void update() {
        QFETCH(QString, mode);
        QFETCH(int, status);
        QFETCH(bool, digestMatches);
        QFETCH(bool, hasLength);
        control("mode?installer=" + mode);
        const QJsonObject m = obj(fetch(nam, panel.base() + "/qzw7k2q.json?t=1"));
        QCOMPARE(m.value("code").toInt(), 80);
        QVERIFY(!m.value("name").toString().isEmpty());
        const Answer inst = fetch(nam, m.value("url").toString());
        QCOMPARE(inst.status, status);
        if (status != 200) return;
        QCOMPARE(inst.headers.contains("content-length"), hasLength);
        const QByteArray digest = QCryptographicHash::hash(inst.body, QCryptographicHash::Sha256).toHex();
        QCOMPARE(digest == m.value("sha256").toString().toLatin1(), digestMatches);
        // The installer is a script that leaves a marker with its switches.
        QTemporaryDir dir;
        QFile script(dir.filePath("setup.sh"));
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write(inst.body);
        script.close();
        QProcess sh;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QZ_INSTALL_MARKER", dir.filePath("marker"));
        sh.setProcessEnvironment(env);
        sh.start("sh", {script.fileName(), "/SILENT", "/SUPPRESSMSGBOXES", "/NORESTART", "/CLOSEAPPLICATIONS"});
        QVERIFY(sh.waitForFinished(10000));
        QFile marker(dir.filePath("marker"));
        QVERIFY(marker.open(QIODevice::ReadOnly));
        QVERIFY(marker.readAll().contains("/SILENT /SUPPRESSMSGBOXES /NORESTART /CLOSEAPPLICATIONS"));
    }

    void logos_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("vemoMissing");
        QTest::addColumn<bool>("placeholder");
        QTest::newRow("logo") << "1003" << 200 << false << false;
        QTest::newRow("not found") << "missing-1003" << 404 << false << false;
        QTest::newRow("service says missing") << "vemo-1003" << 200 << true << true;
        QTest::newRow("placeholder picture") << "ph-1003" << 200 << false << true;
    }
    void logos() {
        QFETCH(QString, name);
        QFETCH(int, status);
        QFETCH(bool, vemoMissing);
        QFETCH(bool, placeholder);
        const Answer a = fetch(nam, panel.base() + "/images/logo/" + name + ".png");
        QCOMPARE(a.status, status);
        QCOMPARE(a.headers.value("x-vemo-icon") == "missing", vemoMissing);
        if (status != 200) return;
        QVERIFY(a.body.startsWith("\x89PNG"));
        const QString md5 = QCryptographicHash::hash(a.body, QCryptographicHash::Md5).toHex();
        QCOMPARE(md5 == info.value("logo_placeholder_md5").toString(), placeholder);
    }

    void thumbnails() {
        const qint64 id = special("news");
        const QDateTime back = QDateTime::currentDateTimeUtc().addSecs(7200 - 600); // provider time, 10 min ago
        const QString probe = panel.base() + "/timeshift/demo/demo/2/" + back.toString("yyyy-MM-dd:HH-mm") + "/" + QString::number(id) + ".ts";
        const Answer r = fetch(nam, probe);
        QCOMPARE(r.status, 302);
        const QString location = QString::fromLatin1(r.headers.value("location"));
        const QRegularExpression form(R"(^(https?://[^/?#]+)/timeshift/([^/]+)/([^/]+)/\d+/[^/]+/([^/?#]+)\.ts)");
        const auto m = form.match(location);
        QVERIFY(m.hasMatch());
        QCOMPARE(m.captured(4).toLongLong(), id);
        const QString np = QUrlQuery(QUrl(location)).queryItemValue("np");
        QVERIFY(!np.isEmpty());
        const QString prefix = m.captured(1) + "/nthumb/" + QString::number(id) + "/";
        const QString query = "?user=demo&pass=demo&np=" + np;
        const QString hour = QDateTime::currentDateTimeUtc().addSecs(7200 - 3600).toString("yyyyMMdd-HH");
        const QJsonObject index = obj(fetch(nam, prefix + hour + ".json" + query));
        QVERIFY(index.value("n").toInt() >= 295);
        const int hd = index.value("hd").toInt();
        const Answer sheet = fetch(nam, prefix + hour + "-0" + (hd ? "h" : "") + ".jpg" + query);
        QCOMPARE(sheet.status, 200);
        QVERIFY(sheet.body.startsWith("\xff\xd8"));
        QCOMPARE(fetch(nam, prefix + hour + ".json?user=demo&pass=wrong").status, 401);
    }

    void faults_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("switches");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("networkError");
        QTest::addColumn<QString>("check"); // json, html, bad_utf8, huge
        QTest::newRow("status of one action") << "get_live_categories" << "status=503" << 503 << false << "";
        QTest::newRow("status of every action") << "api" << "status=500" << 500 << false << "";
        QTest::newRow("HTML page") << "get_live_categories" << "html=1" << 200 << false << "html";
        QTest::newRow("truncated body") << "get_live_categories" << "truncate=1" << 200 << true << "";
        QTest::newRow("dropped connection") << "api" << "drop=1" << 200 << true << "";
        QTest::newRow("invalid UTF-8") << "get_live_categories" << "bad_utf8=1" << 200 << false << "bad_utf8";
        QTest::newRow("huge answer") << "get_live_categories" << "huge=3" << 200 << false << "huge";
        QTest::newRow("delayed") << "get_live_categories" << "delay_ms=300" << 200 << false << "delay";
        QTest::newRow("other kind untouched") << "get_vod_streams" << "status=503" << 200 << false << "json";
    }
    void faults() {
        QFETCH(QString, kind);
        QFETCH(QString, switches);
        QFETCH(int, status);
        QFETCH(bool, networkError);
        QFETCH(QString, check);
        control("fault?kind=" + kind + "&" + switches + "&count=1");
        QElapsedTimer t;
        t.start();
        const Answer a = fetch(nam, api("&action=get_live_categories"));
        QCOMPARE(a.status, status);
        QCOMPARE(a.error != QNetworkReply::NoError && a.error < QNetworkReply::ContentAccessDenied, networkError);
        if (check == "json") QVERIFY(!arr(a).isEmpty());
        if (check == "html") QVERIFY(a.body.startsWith("<!DOCTYPE html>"));
        if (check == "bad_utf8") QVERIFY(QString::fromUtf8(a.body).toUtf8() != a.body);
        if (check == "huge") QCOMPARE(a.body.size(), 3 << 20);
        if (check == "delay") QVERIFY(t.elapsed() >= 250);
        // count=1: the next request is answered normally
        QVERIFY(!arr(fetch(nam, api("&action=get_live_categories"))).isEmpty());
    }

    void requestsAreRecorded() {
        fetch(nam, api("&action=get_live_streams"));
        fetch(nam, api("&action=get_live_streams"));
        const QJsonObject counts = obj(fetch(nam, panel.base() + "/_demo/counts"));
        QCOMPARE(counts.value("actions").toObject().value("get_live_streams").toInt(), 2);
        const QJsonArray reqs = arr(fetch(nam, panel.base() + "/_demo/requests"));
        QCOMPARE(reqs.size(), 2);
        QCOMPARE(reqs.first().toObject().value("user_agent").toString(), QString("QZPlayer"));
    }

    void maxConnections_data() {
        QTest::addColumn<QString>("user");
        QTest::addColumn<int>("second");
        QTest::newRow("one connection") << "demo" << 403;
        QTest::newRow("four connections") << "multi" << 200;
    }
    void maxConnections() {
        QFETCH(QString, user);
        QFETCH(int, second);
        auto open = [&](qint64 id) {
            QNetworkRequest req{QUrl(panel.base() + "/live/" + user + "/" + user + "/" + QString::number(id) + ".ts")};
            QNetworkReply *r = nam.get(req);
            r->setReadBufferSize(64 * 1024);
            return r;
        };
        auto statusOf = [](QNetworkReply *r) { return r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(); };
        QNetworkReply *first = open(special("news"));
        QTRY_COMPARE_WITH_TIMEOUT(statusOf(first), 200, 10000);
        QNetworkReply *other = open(special("kids"));
        QTRY_COMPARE_WITH_TIMEOUT(statusOf(other), second, 10000);
        other->abort();
        first->abort();
        first->deleteLater();
        other->deleteLater();
        // Once the first stream is closed, a new one is admitted.
        QNetworkReply *again = open(special("kids"));
        QTRY_COMPARE_WITH_TIMEOUT(statusOf(again), 200, 10000);
        again->abort();
        again->deleteLater();
    }

    // A viewer joins a live channel where it is now: at a PAT, later viewers further on.
    void liveJoinsMidStream() {
        auto pcrOf = [](const QByteArray &head) {
            for (int off = 0; off + 12 <= head.size(); off += 188) {
                const auto *b = reinterpret_cast<const uchar *>(head.constData() + off);
                if ((b[3] & 0x20) && b[4] >= 7 && (b[5] & 0x10))
                    return (qint64(b[6]) << 25) | (qint64(b[7]) << 17) | (qint64(b[8]) << 9) | (qint64(b[9]) << 1) | (b[10] >> 7);
            }
            return qint64(-1);
        };
        const QUrl url(panel.base() + "/live/multi/multi/" + QString::number(special("news")) + ".ts");
        QList<QByteArray> heads;
        for (int viewer = 0; viewer < 2; ++viewer) {
            if (viewer) QTest::qWait(600);
            QNetworkReply *r = nam.get(QNetworkRequest(url));
            QTRY_VERIFY_WITH_TIMEOUT(r->bytesAvailable() >= 188 * 400, 10000);
            heads << r->read(188 * 400);
            r->abort();
            r->deleteLater();
        }
        for (const QByteArray &head : heads) {
            QCOMPARE(uchar(head.at(0)), uchar(0x47));
            QCOMPARE(((uchar(head.at(1)) & 0x1f) << 8) | uchar(head.at(2)), 0); // program association table
        }
        QVERIFY(pcrOf(heads[0]) >= 0);
        QVERIFY(pcrOf(heads[1]) > pcrOf(heads[0]));
    }

    void streamFaults() {
        control("fault?kind=stream&status=503&count=1");
        QNetworkReply *r = nam.get(QNetworkRequest(QUrl(panel.base() + "/live/demo/demo/" + QString::number(special("news")) + ".ts")));
        QTRY_VERIFY_WITH_TIMEOUT(r->isFinished(), 10000);
        QCOMPARE(r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 503);
        r->deleteLater();
    }

    void radioTitlesChange() {
        control("mode?song_seconds=1");
        QNetworkRequest req{QUrl(panel.base() + "/live/demo/demo/" + QString::number(special("radio_one")) + ".ts")};
        req.setRawHeader("Icy-MetaData", "1");
        QNetworkReply *r = nam.get(req);
        QByteArray data;
        connect(r, &QNetworkReply::readyRead, this, [&] { data += r->readAll(); });
        static const QRegularExpression title("StreamTitle='([^']*)';");
        auto titles = [&] {
            QSet<QString> seen;
            for (auto it = title.globalMatch(QString::fromLatin1(data)); it.hasNext();) seen.insert(it.next().captured(1));
            return seen.size();
        };
        QTRY_VERIFY_WITH_TIMEOUT(titles() >= 2, 15000);
        QCOMPARE(r->rawHeader("icy-metaint"), QByteArray("16000"));
        r->abort();
        r->deleteLater();
        const QString now = obj(fetch(nam, api("&action=get_radio_title&stream_id=" + QString::number(special("radio_one"))))).value("title").toString();
        QVERIFY(now.contains(" - "));
        const QString cover = obj(fetch(nam, api("&action=get_radio_cover&q=" + QUrl::toPercentEncoding("Demo Artist - First Light")))).value("cover").toString();
        QVERIFY(cover.startsWith("https://"));
    }

    void mpvPlays_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QStringList>("expect");
        const QString live = "/live/demo/demo/%1.ts";
        const QString shift = "/timeshift/demo/demo/10/" + QDateTime::currentDateTimeUtc().addSecs(7200 - 1800).toString("yyyy-MM-dd:HH-mm") + "/%1.ts";
        QTest::newRow("live channel") << live.arg("news") << QStringList{"(+) Video", "h264 640x360"};
        QTest::newRow("1080p channel") << live.arg("sport_1080p") << QStringList{"1920x1080"};
        QTest::newRow("576i channel") << live.arg("sd_576i") << QStringList{"mpeg2video 720x576"};
        QTest::newRow("several audio languages") << live.arg("multi_audio") << QStringList{"--alang=eng", "--alang=deu", "--alang=fra"};
        QTest::newRow("timeshift") << shift.arg("news") << QStringList{"(+) Video", "DURATION=600."};
        QTest::newRow("movie") << QString("/movie/demo/demo/%1.mp4").arg("movie") << QStringList{"(+) Video", "DURATION=60.0"};
        QTest::newRow("text subtitles") << QString("/movie/demo/demo/%1.mkv").arg("movie_subtitles") << QStringList{"subrip", "(ass)"};
        QTest::newRow("radio with ICY titles") << live.arg("radio_one") << QStringList{"icy-title:", "mp3"};
    }
    void mpvPlays() {
        QFETCH(QString, path);
        QFETCH(QStringList, expect);
        if (QStandardPaths::findExecutable("mpv").isEmpty()) QSKIP("mpv is not installed");
        const QString name = path.section('/', -1).section('.', 0, 0);
        const QString url = panel.base() + QString(path).replace(name + ".", QString::number(special(name.toLatin1())) + ".");
        const QString out = mpv(url);
        for (const QString &e : expect) QVERIFY2(out.contains(e), qPrintable(e + " not in:\n" + out));
    }

    void cleanupTestCase() { panel.stop(); }
};

QTEST_GUILESS_MAIN(TestDemoPanel)
#include "tst_demopanel.moc"
