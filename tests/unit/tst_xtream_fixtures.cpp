// Answers captured from real panels (tests/fixtures/xtream-real, see its
// SOURCES.md) read into sensible records despite their type drift: numbers
// as text, "N/A", nulls, empty texts, negative and large ids.
#include "provider/xtream_client.h"
#include "testenv.h"

#include <QtTest>

#include <functional>

using namespace xt;

namespace {

// Reads captured panel answers and compares the resulting records with the values written in
// checks(). That function maps a file name to the expectations for the file; reads_data() makes
// one row of each JSON file found in the folder, and reads() parses the file and hands the result
// to its entry. A file without an entry fails, so a new capture needs a line in checks() as well
// as its name in SOURCES.md. The expectations report through CHECK and SAME, which return at the
// first mismatch.
QString dir()
{
    return qztest::sourceDir() + QStringLiteral("/tests/fixtures/xtream-real");
}

using Check = std::function<void(const Json &)>;

// Records a failure with the condition's text, file and line, then returns, so it fits functions
// returning void; inside a lambda it ends only the lambda. The do/while makes it a single
// statement, which lets it stand under a for without braces.
#define CHECK(cond)                                                                                                   \
    do {                                                                                                              \
        if (!QTest::qVerify(static_cast<bool>(cond), #cond, "", __FILE__, __LINE__))                                  \
            return;                                                                                                   \
    } while (false)
// Takes the read value first and the expected one second. The preprocessor splits arguments at
// commas outside parentheses, so a braced list has to be wrapped in them, as in
// (QStringList{"6.8", "8", "0", ""}).
#define SAME(a, b)                                                                                                    \
    do {                                                                                                              \
        if (!QTest::qCompare(a, b, #a, #b, __FILE__, __LINE__))                                                       \
            return;                                                                                                   \
    } while (false)

// Makes the check shared by the sign-in answers. The lambda captures by value because it is called
// after this function has returned; tz is a reference here and gets copied. Offsets are in
// seconds: 10800 is the three hours of Istanbul.
Check signIn(qint64 exp, qint64 offset, const QString &tz)
{
    return [=](const Json &j) {
        const SignIn s = readSignIn(j.root());
        CHECK(s.authed);
        SAME(s.status, QStringLiteral("Active"));
        SAME(s.expDate, exp);
        SAME(s.parentPin, QString());
        const ServerInfo si = readServerInfo(j.root());
        CHECK(si.present);
        // An absent offset shows as -1, which none of the calls below expects, so it fails and
        // cannot pass for the 0 of UTC.
        SAME(si.wallOffset.value_or(-1), offset);
        SAME(si.timezone, tz);
        CHECK(readLiveStreams(j.root()).isEmpty()); // an object where a list belongs
    };
}

// Built anew for each row of reads(). Keys must match the file names exactly; assigning the same
// key twice would silently replace the earlier check.
QHash<QString, Check> checks()
{
    QHash<QString, Check> c;
    c["login--FishIT-Player.json"] = signIn(1797326326, 10800, "Europe/Istanbul");
    c["unknown_action--FishIT-Player.json"] = signIn(1797326326, 10800, "Europe/Istanbul");
    c["login--Jellyfin-Xtream-Library-issue39.json"] = signIn(1806966962, 7200, "Europe/Amsterdam");
    c["login--Jellyfin.Xtream-issue139-xui.json"] = signIn(1734551686, 0, "UTC");
    c["login--SJVA3-geniptv.json"] = signIn(1632734599, 0, "UTC");
    c["login--go.xtream-codes-eternal.json"] = signIn(0, -14400, "America/New_York"); // exp_date null
    c["login--go.xtream-codes-hellraiser.json"] = signIn(1550619710, 3600, "Europe/London");
    c["login--go.xtream-codes-iris.json"] = signIn(1537821177, 3600, "Europe/London");
    c["login--go.xtream-codes-tnt.json"] = signIn(1539670803, -14400, "America/New_York");
    c["login--iptv-proxy-issue160.json"] = signIn(1746833038, 3600, "Europe/London");
    // London stands at 3600 in other entries and at 0 here, as it changes between summer and
    // winter time; the zone's name alone does not settle the offset.
    c["login--py-xtream-codes.json"] = signIn(1558621852, 0, "Europe/London");

    c["get_live_categories--FishIT-Player.json"] = [](const Json &j) {
        const auto l = readCategories(j.root());
        // The count comes first in the list checks: SAME returns on a mismatch, so the indexing
        // after it cannot run past the end of a short list.
        SAME(l.size(), 6);
        SAME(l[0].id, QStringLiteral("129"));
        SAME(l[0].name, QStringLiteral("DE \u27be HEVC"));
        SAME(l[2].name, QStringLiteral("HR \u27be CROATIA ")); // kept as served
        for (const auto &x : l)
            CHECK(!x.adult); // "FOR ADULTS" is marked only by its name
    };
    c["get_live_categories--go.xtream-codes-iris.json"] = [](const Json &j) {
        const auto l = readCategories(j.root());
        SAME(l.size(), 4);
        SAME(l[0].name, QStringLiteral("UK VIP HD/FHD"));
        SAME(l[3].id, QStringLiteral("3217"));
    };
    c["get_live_categories--go.xtream-codes-tnt.json"] = [](const Json &j) {
        const auto l = readCategories(j.root());
        SAME(l.size(), 6);
        SAME(l[3].name, QStringLiteral("RADIO STATIONS"));
    };
    c["get_live_streams--FishIT-Player.json"] = [](const Json &j) {
        const auto l = readLiveStreams(j.root());
        SAME(l.size(), 4);
        SAME(l[0].streamId, 81568);
        CHECK(!l[0].separator); // its block characters are spaced: no heading by the rules
        SAME(l[2].num, 7);
        CHECK(l[2].archive);
        SAME(l[2].archiveDays, 3); // "3"
        SAME(l[1].icon, QStringLiteral("https://granada.choval.xyz/de/hevc/daserstehevc.png"));
        SAME(l[3].categoryId, QStringLiteral("129"));
    };
    c["get_live_streams--SJVA3-geniptv.json"] = [](const Json &j) {
        const auto l = readLiveStreams(j.root());
        SAME(l.size(), 3);
        CHECK(l[0].separator);
        SAME(l[0].label(), QStringLiteral("Arab Countries"));
        CHECK(!l[1].separator && !l[2].separator);
        SAME(l[2].label(), QStringLiteral("2M Maroc ARB"));
    };
    c["get_live_streams--go.xtream-codes-eternal.json"] = [](const Json &j) {
        const auto l = readLiveStreams(j.root());
        SAME(l.size(), 3);
        SAME(l[0].name, QStringLiteral("24/7 COPS (ETV)"));
        SAME(l[2].streamId, 34606);
        for (const auto &x : l)
            CHECK(!x.radio && !x.separator && x.categoryId == QStringLiteral("34"));
    };
    c["get_live_streams--go.xtream-codes-iris.json"] = [](const Json &j) {
        const auto l = readLiveStreams(j.root());
        SAME(l.size(), 4);
        CHECK(!l[0].archive);
        SAME(l[0].archiveDays, 0);
        CHECK(l[1].archive);
        SAME(l[1].archiveDays, 6); // "6" next to a numeric 0
        SAME(l[3].streamId, 143894);
    };
    c["get_live_streams--go.xtream-codes-tnt.json"] = [](const Json &j) {
        const auto l = readLiveStreams(j.root());
        SAME(l.size(), 8);
        SAME(l[1].name, QStringLiteral("EVENT 7:"));
        CHECK(!l[1].separator);
        int radio = 0;
        for (const auto &x : l) {
            // A bool adds 0 or 1. The comparison after it works both ways: a radio stream must be
            // in category 22, and any other outside it. The total of 3 makes sure that real cases
            // met the rule, since a list without radio streams or that category would satisfy it
            // too.
            radio += x.radio;
            CHECK(x.radio == (x.categoryId == QStringLiteral("22")));
        }
        SAME(radio, 3);
    };
    c["get_series--FishIT-Player.json"] = [](const Json &j) {
        const auto l = readSeries(j.root());
        SAME(l.size(), 1);
        // Ids can be negative, so the sign has to survive reading and an id below 0 must not be
        // taken for a missing one.
        SAME(l[0].seriesId, -441);
        SAME(l[0].year, QStringLiteral("2014"));
        SAME(l[0].rating, QStringLiteral("7"));
        SAME(l[0].categoryId, QStringLiteral("66"));
        CHECK(l[0].plot.contains(QStringLiteral("Außenministerin")));
    };
    c["get_series--SJVA3-geniptv.json"] = [](const Json &j) {
        const auto l = readSeries(j.root());
        SAME(l.size(), 1);
        SAME(l[0].seriesId, 11);
        SAME(l[0].year, QStringLiteral("2018"));
        SAME(l[0].cover, QStringLiteral("http://portal.geniptv.com:8080/images/son6AuCmsoPWmRgPP6fKQacV9wt_small.jpg"));
    };
    c["get_series--go.xtream-codes-hellraiser.json"] = [](const Json &j) {
        const auto l = readSeries(j.root());
        SAME(l.size(), 2);
        SAME(l[0].name, QStringLiteral("Criminal Minds"));
        SAME(l[0].year, QStringLiteral("2005"));
        SAME(l[1].seriesId, 9);
    };
    c["get_series--go.xtream-codes-tnt.json"] = [](const Json &j) {
        const auto l = readSeries(j.root());
        SAME(l.size(), 2);
        SAME(l[0].year, QString()); // releaseDate ""
        SAME(l[0].rating, QStringLiteral("8"));
    };
    c["get_series_info--FishIT-Player.json"] = [](const Json &j) {
        const auto l = readSeriesEpisodes(j.root());
        SAME(l.size(), 1);
        SAME(l[0].id, QStringLiteral("396757"));
        SAME(l[0].season, 1);
        SAME(l[0].episodeNum, 1);
        SAME(l[0].ext, QStringLiteral("mp4"));
        SAME(l[0].title, QStringLiteral("1899 - S01E01 - Das Schiff"));
    };
    // Serves the next two answers; the reader has to give an empty list for them and no
    // half-filled record.
    auto noEpisodes = [](const Json &j) { CHECK(readSeriesEpisodes(j.root()).isEmpty()); };
    c["get_series_info-seasons--m3u-editor-issue384.json"] = noEpisodes;
    c["get_series_info-empty-seasons--m3u-editor-issue384.json"] = noEpisodes;
    c["get_vod_info-empty--Jellyfin-Xtream-Library-issue2.json"] = [](const Json &j) {
        CHECK(readVodStreams(j.root()).isEmpty());
        CHECK(readSeriesEpisodes(j.root()).isEmpty());
    };
    c["get_short_epg-empty--FishIT-Player.json"] = [](const Json &j) {
        const Guide g = readGuide(j.root(), false);
        // An empty guide has to leave wallStamped false; the table answer below is the case where
        // it is true.
        CHECK(g.items.isEmpty());
        CHECK(!g.wallStamped);
    };
    c["get_simple_data_table--m3u-editor-issue642.json"] = [](const Json &j) {
        const Guide g = readGuide(j.root(), true);
        SAME(g.items.size(), 1);
        CHECK(g.wallStamped); // a London panel in winter: its wall clock is UTC
        SAME(g.items[0].title, QStringLiteral("BBC News and Weather"));
        CHECK(g.items[0].description.startsWith(QStringLiteral("The latest national and international news")));
        // Times are in Unix seconds: 1768173900 - 1768172400 = 1500 s, a programme of 25 minutes.
        SAME(g.items[0].start, 1768172400);
        SAME(g.items[0].stop, 1768173900);
        CHECK(g.items[0].hasArchive);
    };
    c["get_vod_categories--SJVA3-geniptv.json"] = [](const Json &j) {
        const auto l = readCategories(j.root());
        SAME(l.size(), 5);
        SAME(l[4].name, QStringLiteral("VOD Turkey Series: S\u00f6z"));
    };
    c["get_vod_categories--go.xtream-codes-eternal.json"] = [](const Json &j) {
        const auto l = readCategories(j.root());
        SAME(l.size(), 1);
        SAME(l[0].id, QStringLiteral("84"));
    };
    c["get_vod_streams--FishIT-Player.json"] = [](const Json &j) {
        const auto l = readVodStreams(j.root());
        SAME(l.size(), 1);
        SAME(l[0].streamId, 747474);
        SAME(l[0].ext, QStringLiteral("mkv"));
        SAME(l[0].rating, QString());
        SAME(l[0].icon, QString());
    };
    c["get_vod_streams--SJVA3-geniptv.json"] = [](const Json &j) {
        const auto l = readVodStreams(j.root());
        SAME(l.size(), 2);
        SAME(l[0].icon, QString()); // null
        SAME(l[0].rating, QString()); // null
        SAME(l[1].streamId, 78947);
    };
    c["get_vod_streams--go.xtream-codes-hellraiser.json"] = [](const Json &j) {
        const auto l = readVodStreams(j.root());
        SAME(l.size(), 1);
        SAME(l[0].rating, QStringLiteral("6.3"));
        SAME(l[0].categoryId, QStringLiteral("324"));
    };
    c["get_vod_streams--go.xtream-codes-tnt.json"] = [](const Json &j) {
        const auto l = readVodStreams(j.root());
        SAME(l.size(), 6);
        // The text "0" stays apart from an empty rating, so a rating of zero is not lost as a
        // missing one.
        const QStringList ratings = {l[0].rating, l[2].rating, l[3].rating, l[4].rating};
        SAME(ratings, (QStringList{"6.8", "8", "0", ""}));
        SAME(l[5].name, QStringLiteral("Bill Engvall 15\u00ba Off Cool"));
        // One category only: the filter leaves it as served.
        SAME(keepCategory(l, QStringLiteral("108")).size(), 6);
    };
    return c;
}

} // namespace

class TestXtreamFixtures : public QObject
{
    Q_OBJECT
private slots:
    void sourcesListEveryFile();
    void reads_data();
    void reads();
};

void TestXtreamFixtures::sourcesListEveryFile()
{
    QFile f(dir() + QStringLiteral("/SOURCES.md"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QString sources = QString::fromUtf8(f.readAll());
    // Goes from the folder to the text, so a capture added without a mention in SOURCES.md fails,
    // and the message is its name.
    for (const QString &name : QDir(dir()).entryList({QStringLiteral("*.json")}))
        QVERIFY2(sources.contains(name), qPrintable(name));
}

void TestXtreamFixtures::reads_data()
{
    QTest::addColumn<QString>("file");
    const QStringList files = QDir(dir()).entryList({QStringLiteral("*.json")});
    // entryList() gives an empty list for a folder that cannot be found; without this count a
    // wrong path would go unnoticed here.
    QVERIFY(files.size() >= 30);
    for (const QString &name : files)
        QTest::newRow(qPrintable(name)) << name;
}

void TestXtreamFixtures::reads()
{
    QFETCH(QString, file);
    const auto all = checks();
    // For a missing key, value() below would give an empty function, and calling that throws
    // std::bad_function_call. This line ends the row first, with a plain message.
    QVERIFY2(all.contains(file), "a fixture without checks");
    QFile f(dir() + QLatin1Char('/') + file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QString why;
    const auto j = Json::parse(f.readAll(), &why);
    // j tests as false when parsing fails, and why then holds the reason to print. The dereference
    // below relies on this line having returned in that case.
    QVERIFY2(j, qPrintable(why));
    // A failed CHECK or SAME returns only from the function called here. The failure is already
    // recorded with Qt Test, and as nothing follows this call, no later step runs on a bad answer.
    all.value(file)(*j);
}

// Supplies main(). The .moc include after it is needed because the class with Q_OBJECT is defined
// in this .cpp file, and its generated code has to see that definition.
QTEST_MAIN(TestXtreamFixtures)
#include "tst_xtream_fixtures.moc"
