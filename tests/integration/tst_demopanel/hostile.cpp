// Fault switches of the demo panel, seen as an ordinary client sees them and as
// bytes on the wire; the memory and threads of the panel stay bounded.
#include "testdemopanel.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// Switches on faults in the demo panel and checks what reaches a client, in faults() through Qt's
// network classes and in hostile() as raw bytes read by RawHttp. A data row names the kind of
// request to disturb, the switches and the expected outcome, and its check word selects further
// tests. A fault has to be set before the request it should hit. The remaining tests watch the
// panel itself: requests waiting in line, memory while 50 large answers are under way, and a quick
// stop with connections open. The memory and stop tests start a panel of their own.
void TestDemoPanel::faults_data() {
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

// Each row asks for the live categories, whatever its kind is. The kind therefore decides whether
// the fault hits: "api" covers this request, while "get_vod_streams" must leave it alone.
void TestDemoPanel::faults() {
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
    // Qt numbers its errors by layer: those below ContentAccessDenied concern the connection or a
    // proxy, those from there on the content or the HTTP status. A 503 is also an error to Qt, but
    // it must not count as a broken connection here.
    QCOMPARE(a.error != QNetworkReply::NoError && a.error < QNetworkReply::ContentAccessDenied, networkError);
    if (check == "json") QVERIFY(!arr(a).isEmpty());
    if (check == "html") QVERIFY(a.body.startsWith("<!DOCTYPE html>"));
    // Decoding replaces invalid bytes with a substitute character, so encoding again gives other
    // bytes than were received.
    if (check == "bad_utf8") QVERIFY(QString::fromUtf8(a.body).toUtf8() != a.body);
    // The switch counts in MiB: huge=3 gives 3,145,728 bytes.
    if (check == "huge") QCOMPARE(a.body.size(), 3 << 20);
    // Asks for 250 of the 300 ms, which leaves room for coarse timers.
    if (check == "delay") QVERIFY(t.elapsed() >= 250);
    // count=1: the next request is answered normally
    QVERIFY(!arr(fetch(nam, api("&action=get_live_categories"))).isEmpty());
}

// The request column must name a request that the kind covers, or the fault would not show. The
// end column holds how the read stops, which separates answers that share the status 200.
void TestDemoPanel::hostile_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("switches");
    QTest::addColumn<QString>("request"); // categories, live list, sign-in, directory
    QTest::addColumn<int>("status");      // 0: no answer at all
    QTest::addColumn<int>("end");         // RawHttp::End
    QTest::addColumn<QString>("check");
    const int eof = int(RawHttp::End::Eof), limit = int(RawHttp::End::Limit), timeout = int(RawHttp::End::Timeout),
              reset = int(RawHttp::End::Reset);
    // An endless answer ends at the reader's own limit. The next row adds a status to show that
    // the two switches work together.
    QTest::newRow("endless body") << "get_live_categories" << "endless=1" << "categories" << 200 << limit << "json start";
    QTest::newRow("endless body with 500") << "get_live_categories" << "endless=1&status=500" << "categories" << 500 << limit << "json start";
    QTest::newRow("slow drip") << "get_live_categories" << "drip=1" << "categories" << 200 << timeout << "drip";
    QTest::newRow("gzip bomb") << "get_live_categories" << "gzip_bomb=16" << "categories" << 200 << eof << "bomb";
    QTest::newRow("announces 1 GiB, sends little") << "get_live_categories" << "lie_length=1" << "categories" << 200 << eof << "lie";
    QTest::newRow("200 MiB of JSON") << "get_live_streams" << "huge=200" << "live list" << 200 << eof << "huge";
    QTest::newRow("100 000 levels deep") << "get_live_streams" << "deep=100000" << "live list" << 200 << eof << "deep";
    QTest::newRow("invalid UTF-8") << "get_live_streams" << "bad_utf8=1" << "live list" << 200 << eof << "bad utf-8";
    QTest::newRow("redirect loop") << "login" << "redirect=loop" << "sign-in" << 302 << eof << "location self";
    QTest::newRow("redirect to another host") << "login" << "redirect=host" << "sign-in" << 302 << eof << "location localhost";
    QTest::newRow("redirect to a file") << "login" << "redirect=file" << "sign-in" << 302 << eof << "location file";
    QTest::newRow("HTML page") << "login" << "html=1" << "sign-in" << 200 << eof << "html";
    QTest::newRow("never answered") << "login" << "hang=1" << "sign-in" << 0 << timeout << "";
    QTest::newRow("reset mid-body") << "get_live_streams" << "reset=1" << "live list" << 200 << reset << "part";
    QTest::newRow("cut short") << "get_live_streams" << "truncate=1" << "live list" << 200 << eof << "half";
    QTest::newRow("headers only") << "get_live_streams" << "drop=1" << "live list" << 200 << eof << "empty";
    QTest::newRow("a directory that hangs") << "dir" << "hang=1" << "directory" << 0 << timeout << "";
    QTest::newRow("every API request, by group") << "api" << "status=500" << "sign-in" << 500 << eof << "";
}

