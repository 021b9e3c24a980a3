// The programme guide: text decoding, wall-stamped listings, the server's
// clock offset and the "now" test.
#include "provider/epg.h"
#include "core/clock.h"

#include <QtTest>

using namespace xt;

namespace {
// QVERIFY can't be used here, as it returns without a value on failure. A fixture that does not
// parse is a mistake in the test itself, so it ends the whole run and prints the text.
Json parse(const QByteArray &text)
{
    auto j = Json::parse(text);
    if (!j)
        qFatal("fixture does not parse: %s", text.constData());
    return *j;
}
// The standard alphabet with padding, over the UTF-8 bytes of the text.
QByteArray b64(const QString &s)
{
    return s.toUtf8().toBase64();
}
} // namespace

// The rows hold raw server answers or texts, and the tests hand them to the guide functions
// directly, with no network. The shared clock matters to isNow alone, which puts it back
// afterwards.
class TestEpg : public QObject
{
    Q_OBJECT
private slots:
    void decodeText_data();
    void decodeText();
    void wallStamped_data();
    void wallStamped();
    void offset_data();
    void offset();
    void serverInfo_data();
    void serverInfo();
    void guides();
    void wrongShapes_data();
    void wrongShapes();
    void isNow();
};

// A text counts as base64 only if its alphabet, length and padding fit and the decoded bytes are
// valid UTF-8. If one of these fails, the text comes back exactly as it was, escapes included.
void TestEpg::decodeText_data()
{
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("out");
    QTest::newRow("empty") << "" << "";
    QTest::newRow("base64 of Sport") << QString::fromLatin1(b64(QStringLiteral("Sport"))) << "Sport";
    // Five letters leave one over after a group of four. One character carries six bits, less than
    // a byte, so this can't be base64.
    QTest::newRow("plain Sport") << "Sport" << "Sport";
    // Four letters do pass as base64, but decode to the bytes 35 EC 2C. EC opens a three-byte
    // UTF-8 sequence and 2C can't continue it, so the word is kept.
    QTest::newRow("plain News") << "News" << "News";
    // This word decodes to 16 29 66, which is valid UTF-8, so nothing marks it as plain text and
    // the decoded form is the expected answer.
    QTest::newRow("plain Film is base64") << "Film" << QStringLiteral("\x16)f");
    QTest::newRow("UTF-8 inside") << QString::fromLatin1(b64(QStringLiteral("Tagesschau – Nachrichten ü")))
                                  << QStringLiteral("Tagesschau – Nachrichten ü");
    // 27 characters hold 20 whole bytes and two spare bits, so the missing "=" loses nothing.
    QTest::newRow("padding missing") << "QkJDIE5ld3MgYW5kIFdlYXRoZXI" << "BBC News and Weather";
    QTest::newRow("padding present") << "QkJDIE5ld3MgYW5kIFdlYXRoZXI=" << "BBC News and Weather";
    QTest::newRow("padding escaped") << "QkJDIE5ld3MgYW5kIFdlYXRoZXI%3D" << "BBC News and Weather";
    // The sample is chosen for its encoding: it gives "w7/Dvj8+" in the standard alphabet and
    // "w7_Dvj8-" in the URL-safe one, so both characters that differ are covered.
    QTest::newRow("URL-safe alphabet") << QString::fromLatin1(QStringLiteral("ÿþ?>").toUtf8().toBase64(QByteArray::Base64UrlEncoding))
                                       << QStringLiteral("ÿþ?>");
    QTest::newRow("standard alphabet") << QString::fromLatin1(QStringLiteral("ÿþ?>").toUtf8().toBase64()) << QStringLiteral("ÿþ?>");
    // One escape is in lower case and the other in upper case; both must be undone before
    // decoding.
    QTest::newRow("escaped plus and slash") << QString::fromLatin1(QStringLiteral("ÿþ?>").toUtf8().toBase64()).replace("+", "%2b").replace("/", "%2F")
                                            << QStringLiteral("ÿþ?>");
    QTest::newRow("bytes not UTF-8") << QString::fromLatin1(QByteArray("caf\xE9").toBase64()) << QString::fromLatin1(QByteArray("caf\xE9").toBase64());
    // C0 AF is a two-byte spelling of "/", which UTF-8 forbids. A lenient decoder would accept it;
    // here the input comes back.
    QTest::newRow("overlong UTF-8") << QString::fromLatin1(QByteArray("\xC0\xAF").toBase64()) << QString::fromLatin1(QByteArray("\xC0\xAF").toBase64());
    // Two characters need two "=", and three need one. Padding may be absent, but when present its
    // count must be right.
    QTest::newRow("too much padding") << "QQ===" << "QQ===";
    QTest::newRow("wrong padding") << "QUI==" << "QUI==";
    QTest::newRow("bad escape") << "QQ%3" << "QQ%3";
    QTest::newRow("space inside") << "QkJD IE5l" << "QkJD IE5l";
    QTest::newRow("non-ASCII text") << QStringLiteral("Nachrichten üben") << QStringLiteral("Nachrichten üben");
    QTest::newRow("only padding") << "==" << "==";
}

