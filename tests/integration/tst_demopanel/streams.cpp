// Streams of the demo panel: ranges, connection limits, dead channels,
// catch-up, radio and playback by the mpv command-line player.
#include "testdemopanel.h"

#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QtTest>

namespace {

// The panel's wall clock (+02:00) in the timeshift form, for an instant in true UTC.
QString shiftStamp(qint64 utc) {
    // The two hours are added to the instant and the result is printed as UTC, so the time zone of
    // the test machine plays no part. 10:30 UTC becomes "12-30". Seconds are dropped, which moves
    // a start back to its full minute.
    return QDateTime::fromSecsSinceEpoch(utc + 7200, Qt::UTC).toString("yyyy-MM-dd:HH-mm");
}

// A stream read and dropped as it comes (a reader that stopped reading would not see its end).
QNetworkReply *openStream(QNetworkAccessManager &nam, const QString &url) {
    QNetworkReply *r = nam.get(QNetworkRequest(QUrl(url)));
    // Bounds what Qt holds for a stream that may never end. The handler below has to keep emptying
    // the buffer, as a full one stops the reading.
    r->setReadBufferSize(64 * 1024);
    // The running count is kept as a property on the reply, so it lives exactly as long as the
    // reply does. Before the first data the property is unset and reads as 0.
    QObject::connect(r, &QNetworkReply::readyRead, r, [r] {
        r->setProperty("received", r->property("received").toLongLong() + r->readAll().size());
    });
    return r;
}

qint64 receivedBy(QNetworkReply *r) { return r->property("received").toLongLong(); }

// Gives 0 until the status line has arrived, so callers can poll it to learn when the server has
// answered.
int statusOf(QNetworkReply *r) { return r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(); }

// ffprobe's duration of an address in seconds, or -1.
double probeDuration(const QString &url) {
    QProcess p;
    p.start("ffprobe", {"-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", url});
    if (!p.waitForFinished(60000))
        return -1;
    bool ok = false;
    const double d = p.readAllStandardOutput().trimmed().toDouble(&ok);
    // ffprobe writes N/A for a duration it does not know. That fails to convert and becomes -1,
    // outside every range the tests accept.
    return ok ? d : -1;
}

} // namespace

void TestDemoPanel::ranges_data() {
    QTest::addColumn<QString>("range"); // %1: the file's size, %2: size - 1, %3: size + 1000
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("part"); // "first-last", "" for the whole file
    QTest::newRow("no range") << "" << 200 << "";
    QTest::newRow("a part") << "bytes=10-19" << 206 << "10-19";
    QTest::newRow("open range") << "bytes=0-" << 206 << "0-%2";
    QTest::newRow("last byte") << "bytes=%2-" << 206 << "%2-%2";
    QTest::newRow("end beyond the end") << "bytes=0-%3" << 206 << "0-%2";
    // A part that starts with a minus is not a first-last pair yet. The test turns it into one
    // when the size is known.
    QTest::newRow("suffix") << "bytes=-100" << 206 << "-100";
    QTest::newRow("suffix longer than the file") << "bytes=-%3" << 206 << "0-%2";
    // Positions count from 0, so the size itself is the first position that does not exist. The
    // row "last byte" is its neighbour on the valid side.
    QTest::newRow("start at the size") << "bytes=%1-" << 416 << "";
    QTest::newRow("start far beyond the end") << "bytes=99999999999-" << 416 << "";
    QTest::newRow("empty suffix") << "bytes=-0" << 416 << "";
    QTest::newRow("several ranges: the whole file") << "bytes=0-1,5-6" << 200 << "";
}

