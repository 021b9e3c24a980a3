// Pictures, thumbnails and the maker's services of the demo panel, and the
// seeding of the demo profile.
#include "testdemopanel.h"

#include "core/config.h"
#include "core/store.h"

#include <QCoroTask>
#include <QCryptographicHash>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

void TestDemoPanel::logos_data() {
    QTest::addColumn<QString>("address"); // on the panel, or on the logo host with "logo:"
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("vemoMissing");
    QTest::addColumn<bool>("placeholder");
    // The first column is the file name without ".png". The two flags are independent: one row
    // announces the missing logo in a header and sends the placeholder too, the other sends the
    // placeholder with nothing in the headers, so only its digest gives it away.
    QTest::newRow("logo") << "1003" << 200 << false << false;
    QTest::newRow("not found") << "missing-1003" << 404 << false << false;
    QTest::newRow("service says missing") << "vemo-1003" << 200 << true << true;
    QTest::newRow("placeholder picture") << "ph-1003" << 200 << false << true;
    QTest::newRow("slow, on the logo host") << "logo:slow-1003" << 200 << false << false;
}

void TestDemoPanel::logos() {
    QFETCH(QString, address);
    QFETCH(int, status);
    QFETCH(bool, vemoMissing);
    QFETCH(bool, placeholder);
    // The delay is set for every row, but only an address with "slow-" is timed. The check asks
    // for 250 ms, not the full 300, to leave room for timer rounding.
    control("mode?slow_logo_ms=300");
    const bool onLogoHost = address.startsWith("logo:");
    const QString host = onLogoHost ? info.value("logo_host").toString() : panel.base();
    QElapsedTimer t;
    t.start();
    // The last part after a colon is the name: "logo:slow-1003" gives "slow-1003", and "1003",
    // having no colon, stays whole.
    const Answer a = fetch(nam, host + "/images/logo/" + address.section(':', -1) + ".png");
    QCOMPARE(a.status, status);
    // Compares two booleans, so the test also fails when the header turns up on a row that does
    // not expect it.
    QCOMPARE(a.headers.value("x-vemo-icon") == "missing", vemoMissing);
    if (address.contains("slow-")) QVERIFY(t.elapsed() >= 250);
    if (status != 200) return;
    QVERIFY(a.body.startsWith("\x89PNG"));
    const QString md5 = QCryptographicHash::hash(a.body, QCryptographicHash::Md5).toHex();
    // Works both ways as well: a real logo must not have the placeholder's digest.
    QCOMPARE(md5 == info.value("logo_placeholder_md5").toString(), placeholder);
}

// A logo that never comes holds its connection only while the client waits:
// more silent logos than the logo host has threads, once given up, leave it
// answering again.
void TestDemoPanel::silentLogoHoldsNoThread() {
    const QUrl logoHost(info.value("logo_host").toString());
    const QByteArray target = "/images/logo/hang-" + QByteArray::number(special("silent_logo")) + ".png";
    // RawHttp cannot be copied, so the vector holds pointers. Each connection stays open until its
    // pointer is destroyed, which lets clear() hang up on all of them at one chosen moment.
    std::vector<std::unique_ptr<RawHttp>> waiting;
    for (int i = 0; i < 80; ++i) {
        waiting.push_back(std::make_unique<RawHttp>(quint16(logoHost.port())));
        QVERIFY(waiting.back()->send("GET", target));
    }
    // One second without a byte gives Timeout. A refused or closed connection would give another
    // end, so this proves that the logo host is holding the request open.
    const RawHttp::Answer first = waiting.front()->read(1, 1000);
    QCOMPARE(first.end, RawHttp::End::Timeout); // accepted, not a byte
    QCOMPARE(first.bodyBytes + first.head.size(), 0);
    QCOMPARE(fetch(nam, api("")).status, 200); // the panel itself is not held up
    waiting.clear(); // the clients give up
    RawHttp after(quint16(logoHost.port()));
    QVERIFY(after.send("GET", "/images/logo/1003.png"));
    // The long idle time gives the logo host a chance to notice the closed connections before it
    // has to answer this one.
    const RawHttp::Answer a = after.read(1 << 20, 15000);
    QCOMPARE(a.status, 200);
    QVERIFY(a.body.startsWith("\x89PNG"));
}