void TestEpg::decodeText()
{
    QFETCH(QString, in);
    QFETCH(QString, out);
    QCOMPARE(decodeGuideText(in), out);
}

// A list is wall-stamped when the stamp, read as UTC, spells the same time as the start text: the
// server has then stamped its local time as if it were UTC.
void TestEpg::wallStamped_data()
{
    QTest::addColumn<QByteArray>("listings");
    QTest::addColumn<bool>("wall");
    // 2026-01-11 23:00:00 UTC = 1768172400
    QTest::newRow("stamp equals local text") << QByteArray(R"([{"start":"2026-01-11 23:00:00","start_timestamp":"1768172400"}])") << true;
    QTest::newRow("local text two hours later")
        << QByteArray(R"([{"start":"2026-01-12 01:00:00","start_timestamp":"1768172400"}])") << false;
    // The number 7 is skipped, the first object matches, and the mismatch in the next object is no
    // longer looked at. The stamp may be a number or a string.
    QTest::newRow("first object decides")
        << QByteArray(R"([7,{"start":"2026-01-11 23:00:00","start_timestamp":1768172400},{"start":"x","start_timestamp":1}])") << true;
    // Text and stamp agree here, yet the answer is false: a zero stamp counts as no stamp.
    QTest::newRow("zero stamp") << QByteArray(R"([{"start":"1970-01-01 00:00:00","start_timestamp":0}])") << false;
    QTest::newRow("no start text") << QByteArray(R"([{"start_timestamp":"1768172400"}])") << false;
    QTest::newRow("no objects") << QByteArray("[1,2]") << false;
}

void TestEpg::wallStamped()
{
    QFETCH(QByteArray, listings);
    QFETCH(bool, wall);
    // The xt:: is needed because the test slot of the same name hides the function inside this
    // class.
    QCOMPARE(xt::wallStamped(parse(listings).root()), wall);
}

// The difference is rounded to the nearest quarter of an hour, 900 s, with halves going away from
// zero: 450 gives 900, 449 gives 0 and -450 gives -900. A few seconds between the two clock
// readings thus vanish: 19803 becomes 19800.
void TestEpg::offset_data()
{
    QTest::addColumn<qint64>("diff");
    QTest::addColumn<qint64>("offset");
    QTest::newRow("two hours") << qint64(7200) << qint64(7200);
    QTest::newRow("450 s") << qint64(450) << qint64(900);
    QTest::newRow("449 s") << qint64(449) << qint64(0);
    QTest::newRow("7 minutes") << qint64(420) << qint64(0);
    QTest::newRow("8 minutes") << qint64(480) << qint64(900);
    QTest::newRow("-450 s") << qint64(-450) << qint64(-900);
    QTest::newRow("India") << qint64(19800 + 3) << qint64(19800);
    QTest::newRow("New York summer") << qint64(-14400 - 2) << qint64(-14400);
}

void TestEpg::offset()
{
    QFETCH(qint64, diff);
    QFETCH(qint64, offset);
    const qint64 now = 1535230019;
    QCOMPARE(roundOffset(now + diff, now), offset);
}

void TestEpg::serverInfo_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("present");
    QTest::addColumn<qint64>("offset"); // -1: unset
    QTest::addColumn<qint64>("refresh");
    QTest::addColumn<QString>("tz");
    // The stamp is 20:46:59 UTC and time_now says 16:46:59, so the offset is -4 hours, -14400 s.
    QTest::newRow("New York") << QByteArray(R"({"server_info":{"timezone":"America\/New_York","timestamp_now":1535230019,"time_now":"2018-08-25 16:46:59"}})")
                              << true << qint64(-14400) << qint64(0) << "America/New_York";
    // 1000000 s is 13:46:40 on 12 January 1970, two hours behind time_now. Both numbers come as
    // strings here and must still be read.
    QTest::newRow("two hours ahead, refresh") << QByteArray(R"({"server_info":{"timestamp_now":"1000000","time_now":"1970-01-12 15:46:40","epg_refresh":"9"}})")
                                              << true << qint64(7200) << qint64(9) << "";
    // Without a usable stamp there is nothing to compare time_now with, so the offset stays unset
    // rather than 0, which would mean a server on UTC.
    QTest::newRow("zero timestamp") << QByteArray(R"({"server_info":{"timestamp_now":0,"time_now":"2018-08-25 16:46:59","epg_refresh":0}})")
                                    << true << qint64(-1) << qint64(0) << "";
    // A negative refresh value is read as 0.
    QTest::newRow("time_now no date") << QByteArray(R"({"server_info":{"timestamp_now":1535230019,"time_now":"date","epg_refresh":-3}})")
                                      << true << qint64(-1) << qint64(0) << "";
    QTest::newRow("no server_info") << QByteArray(R"({"user_info":{}})") << false << qint64(-1) << qint64(0) << "";
    QTest::newRow("array") << QByteArray("[]") << false << qint64(-1) << qint64(0) << "";
}