void TestDemoPanel::ranges() {
    QFETCH(QString, range);
    QFETCH(int, status);
    QFETCH(QString, part);
    const QByteArray target = "/movie/multi/multi/" + QByteArray::number(special("movie")) + ".mp4";
    // Asks for a single byte just to learn the size, which stands after the slash: "bytes
    // 0-0/5000" gives 5000. The rows can then be written without knowing the file.
    const RawHttp::Answer probe = raw(target, 1 << 30, 5000, "Range: bytes=0-0\r\n");
    QCOMPARE(probe.status, 206);
    const qint64 size = probe.headers.value("content-range").split('/').value(1).toLongLong();
    QVERIFY(size > 1000);
    // Takes its string by value, because replace() changes the string it is called on and the
    // row's text is still needed.
    auto fill = [&](QString s) { return s.replace("%1", QString::number(size)).replace("%2", QString::number(size - 1))
                                     .replace("%3", QString::number(size + 1000)); };
    const RawHttp::Answer a = raw(target, 1 << 30, 5000, range.isEmpty() ? QByteArray() : "Range: " + fill(range).toLatin1() + "\r\n");
    QCOMPARE(a.status, status);
    // The server must close after the last byte. If the connection stayed open, the read would end
    // in Timeout instead.
    QCOMPARE(a.end, RawHttp::End::Eof);
    const qint64 length = a.headers.value("content-length").toLongLong();
    QCOMPARE(a.bodyBytes, length);
    if (status == 416) {
        QCOMPARE(a.headers.value("content-range"), "bytes */" + QByteArray::number(size));
        QCOMPARE(length, 0);
        return;
    }
    if (part.isEmpty()) {
        QCOMPARE(length, size);
        // A whole file comes as an ordinary 200, also when several ranges were asked for, and must
        // not claim to be a part.
        QVERIFY(!a.headers.contains("content-range"));
        return;
    }
    part = fill(part);
    // For a size of 5000 "-100" becomes 5000 - 100 = 4900 up to 4999.
    if (part.startsWith('-')) // the last bytes
        part = QString("%1-%2").arg(size + part.toLongLong()).arg(size - 1);
    QCOMPARE(QString::fromLatin1(a.headers.value("content-range")), "bytes " + part + "/" + QString::number(size));
    // Both ends are included, hence the 1: "10-19" is 19 - 10 + 1 = 10 bytes.
    QCOMPARE(length, part.section('-', 1).toLongLong() - part.section('-', 0, 0).toLongLong() + 1);
}

void TestDemoPanel::connectionLimits_data() {
    QTest::addColumn<QString>("user");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QString>("policy");
    QTest::addColumn<bool>("sameAddress");
    QTest::newRow("newcomer ends the oldest") << "demo" << 1 << "kick" << false;
    // Connections are counted, not channels: opening the same address again uses up another place.
    QTest::newRow("a second connection to the same address counts") << "demo" << 1 << "kick" << true;
    QTest::newRow("the fifth of four ends the oldest") << "multi" << 4 << "kick" << false;
    QTest::newRow("refused newcomer") << "demo" << 1 << "refuse" << false;
    QTest::newRow("refused, also for the same address") << "demo" << 1 << "refuse" << true;
}

void TestDemoPanel::connectionLimits() {
    QFETCH(QString, user);
    QFETCH(int, limit);
    QFETCH(QString, policy);
    QFETCH(bool, sameAddress);
    // The grace time is set to 0 so that the limit applies at once and the short waits below are
    // enough.
    control("mode?conn_limit=" + policy + "&conn_grace_ms=0");
    // One channel more than the highest limit in the rows: with a limit of 4 the newcomer takes
    // index 4, the last one. A higher limit needs more names here.
    const QList<const char *> channels{"news", "kids", "world_news", "sport_1080p", "multi_audio"};
    auto url = [&](int i) {
        return panel.base() + "/live/" + user + "/" + user + "/" + QString::number(special(channels[sameAddress ? 0 : i])) + ".ts";
    };
    QList<QNetworkReply *> running;
    for (int i = 0; i < limit; ++i) {
        running << openStream(nam, url(i));
        // Each stream must deliver before the next is opened. That fixes their order, so the first
        // in the list is surely the oldest.
        QTRY_VERIFY_WITH_TIMEOUT(receivedBy(running.last()) > 0, 10000);
        QCOMPARE(statusOf(running.last()), 200);
    }
    QNetworkReply *newcomer = openStream(nam, url(limit));
    if (policy == "kick") {
        QTRY_VERIFY_WITH_TIMEOUT(receivedBy(newcomer) > 0, 10000);
        QCOMPARE(statusOf(newcomer), 200);
        QTRY_VERIFY_WITH_TIMEOUT(running.first()->isFinished(), 2000); // cut at once, not at its next write
        // Only the oldest may be ended; the others must survive the newcomer.
        for (int i = 1; i < limit; ++i) QVERIFY(!running[i]->isFinished());
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(newcomer->isFinished(), 10000);
        QCOMPARE(statusOf(newcomer), 403);
        // Bytes that arrived earlier prove nothing about now, so the count has to grow after the
        // refusal.
        const qint64 before = receivedBy(running.first());
        QTRY_VERIFY_WITH_TIMEOUT(receivedBy(running.first()) > before, 5000); // still running
        QVERIFY(!running.first()->isFinished());
    }
    const QJsonArray open = obj(fetch(nam, panel.base() + "/_demo/streams")).value(user).toArray();
    // The panel's own list agrees under both policies: with "kick" the newcomer replaces one
    // stream, with "refuse" it never gets a place. Either way limit streams stay open.
    QCOMPARE(open.size(), limit);
    for (QNetworkReply *r : running + QList<QNetworkReply *>{newcomer}) {
        r->abort();
        r->deleteLater();
    }
    // A closed stream frees its place.
    QTRY_COMPARE_WITH_TIMEOUT(obj(fetch(nam, panel.base() + "/_demo/streams")).value(user).toArray().size(), 0, 5000);
}