void TestDemoPanel::thumbnails() {
    const qint64 id = special("news");
    // The panel's clock runs two hours ahead of UTC, so 7200 s are added before the ten minutes
    // come off. At 12:00 UTC this is 13:50.
    const QDateTime back = QDateTime::currentDateTimeUtc().addSecs(7200 - 600); // provider time, 10 min ago
    const QString probe = panel.base() + "/timeshift/demo/demo/2/" + back.toString("yyyy-MM-dd:HH-mm") + "/" + QString::number(id) + ".ts";
    const Answer r = fetch(nam, probe);
    // The redirect itself is under test: the address of the thumbnails is built from parts of its
    // Location header.
    QCOMPARE(r.status, 302);
    const QString location = QString::fromLatin1(r.headers.value("location"));
    // Group 1 is scheme and host, group 4 the stream number. The groups between them take user and
    // password, whatever they are.
    const QRegularExpression form(R"(^(https?://[^/?#]+)/timeshift/([^/]+)/([^/]+)/\d+/[^/]+/([^/?#]+)\.ts)");
    const auto m = form.match(location);
    QVERIFY(m.hasMatch());
    QCOMPARE(m.captured(4).toLongLong(), id);
    // The np value is issued with the redirect and has to be carried along in the thumbnail
    // requests below.
    const QString np = QUrlQuery(QUrl(location)).queryItemValue("np");
    QVERIFY(!np.isEmpty());
    const QString prefix = m.captured(1) + "/nthumb/" + QString::number(id) + "/";
    const QString query = "?user=demo&pass=demo&np=" + np;
    // The hour before the current one, on the panel's clock, so it is already complete. At 12:20
    // UTC it is the hour 13, written as "yyyyMMdd-13".
    const QString hour = QDateTime::currentDateTimeUtc().addSecs(7200 - 3600).toString("yyyyMMdd-HH");
    const QJsonObject index = obj(fetch(nam, prefix + hour + ".json" + query));
    QVERIFY(index.value("n").toInt() >= 295);
    // The index decides the sheet's name: a non-zero hd gives "-0h.jpg", zero gives "-0.jpg".
    const int hd = index.value("hd").toInt();
    const Answer sheet = fetch(nam, prefix + hour + "-0" + (hd ? "h" : "") + ".jpg" + query);
    QCOMPARE(sheet.status, 200);
    // FF D8 opens every JPEG file, so an error page sent with status 200 would fail here.
    QVERIFY(sheet.body.startsWith("\xff\xd8"));
    // This request has a wrong password and no np, for an index that was just served with both in
    // order.
    QCOMPARE(fetch(nam, prefix + hour + ".json?user=demo&pass=wrong").status, 401);
}

void TestDemoPanel::directory_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("url");
    // "self" stands for the panel's own base address, which is known only at run time. The two
    // rows differ in the trailing slash, which must come back exactly as entered.
    QTest::newRow("known code") << "DEMO01" << 200 << true << "self/";
    QTest::newRow("known code, no slash") << "DEMO02" << 200 << true << "self";
    QTest::newRow("disabled operator") << "OFF001" << 200 << false << "";
    // The directory passes on an address that is not http, still with ok true. Judging the scheme
    // is left to the client.
    QTest::newRow("address not http") << "BADURL" << 200 << true << "ftp://127.0.0.1/panel";
    QTest::newRow("unknown code") << "ZZZZZZ" << 404 << false << "";
    QTest::newRow("lower case is not known") << "demo01" << 404 << false << "";
}

void TestDemoPanel::directory() {
    QFETCH(QString, code);
    QFETCH(int, status);
    QFETCH(bool, ok);
    QFETCH(QString, url);
    const Answer a = fetch(nam, panel.base() + "/account/api/app-dir/" + code);
    QCOMPARE(a.status, status);
    // A missing key reads as false here and as an empty string below, so the 404 rows need no
    // branch of their own.
    QCOMPARE(obj(a).value("ok").toBool(), ok);
    QCOMPARE(obj(a).value("url").toString(), QString(url).replace("self", panel.base()));
}

void TestDemoPanel::pairing() {
    // Only the part of the version before a "+" is sent: "1.2.3+abc" becomes "1.2.3". An unescaped
    // plus would also be read as a space in a form body.
    const QByteArray form = "dev=d1&model=Linux&ver=" + Config::versionText().section(QLatin1Char('+'), 0, 0).toUtf8();
    const QList<QPair<QByteArray, QByteArray>> h{{"Content-Type", "application/x-www-form-urlencoded"}};
    const QJsonObject start = obj(fetch(nam, panel.base() + "/app/activate/start", "POST", form, h));
    const QString code = start.value("code").toString();
    QCOMPARE(code.size(), 6);
    QCOMPARE(start.value("expires").toInt(), 900);
    // The poll needs both values from the start answer. The same address is asked before and after
    // the confirmation, so the change from "pending" to "ok" comes from the confirmation alone.
    const QString poll = panel.base() + "/app/activate/poll?code=" + code + "&secret=" + start.value("secret").toString();
    QCOMPARE(obj(fetch(nam, poll)).value("status").toString(), QString("pending"));
    // Plays the part of the user who enters the code on the activation page.
    control("activate/confirm?code=" + code);
    const QJsonObject done = obj(fetch(nam, poll));
    QCOMPARE(done.value("status").toString(), QString("ok"));
    QCOMPARE(done.value("username").toString(), QString("demo"));
    QCOMPARE(done.value("password").toString(), QString("demo"));
    // A code that was never handed out cannot be confirmed.
    QCOMPARE(fetch(nam, panel.base() + "/_demo/activate/confirm?code=NOPE00", "POST").status, 404);

    // Two starts within a minute are allowed here; the third is refused.
    control("mode?pair_expires=absent&pair_rate=2");
    // The start at the top of this function counts as the first of the two, so this one still
    // passes and the next gets 429. The same answer shows that "expires" can be left out.
    QVERIFY(!obj(fetch(nam, panel.base() + "/app/activate/start", "POST", form, h)).contains("expires"));
    QCOMPARE(fetch(nam, panel.base() + "/app/activate/start", "POST", form, h).status, 429);
}