void TestEpg::serverInfo()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, present);
    QFETCH(qint64, offset);
    QFETCH(qint64, refresh);
    QFETCH(QString, tz);
    const ServerInfo si = readServerInfo(parse(json).root());
    QCOMPARE(si.present, present);
    // -1 can stand for "unset" because real offsets are multiples of 900.
    QCOMPARE(si.wallOffset.value_or(-1), offset);
    QCOMPARE(si.epgRefresh, refresh);
    QCOMPARE(si.timezone, tz);
}

void TestEpg::guides()
{
    // A panel at UTC+2 that stamps its guide in local time: 13:00 local is 11:00 UTC.
    const QByteArray answer = R"({"epg_listings":[
        {"title":"TmV3cw==","description":"","start":"2026-03-01 13:00:00","end":"2026-03-01 14:00:00",
         "start_timestamp":"1772370000","stop_timestamp":"1772373600","has_archive":1},
        {"title":"Early","start":"2026-03-01 12:00:00","start_timestamp":1772366400,"stop_timestamp":1772370000,"has_archive":"1"},
        "junk",
        {"title":"No times"}
    ]})";
    Guide g = readGuide(parse(answer).root(), true);
    QVERIFY(g.wallStamped);
    // The string "junk" is dropped, but the object without times is kept, with zero stamps.
    QCOMPARE(g.items.size(), 3);
    QCOMPARE(g.items[0].title, QStringLiteral("News"));
    QVERIFY(g.items[0].hasArchive && g.items[1].hasArchive && !g.items[2].hasArchive);
    // The offset is taken from start and stop, and the last argument asks for sorting by start.
    // The answer lists News before Early; sorted, the order is No times, Early, News.
    const auto full = placeGuide(g, 7200, true);
    QCOMPARE(full[0].title, QStringLiteral("No times")); // missing stamps: 1970, minus the offset
    QCOMPARE(full[0].start, -7200);
    QCOMPARE(full[1].title, QStringLiteral("Early"));
    QCOMPARE(QDateTime::fromSecsSinceEpoch(full[2].start, Qt::UTC).time(), QTime(11, 0));
    // Start and stop move by the same offset, so the hour's length is unchanged.
    QCOMPARE(full[2].stop - full[2].start, 3600);

    // The short guide keeps the server's order and never has archive marks.
    const auto shortG = placeGuide(readGuide(parse(answer).root(), false), 7200, false);
    QCOMPARE(shortG[0].title, QStringLiteral("News"));
    QCOMPARE(shortG[1].title, QStringLiteral("Early"));
    QVERIFY(!shortG[0].hasArchive && !shortG[1].hasArchive);
}

// These are valid JSON, so parse() lets them through; it is readGuide that must answer with an
// empty guide. An object keyed "0" is not taken for a list.
void TestEpg::wrongShapes_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::newRow("listings object") << QByteArray(R"({"epg_listings":{"0":{"title":"x"}}})");
    QTest::newRow("listings missing") << QByteArray(R"({"user_info":{}})");
    QTest::newRow("array answer") << QByteArray(R"([{"title":"x"}])");
    QTest::newRow("empty listings") << QByteArray(R"({"epg_listings":[]})");
}

void TestEpg::wrongShapes()
{
    QFETCH(QByteArray, json);
    const Guide g = readGuide(parse(json).root(), true);
    QVERIFY(g.items.isEmpty());
    QVERIFY(!g.wallStamped);
}

// The item counts in seconds and the clock in milliseconds. The clock steps through 999999,
// 1000000, 1999999 and 2000000, one millisecond either side of each edge: the start belongs to the
// programme, the stop does not.
void TestEpg::isNow()
{
    EpgItem it;
    it.start = 1000;
    it.stop = 2000;
    Clock::get().setVirtual(1000 * 1000 - 1);
    QVERIFY(!it.isNow());
    Clock::get().advance(1);
    QVERIFY(it.isNow()); // the exact start
    Clock::get().advance(999 * 1000 + 999);
    QVERIFY(it.isNow());
    Clock::get().advance(1);
    QVERIFY(!it.isNow()); // the exact stop
    // The clock is shared by the whole process, so the virtual time is given up again.
    Clock::get().setReal();
}

QTEST_MAIN(TestEpg)
#include "tst_epg.moc"