// Zapping as fast as a player can, each channel opened once the one before has
// answered: each start ends the one before at once, and one stream is left.
void TestDemoPanel::quickZapping() {
    QList<QNetworkReply *> zaps;
    // The last channel is the first one again, so returning to an address whose earlier stream was
    // ended is covered too.
    for (const char *ch : {"news", "kids", "world_news", "sport_1080p", "news"}) {
        zaps << openStream(nam, panel.base() + "/live/demo/demo/" + QString::number(special(ch)) + ".ts");
        // Waits for the status only, not for data, which keeps the changes as close together as
        // the test allows.
        QTRY_COMPARE_WITH_TIMEOUT(statusOf(zaps.last()), 200, 10000);
    }
    QTRY_VERIFY_WITH_TIMEOUT(receivedBy(zaps.last()) > 0, 10000);
    // Covers all but the last, which has to stay open.
    for (int i = 0; i + 1 < zaps.size(); ++i) QTRY_VERIFY_WITH_TIMEOUT(zaps[i]->isFinished(), 3000);
    QCOMPARE(statusOf(zaps.last()), 200);
    const QJsonArray open = obj(fetch(nam, panel.base() + "/_demo/streams")).value("demo").toArray();
    QCOMPARE(open.size(), 1);
    for (QNetworkReply *r : zaps) {
        r->abort();
        r->deleteLater();
    }
}


void TestDemoPanel::deadChannels() {
    // 200, then the connection closes without a byte.
    const RawHttp::Answer empty = raw("/live/demo/demo/" + QByteArray::number(special("dead_empty")) + ".ts", 1 << 20, 5000);
    QCOMPARE(empty.status, 200);
    QCOMPARE(empty.bodyBytes, 0);
    QCOMPARE(empty.end, RawHttp::End::Eof);
    // A short clip, then the end; the other channels play on.
    const QByteArray offAir = "/live/demo/demo/" + QByteArray::number(special("dead_off_air")) + ".ts";
    const RawHttp::Answer clip = raw(offAir, 1 << 30, 5000);
    QCOMPARE(clip.status, 200);
    QCOMPARE(clip.end, RawHttp::End::Eof);
    QVERIFY(clip.bodyBytes > 10000);
    QCOMPARE(clip.headers.value("content-length").toLongLong(), clip.bodyBytes);
    // 0x47 is the sync byte at the start of every MPEG transport stream packet, so the clip starts
    // on a packet boundary.
    QCOMPARE(clip.body.at(0), '\x47');
    const double d = probeDuration(panel.base() + QString::fromLatin1(offAir));
    // The clip lasts about four seconds; a failed probe gives -1 and falls out of the range too.
    QVERIFY2(d > 3 && d < 5, qPrintable(QString::number(d)));
    const RawHttp::Answer news = raw("/live/demo/demo/" + QByteArray::number(special("news")) + ".ts", 100000, 5000);
    // Ending at the limit means that data was still coming when the test had read enough, unlike
    // the two dead channels.
    QCOMPARE(news.end, RawHttp::End::Limit);
}