void TestDemoPanel::logCollector_data() {
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::newRow("accepted") << QByteArray("Hq3TmV8sLpZ2cN6wRj4D") << QByteArray(R"({"device":"d","kind":"start","lines":["12:00:00 a"]})") << 200;
    QTest::newRow("wrong key") << QByteArray("wrong") << QByteArray(R"({"kind":"run"})") << 403;
    QTest::newRow("not JSON") << QByteArray("Hq3TmV8sLpZ2cN6wRj4D") << QByteArray("lines") << 400;
}

// Each row expects the panel's counters to start from zero: one request must leave exactly one
// upload or exactly one rejection, never both.
void TestDemoPanel::logCollector() {
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QCOMPARE(fetch(nam, panel.base() + "/log", "POST", body, {{"X-QZ-Key", key}, {"Content-Type", "application/json"}}).status, status);
    const QJsonObject log = obj(fetch(nam, panel.base() + "/_demo/log"));
    const QJsonArray uploads = log.value("uploads").toArray();
    QCOMPARE(uploads.size(), status == 200 ? 1 : 0);
    // A wrong key and a body that is not JSON are told apart by status, but both count as
    // rejected.
    QCOMPARE(log.value("rejected").toInt(), status == 200 ? 0 : 1);
    // Compared as parsed objects, so spacing and the order of keys do not matter.
    if (status == 200)
        QCOMPARE(uploads.first().toObject().value("body").toObject(), QJsonDocument::fromJson(body).object());
}

void TestDemoPanel::update_data() {
    QTest::addColumn<QString>("modes");
    QTest::addColumn<QByteArray>("code");  // as written in the manifest
    QTest::addColumn<QString>("notes");    // text, absent, null
    QTest::addColumn<QString>("digest");   // lower, upper, wrong
    QTest::addColumn<int>("status");       // of the installer
    QTest::addColumn<bool>("hasLength");
    QTest::newRow("offers 80") << "" << QByteArray("80") << "text" << "lower" << 200 << true;
    QTest::newRow("79 offers nothing") << "update_code=79" << QByteArray("79") << "text" << "lower" << 200 << true;
    // A JSON number may be written 80.0. The row keeps that spelling in the manifest so that the
    // raw text can be checked, while the parsed value must still be 80.
    QTest::newRow("code as a real number") << "update_code=80.0" << QByteArray("80.0") << "text" << "lower" << 200 << true;
    QTest::newRow("no notes") << "update_notes=0" << QByteArray("80") << "absent" << "lower" << 200 << true;
    QTest::newRow("notes null") << "update_notes=null" << QByteArray("80") << "null" << "lower" << 200 << true;
    QTest::newRow("upper-case digest") << "update_sha=upper" << QByteArray("80") << "text" << "upper" << 200 << true;
    QTest::newRow("wrong digest") << "update_sha=bad" << QByteArray("80") << "text" << "wrong" << 200 << true;
    QTest::newRow("no content length") << "installer=no_length" << QByteArray("80") << "text" << "lower" << 200 << false;
    // The length column has no effect in this row, because the test returns after comparing a
    // status other than 200.
    QTest::newRow("installer missing") << "installer=404" << QByteArray("80") << "text" << "lower" << 404 << true;
}