// Sets the fault, sends one request and compares status and end of the read for each row; the
// check word then picks what is tested in the headers and body.
void TestDemoPanel::hostile() {
    QFETCH(QString, kind);
    QFETCH(QString, switches);
    QFETCH(QString, request);
    QFETCH(int, status);
    QFETCH(int, end);
    QFETCH(QString, check);
    // Without a count the fault is not limited to one request, unlike in faults().
    control("fault?kind=" + kind + "&" + switches);
    const QByteArray account = "/player_api.php?username=demo&password=demo";
    const QByteArray target = request == "categories" ? account + "&action=get_live_categories"
                            : request == "live list" ? account + "&action=get_live_streams"
                            : request == "directory" ? QByteArray("/account/api/app-dir/DEMO01")
                                                     : account;
    const bool endless = switches.contains("endless");
    RawHttp c(port());
    QVERIFY(c.send("GET", target));
    // The endless rows stop after 8 MiB; the others may read up to 4 GiB, so that the panel
    // decides the end. Rows without an answer wait one second, and the drip is cut off after 2.2
    // seconds. The last argument limits what body keeps while bodyBytes counts on, so 200 MiB can
    // be measured with 1 MiB in memory.
    const RawHttp::Answer a = c.read(endless ? 8 << 20 : qint64(1) << 32, status == 0 ? 1000 : 5000,
                                     check == "drip" ? 2200 : -1, check == "deep" || check == "bomb" ? 4 << 20 : 1 << 20);
    QCOMPARE(a.status, status);
    QCOMPARE(int(a.end), end);
    // -1 marks a missing header, which cannot equal a number of received bytes.
    const qint64 length = a.headers.value("content-length", "-1").toLongLong();
    if (status == 0) QCOMPARE(a.head.size() + a.bodyBytes, 0); // not a byte
    if (check == "json start") QVERIFY(a.body.startsWith("[{\""));
    // The drip sends about a byte a second, so 2.2 seconds bring one to three. None would mean a
    // hang, and more would mean that it is not slow.
    if (check == "drip") QVERIFY2(a.bodyBytes >= 1 && a.bodyBytes <= 3, qPrintable(QString::number(a.bodyBytes)));
    if (check == "lie") {
        // 1 << 30 is the 1,073,741,824 bytes announced. A client that reserves memory by this
        // header would take 1 GiB for less than 100,000 bytes.
        QCOMPARE(length, qint64(1) << 30);
        QVERIFY(a.bodyBytes > 0 && a.bodyBytes < 100000);
    }
    if (check == "huge") {
        QCOMPARE(a.bodyBytes, qint64(200) << 20);
        QVERIFY(a.body.startsWith("[\"xxx"));
    }
    if (check == "deep") {
        // 100,000 opening and as many closing brackets make 200,000 bytes: small to send, but deep
        // enough to exhaust a parser that calls itself for each level.
        QCOMPARE(a.bodyBytes, 200000);
        QCOMPARE(a.body.count('['), 100000);
        QVERIFY(a.body.endsWith("]]]"));
    }
    if (check == "bad utf-8") {
        // The length is right, so the damage lies in the text alone and the transfer gives no hint
        // of it.
        QCOMPARE(a.bodyBytes, length);
        QVERIFY(QString::fromUtf8(a.body).toUtf8() != a.body);
    }
    if (check.startsWith("location")) {
        const QByteArray location = a.headers.value("location");
        // The new address is the requested one with its query, so a client that follows it without
        // a limit goes round for ever.
        if (check == "location self") QCOMPARE(QString::fromLatin1(location), panel.base() + QString::fromLatin1(target));
        // Another host name with the same port: it leads to the same machine, but a client that
        // compares hosts sees a different one.
        if (check == "location localhost") QCOMPARE(location, "http://localhost:" + QByteArray::number(port()) + target);
        if (check == "location file") QVERIFY(location.startsWith("file:///"));
    }
    if (check == "html") {
        QVERIFY(a.headers.value("content-type").startsWith("text/html"));
        QVERIFY(a.body.startsWith("<!DOCTYPE html>"));
    }
    if (check == "part") QVERIFY(a.bodyBytes > 0 && a.bodyBytes < length);
    // Whole-number division: for an odd length the half is rounded down.
    if (check == "half") QCOMPARE(a.bodyBytes, length / 2);
    if (check == "empty") QCOMPARE(a.bodyBytes, 0);
    if (check == "bomb") {
        // A few KiB on the wire; 16 MiB of valid JSON once inflated.
        QCOMPARE(a.headers.value("content-encoding"), QByteArray("gzip"));
        QCOMPARE(a.bodyBytes, length);
        QVERIFY(length < 100000);
        QTemporaryDir dir;
        QFile f(dir.filePath("bomb.gz"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(a.body);
        // Closing writes out what is still buffered, so gzip finds the complete file.
        f.close();
        QProcess gz;
        gz.setWorkingDirectory(dir.path());
        // Unpacks to a file, then prints its size, first byte and last byte. Joining the steps
        // with && stops at the first failure, and the expected text is then missing.
        gz.start("sh", {"-c", "gzip -dc bomb.gz > bomb.json && wc -c < bomb.json && head -c 1 bomb.json && tail -c 1 bomb.json"});
        QVERIFY(gz.waitForFinished(30000));
        // 16 MiB are 16,777,216 bytes, and the two brackets make 16,777,218. simplified() turns
        // the line break after the number into a space.
        QCOMPARE(gz.readAllStandardOutput().simplified(), QByteArray("16777218 []"));
    }
}

// one_line: while an answer of the kind is being sent, the next request of
// that kind waits without a byte, and is answered when the first is done.
void TestDemoPanel::oneConnectionAtATime() {
    // The drip keeps the first answer unfinished for as long as its client stays, so the line
    // remains occupied during the checks.
    control("fault?kind=get_vod_categories&one_line=1&drip=40");
    const QByteArray target = "/player_api.php?username=demo&password=demo&action=get_vod_categories";
    // Held by pointer so that the connection can be closed in the middle of the test.
    auto first = std::make_unique<RawHttp>(port());
    QVERIFY(first->send("GET", target));
    // Waiting for the first byte makes sure that this answer is under way before the second
    // request is sent; otherwise either could be first in line.
    QCOMPARE(first->read(1, 5000).status, 200);
    RawHttp second(port());
    QVERIFY(second.send("GET", target));
    const RawHttp::Answer waiting = second.read(1, 1000);
    QCOMPARE(waiting.end, RawHttp::End::Timeout);
    // Not even the headers have arrived, so the second request is really waiting and not just
    // slow.
    QCOMPARE(waiting.head.size(), 0);
    QCOMPARE(fetch(nam, api("&action=get_live_categories")).status, 200); // other kinds are not in the line
    first.reset(); // the first client leaves: the line is free
    const RawHttp::Answer turn = second.read(1, 10000);
    QCOMPARE(turn.status, 200);
}

// Big lists are shared, not copied per request, also under switches that
// change or hold up the answer: 50 requests at once on a 100 000-channel panel.
void TestDemoPanel::sharedBodiesKeepMemoryBounded() {
    DemoPanel big({"--channels", "100000"});
    QVERIFY(big.start());
    const quint16 bigPort = quint16(QUrl(big.base()).port());
    const QByteArray account = "/player_api.php?username=demo&password=demo&action=";
    auto get = [&](const QByteArray &action) {
        RawHttp c(bigPort);
        c.send("GET", account + action);
        return c.read(qint64(1) << 32, 10000);
    };
    // Both sizes must be taken before the faults are set, because bad_utf8 changes the length. It
    // also means that both lists have been served once before the memory is measured.
    const qint64 liveSize = get("get_live_streams").bodyBytes, vodSize = get("get_vod_streams").bodyBytes;
    // Makes sure that copies would be noticed: 25 live lists of over 20 MiB and 25 movie lists of
    // over 4 MiB come to more than 600 MiB, twice the growth allowed at the end.
    QVERIFY(liveSize > 20 << 20 && vodSize > 4 << 20);
    QCOMPARE(fetch(nam, big.base() + "/_demo/fault?kind=get_vod_streams&delay_ms=100", "POST").status, 200);
    QCOMPARE(fetch(nam, big.base() + "/_demo/fault?kind=get_live_streams&bad_utf8=1", "POST").status, 200);
    const qint64 before = procStatusKib(big.pid(), "VmRSS");
    QVERIFY(before > 0);
    std::vector<std::unique_ptr<RawHttp>> clients;
    for (int i = 0; i < 50; ++i) {
        clients.push_back(std::make_unique<RawHttp>(bigPort));
        QVERIFY(clients.back()->send("GET", account + (i % 2 ? "get_vod_streams" : "get_live_streams")));
    }
    // Every answer under way at once: each reader takes its first bytes, then
    // all are read a few MiB at a time in turn until they end.
    QList<qint64> got;
    for (auto &c : clients) {
        // Keeps none of the body, so the test does not hold 50 large answers itself. The bytes
        // already read are counted in got, or the totals below would be too small.
        const RawHttp::Answer head = c->read(1, 10000, -1, 0);
        QCOMPARE(head.status, 200);
        got << head.bodyBytes;
    }
    QList<bool> done(50, false);
    while (done.contains(false)) {
        for (int i = 0; i < 50; ++i) {
            if (done[i]) continue;
            RawHttp::End end;
            // Taking turns in pieces of 4 MiB keeps the answers open side by side. Reading one
            // client to its end before the next would let the panel finish them one after another.
            got[i] += clients[i]->readOn(4 << 20, 10000, end);
            if (end == RawHttp::End::Limit) continue;
            QCOMPARE(end, RawHttp::End::Eof);
            // The bad_utf8 switch makes the live list 4 bytes longer than the size measured
            // before; the delay leaves the movie list as it was.
            QCOMPARE(got[i], (i % 2 ? vodSize : liveSize + 4));
            done[i] = true;
        }
    }
    // VmHWM is the highest resident memory since the process began, so it also catches a short
    // peak that a single look at VmRSS would miss.
    const qint64 peak = procStatusKib(big.pid(), "VmHWM");
    qInfo("panel memory: %lld MiB before, peak %lld MiB", before / 1024, peak / 1024);
    // The values are in KiB, so 300 * 1024 allows a growth of 300 MiB.
    QVERIFY2(peak - before < 300 * 1024, qPrintable(QString("grew by %1 MiB").arg((peak - before) / 1024)));
}

// SIGTERM ends the panel in about a second, also while it holds connections
// that never finish by themselves.
void TestDemoPanel::stopsPromptlyWhileHoldingConnections() {
    DemoPanel own;
    QVERIFY(own.start());
    const quint16 ownPort = quint16(QUrl(own.base()).port());
    const QJsonObject ownInfo = obj(fetch(nam, own.base() + "/_demo/info"));
    // Four ways to keep a connection busy: no answer, a slow one, one that is a minute away and
    // one without end. Each sits on its own kind, so the requests below meet one each.
    for (const char *f : {"kind=login&hang=1", "kind=get_live_categories&drip=1", "kind=get_vod_categories&delay_ms=60000",
                          "kind=get_series_categories&endless=1"})
        QCOMPARE(fetch(nam, own.base() + "/_demo/fault?" + f, "POST").status, 200);
    // Holds the clients until the method returns, so their connections are still open when the
    // panel is told to stop.
    std::vector<std::unique_ptr<RawHttp>> held;
    const QByteArray account = "/player_api.php?username=multi&password=multi";
    for (const QByteArray &t : {account, account + "&action=get_live_categories", account + "&action=get_vod_categories",
                                account + "&action=get_series_categories",
                                "/live/multi/multi/" + QByteArray::number(special("news")) + ".ts"}) {
        held.push_back(std::make_unique<RawHttp>(ownPort));
        QVERIFY(held.back()->send("GET", t));
    }
    // The logo host has a port of its own, so this connection shows that the second server also
    // stops while a request hangs.
    held.push_back(std::make_unique<RawHttp>(quint16(QUrl(ownInfo.value("logo_host").toString()).port())));
    QVERIFY(held.back()->send("GET", "/images/logo/hang-1.png"));
    QTest::qWait(500); // every request reaches its handler
    // Allows three seconds, far less than the 60-second delay, so a panel that waited for its
    // answers to finish would fail.
    QVERIFY(own.terminate(3000));
}