void TestDemoPanel::timeshift_data() {
    QTest::addColumn<QString>("from");  // "now" or "gap", and an offset in seconds
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("minutes");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("check"); // "", "ten minutes", "live edge"
    QTest::newRow("inside the archive") << "now" << -1800 << 10 << 200 << "ten minutes";
    QTest::newRow("past the live edge: ends there") << "now" << -120 << 10 << 200 << "live edge";
    // The archive reaches back three days. This row and the next lie ten minutes to either side of
    // that edge, so the time the test itself takes cannot move them across it.
    QTest::newRow("just inside the window") << "now" << -(3 * 86400 - 600) << 10 << 200 << "ten minutes";
    QTest::newRow("older than the window") << "now" << -(3 * 86400 + 600) << 10 << 404 << "";
    QTest::newRow("in the future") << "now" << 300 << 10 << 404 << "";
    QTest::newRow("starts in the missing stretch") << "gap" << 120 << 10 << 404 << "";
    // Starts 5 minutes before a gap of 10 and asks for 20: 5 before, 10 missing, 5 after. Ten
    // minutes of recording remain.
    QTest::newRow("across the missing stretch: left out") << "gap" << -300 << 20 << 200 << "ten minutes";
}

void TestDemoPanel::timeshift() {
    QFETCH(QString, from);
    QFETCH(int, offset);
    QFETCH(int, minutes);
    QFETCH(int, status);
    QFETCH(QString, check);
    const QJsonObject gap = info.value("archive_gap").toObject();
    QCOMPARE(gap.value("stream_id").toInteger(), special("news"));
    // The gap rows count on this length. With another one, 120 s after its start might lie outside
    // it, and the row across it would not leave ten minutes.
    QCOMPARE(gap.value("to").toInteger() - gap.value("from").toInteger(), 600);
    const qint64 base = from == "gap" ? gap.value("from").toInteger() : QDateTime::currentSecsSinceEpoch();
    auto address = [&](qint64 start, int mins) {
        return "/timeshift/demo/demo/" + QString::number(mins) + "/" + shiftStamp(start) + "/" +
               QString::number(special("news")) + ".ts?np=1";
    };
    // With a limit of 0 the read stops once the head is complete. The tests need just the
    // announced length, not the recording.
    const RawHttp::Answer a = raw(address(base + offset, minutes).toLatin1(), 0, 5000);
    QCOMPARE(a.status, status);
    if (status != 200) return;
    const qint64 length = a.headers.value("content-length").toLongLong();
    // Ten minutes of this channel, whole minutes from a past hour, for comparison.
    const qint64 hourAgo = QDateTime::currentSecsSinceEpoch() / 60 * 60 - 3600;
    const qint64 tenMinutes = raw(address(hourAgo, 10).toLatin1(), 0, 5000).headers.value("content-length").toLongLong();
    QVERIFY(tenMinutes > 0);
    if (check == "ten minutes")
        QCOMPARE(length, tenMinutes);
    // The address carries no seconds, so the start falls back to its full minute. Asked for at
    // 12:05:40, the start 12:03:40 becomes 12:03 and 160 s are there.
    if (check == "live edge") { // 2 to 3 minutes were recorded, not the 10 asked for
        // A sixth of ten minutes is 100 s and four tenths are 240 s, which leaves a margin around
        // the expected 120 to 180 s.
        QVERIFY2(length > tenMinutes / 6 && length < tenMinutes * 4 / 10, qPrintable(QString::number(length)));
        // The length comes from a header, so the duration is measured on the stream itself as
        // well.
        const double d = probeDuration(panel.base() + address(base + offset, minutes));
        QVERIFY2(d > 100 && d < 190, qPrintable(QString::number(d)));
    }
}