void TestDemoPanel::update() {
    QFETCH(QString, modes);
    QFETCH(QByteArray, code);
    QFETCH(QString, notes);
    QFETCH(QString, digest);
    QFETCH(int, status);
    QFETCH(bool, hasLength);
    if (!modes.isEmpty()) control("mode?" + modes);
    const Answer ma = fetch(nam, panel.base() + "/qzw7k2q.json?t=1");
    // Looks at the raw bytes, since parsing would make 80 and 80.0 the same. The comma in the
    // pattern keeps "80" from matching the start of "80.0".
    QVERIFY2(ma.body.contains("\"code\":" + code + ","), ma.body.constData());
    const QJsonObject m = obj(ma);
    QCOMPARE(int(m.value("code").toDouble()), code.toDouble() >= 80 ? 80 : 79);
    QCOMPARE(m.value("name").toString(), code.toDouble() >= 80 ? QString("0.9.32") : QString("0.9.31"));
    // Absent and null are different cases: for an absent key contains() is false and isNull() is
    // false too, because the value is then undefined rather than null. Only a written null passes
    // both checks of the null row.
    QCOMPARE(m.contains("notes"), notes != "absent");
    QCOMPARE(m.value("notes").isNull(), notes == "null");
    const Answer inst = fetch(nam, m.value("url").toString());
    QCOMPARE(inst.status, status);
    if (status != 200) return;
    QCOMPARE(inst.headers.contains("content-length"), hasLength);
    const QString sha = m.value("sha256").toString();
    const QString computed = QCryptographicHash::hash(inst.body, QCryptographicHash::Sha256).toHex();
    // toHex() writes lower case, so the manifest's digest is lowered first. The upper-case row
    // must match the file as well as the lower-case one.
    QCOMPARE(sha.toLower() == computed, digest != "wrong");
    QCOMPARE(sha == sha.toUpper(), digest == "upper");
    // The installer is an executable script that leaves a marker with its switches:
    // at /MARKER=PATH when given, else at $QZ_INSTALL_MARKER.
    QTemporaryDir dir;
    QFile script(dir.filePath("qzplayer-setup.exe"));
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write(inst.body);
    // Closing writes out what is still buffered. Linux also refuses to execute a file that is open
    // for writing.
    script.close();
    QVERIFY(script.setPermissions(script.permissions() | QFileDevice::ExeOwner));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Set for both runs, so the run with /MARKER= also shows that the argument wins over the
    // environment.
    env.insert("QZ_INSTALL_MARKER", dir.filePath("env-marker"));
    const QStringList switches{"/SILENT", "/SUPPRESSMSGBOXES", "/NORESTART", "/CLOSEAPPLICATIONS"};
    // The order matters: the run with the argument comes first, because it checks that env-marker
    // does not exist, and the second run creates that file.
    for (const bool byArgument : {true, false}) {
        QProcess run;
        run.setProcessEnvironment(env);
        run.start(script.fileName(), switches + (byArgument ? QStringList{"/MARKER=" + dir.filePath("arg-marker")} : QStringList{}));
        QVERIFY(run.waitForFinished(10000));
        QCOMPARE(run.exitCode(), 0);
        QFile marker(dir.filePath(byArgument ? "arg-marker" : "env-marker"));
        QVERIFY(marker.open(QIODevice::ReadOnly));
        const QByteArray text = marker.readAll();
        QVERIFY(text.startsWith("installed " + QByteArray(code.toDouble() >= 80 ? "80" : "79")));
        QVERIFY(text.contains("/SILENT /SUPPRESSMSGBOXES /NORESTART /CLOSEAPPLICATIONS"));
        if (byArgument) QVERIFY(!QFileInfo::exists(dir.filePath("env-marker")));
    }
}

// ./qz demo seeds the demo profile on every run; a panel on another port
// replaces the profile of the same user instead of adding one.
void TestDemoPanel::seedReplacesTheDemoProfile() {
    // The seeding program is expected in the same directory as the panel's binary.
    const QString seed = QFileInfo(DemoPanel::binary()).absolutePath() + "/qz-demo-seed";
    QVERIFY2(QFileInfo(seed).isExecutable(), qPrintable(seed));
    QTemporaryDir config;
    // Three runs share the user "demo" on different ports and the last has another user, so both
    // replacing and adding are covered. Each program call gets the user name a second time as the
    // password.
    const QList<QStringList> runs{{"http://127.0.0.1:8787", "demo"}, {"http://127.0.0.1:41001", "demo"},
                                  {"http://127.0.0.1:41002", "demo"}, {"http://127.0.0.1:41003", "big"}};
    // execute() waits for the program and gives its exit code, or a negative number if it crashed
    // or could not start, so those fail here too.
    for (const QStringList &r : runs)
        QCOMPARE(QProcess::execute(seed, {config.path(), r[0], r[1], r[1]}), 0);
    // Opened only after all runs have ended, so it reads what they left on disk.
    Store store(config.filePath("prefs.json"));
    store.init();
    QMap<QString, QStringList> servers; // user -> servers
    for (const Profile &p : store.profiles()) servers[p.user] << p.server;
    // Comparing whole lists catches a leftover profile: with 8787 or 41001 still stored the list
    // would be longer.
    QCOMPARE(servers.value("demo"), QStringList{"http://127.0.0.1:41002"});
    QCOMPARE(servers.value("big"), QStringList{"http://127.0.0.1:41003"});
    // The profile seeded last becomes the active one.
    QCOMPARE(store.active().value_or(Profile{}).user, QString("big"));
}