// A viewer joins a live channel where it is now: at a PAT, later viewers further on.
void TestDemoPanel::liveJoinsMidStream() {
    // Finds the first clock reference (PCR) in a run of transport packets and returns its 33-bit
    // base, which counts at 90 kHz, or -1 if there is none.
    auto pcrOf = [](const QByteArray &head) {
        // Packets are 188 bytes long and the data starts at a packet boundary. The bound of 12
        // bytes covers the highest index used below, b[10].
        for (int off = 0; off + 12 <= head.size(); off += 188) {
            // Unsigned bytes are needed: a plain char from 0x80 up would be extended with its sign
            // and spoil the shifts.
            const auto *b = reinterpret_cast<const uchar *>(head.constData() + off);
            // The packet must have an adaptation field, the field must be long enough (a flag byte
            // and six bytes of PCR), and its PCR flag must be set. Without these checks payload
            // bytes would be taken for a clock.
            if ((b[3] & 0x20) && b[4] >= 7 && (b[5] & 0x10))
                return (qint64(b[6]) << 25) | (qint64(b[7]) << 17) | (qint64(b[8]) << 9) | (qint64(b[9]) << 1) | (b[10] >> 7);
        }
        return qint64(-1);
    };
    const QUrl url(panel.base() + "/live/multi/multi/" + QString::number(special("news")) + ".ts");
    QList<QByteArray> heads;
    for (int viewer = 0; viewer < 2; ++viewer) {
        // The second viewer comes 600 ms later, so a stream that starts from the beginning for
        // each viewer would show the same clock twice and fail below.
        if (viewer) QTest::qWait(600);
        QNetworkReply *r = nam.get(QNetworkRequest(url));
        // 400 packets are 75200 bytes. The data is left in the reply until then, so read() returns
        // the very start of the stream.
        QTRY_VERIFY_WITH_TIMEOUT(r->bytesAvailable() >= 188 * 400, 10000);
        heads << r->read(188 * 400);
        r->abort();
        r->deleteLater();
    }
    for (const QByteArray &head : heads) {
        QCOMPARE(uchar(head.at(0)), uchar(0x47));
        // The packet identifier is 13 bits wide: the low 5 bits of the second byte and all of the
        // third. The mask removes the flags above them.
        QCOMPARE(((uchar(head.at(1)) & 0x1f) << 8) | uchar(head.at(2)), 0); // program association table
    }
    QVERIFY(pcrOf(heads[0]) >= 0);
    QVERIFY(pcrOf(heads[1]) > pcrOf(heads[0]));
}

void TestDemoPanel::streamFaults_data() {
    QTest::addColumn<QString>("switches");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("end"); // RawHttp::End
    QTest::newRow("status") << "status=503" << 503 << int(RawHttp::End::Eof);
    // This row and "headers, then nothing" look alike in status and end. The number of body bytes
    // tells them apart in the test.
    QTest::newRow("cut short") << "truncate=1" << 200 << int(RawHttp::End::Eof);
    QTest::newRow("reset mid-stream") << "reset=1" << 200 << int(RawHttp::End::Reset);
    QTest::newRow("headers, then nothing") << "drop=1" << 200 << int(RawHttp::End::Eof);
}

void TestDemoPanel::streamFaults() {
    QFETCH(QString, switches);
    QFETCH(int, status);
    QFETCH(int, end);
    control("fault?kind=stream&count=1&" + switches);
    // A stream that simply went on would reach these 50 MiB and end in Limit, which no row
    // expects, so a fault that did not happen is noticed.
    const RawHttp::Answer a = raw("/live/demo/demo/" + QByteArray::number(special("news")) + ".ts", 50 << 20, 10000);
    QCOMPARE(a.status, status);
    QCOMPARE(int(a.end), end);
    if (switches == "drop=1") QCOMPARE(a.bodyBytes, 0);
    if (switches == "truncate=1" || switches == "reset=1") QVERIFY(a.bodyBytes > 0);
}

void TestDemoPanel::radioTitlesAndCovers() {
    // Songs of one second make the title change soon enough for two of them to be seen within the
    // wait.
    control("mode?song_seconds=1");
    QNetworkRequest req{QUrl(panel.base() + "/live/demo/demo/" + QString::number(special("radio_one")) + ".ts")};
    // Titles are mixed into the audio only for a client that asks for them with this header.
    req.setRawHeader("Icy-MetaData", "1");
    QNetworkReply *r = nam.get(req);
    QByteArray data;
    connect(r, &QNetworkReply::readyRead, this, [&] { data += r->readAll(); });
    static const QRegularExpression title("StreamTitle='([^']*)';");
    auto titles = [&] {
        // A set, because a title may be repeated in the stream: only different titles count as a
        // change.
        QSet<QString> seen;
        // Searches everything received so far, so a title split over two reads is found once its
        // rest has come. Latin-1 maps each byte to one character, which lets the audio bytes pass
        // through the text search.
        for (auto it = title.globalMatch(QString::fromLatin1(data)); it.hasNext();) seen.insert(it.next().captured(1));
        return seen.size();
    };
    QTRY_VERIFY_WITH_TIMEOUT(titles() >= 2, 15000);
    // The number of audio bytes between two title blocks, which a player needs to cut the titles
    // out of the sound.
    QCOMPARE(r->rawHeader("icy-metaint"), QByteArray("16000"));
    r->abort();
    r->deleteLater();
    const QString now = obj(fetch(nam, api("&action=get_radio_title&stream_id=" + QString::number(special("radio_one"))))).value("title").toString();
    // The same station's title is also available from the API, as artist and song with a dash
    // between them.
    QVERIFY(now.contains(" - "));

    // Covers: served by the panel itself over HTTP by default; https or another host by mode.
    auto cover = [&] {
        return obj(fetch(nam, api("&action=get_radio_cover&q=" + QUrl::toPercentEncoding("Demo Artist - First Light")))).value("cover").toString();
    };
    const QString own = cover();
    QCOMPARE(own, panel.base() + "/images/cover/song-0.png");
    const Answer picture = fetch(nam, own);
    QCOMPARE(picture.status, 200);
    QCOMPARE(QImage::fromData(picture.body, "PNG").size(), QSize(300, 300));
    control("mode?cover_base=https");
    QCOMPARE(cover(), "https" + panel.base().mid(4) + "/images/cover/song-0.png");
    // Encoded because the address is itself a value inside a query string.
    control("mode?cover_base=" + QUrl::toPercentEncoding("https://covers.example.org"));
    QCOMPARE(cover(), QString("https://covers.example.org/images/cover/song-0.png"));
    // An unknown song is answered without a cover, not with a substitute picture.
    QVERIFY(obj(fetch(nam, api("&action=get_radio_cover&q=nobody"))).value("cover").toString().isEmpty());
}

void TestDemoPanel::mpvPlays_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QStringList>("expect");
    // Rows fill in a channel's name, not its number. The test replaces the name when it runs.
    const QString live = "/live/demo/demo/%1.ts";
    // Starts half an hour back and lasts ten minutes, so it ends well before the live edge and has
    // the full 600 s that its row expects.
    const QString shift = "/timeshift/demo/demo/10/" + shiftStamp(QDateTime::currentSecsSinceEpoch() - 1800) + "/%1.ts";
    QTest::newRow("live channel") << live.arg("news") << QStringList{"(+) Video", "h264 640x360"};
    QTest::newRow("1080p channel") << live.arg("sport_1080p") << QStringList{"1920x1080"};
    QTest::newRow("576i channel") << live.arg("sd_576i") << QStringList{"mpeg2video 720x576"};
    QTest::newRow("several audio languages") << live.arg("multi_audio") << QStringList{"--alang=eng", "--alang=deu", "--alang=fra"};
    QTest::newRow("timeshift") << shift.arg("news") << QStringList{"(+) Video", "DURATION=600."};
    QTest::newRow("movie") << QString("/movie/demo/demo/%1.mp4").arg("movie") << QStringList{"(+) Video", "DURATION=60.0"};
    QTest::newRow("text subtitles") << QString("/movie/demo/demo/%1.mkv").arg("movie_subtitles") << QStringList{"subrip", "(ass)"};
    QTest::newRow("radio with ICY titles") << live.arg("radio_one") << QStringList{"icy-title:", "mp3"};
}

void TestDemoPanel::mpvPlays() {
    QFETCH(QString, path);
    QFETCH(QStringList, expect);
    // Skipped rather than failed, so the other tests remain useful on a machine without the
    // player.
    if (QStandardPaths::findExecutable("mpv").isEmpty()) QSKIP("mpv is not installed");
    const QString name = path.section('/', -1).section('.', 0, 0);
    // The dot is part of the search, so only the file name is replaced. In
    // "/movie/demo/demo/movie.mp4" the folder "movie" is followed by a slash and stays, while
    // "movie." becomes the number and a dot.
    const QString url = panel.base() + QString(path).replace(name + ".", QString::number(special(name.toLatin1())) + ".");
    // One second of playback shows the tracks; a song title needs a little more.
    const QString out = mpv(url, name == "radio_one" ? QStringList{"--length=2"} : QStringList{});
    // Looks for fragments of the player's output and prints all of it on failure, since a missing
    // track is hard to explain without it.
    for (const QString &e : expect) QVERIFY2(out.contains(e), qPrintable(e + " not in:\n" + out));
}
