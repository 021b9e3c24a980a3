// Catalogue records: the separator rules, ordering by category, the list
// readers and the episodes of a series.
#include "provider/catalogue.h"

#include <QRegularExpression>
#include <QtTest>

using namespace xt;

namespace {

// Ends the whole run on text that is not JSON, because many tests expect an empty list and a
// broken fixture could otherwise pass for one. The document comes back by value. Where a call
// chains root() onto it, it lives only to the end of that full expression, so whatever a test
// looks at later has to be in the reader's result.
Json parse(const QByteArray &text)
{
    auto j = Json::parse(text);
    if (!j)
        qFatal("fixture does not parse: %s", text.constData());
    return *j;
}

// Sets only what ordering by category looks at: the id tells the records apart afterwards and the
// category decides the rank.
LiveChannel ch(qint64 id, const QString &cat)
{
    LiveChannel c;
    c.streamId = id;
    c.categoryId = cat;
    return c;
}

Category cat(const QString &id)
{
    Category c;
    c.id = id;
    return c;
}

// Reduces a list to its stream ids, so that an expected order can be written as plain numbers.
QList<qint64> ids(const QList<LiveChannel> &l)
{
    QList<qint64> out;
    for (const auto &c : l)
        out.append(c.streamId);
    return out;
}

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot ending in _data fills a
// table, and the slot of the same name without the ending then runs once for each row.
class TestCatalogue : public QObject
{
    Q_OBJECT
private slots:
    void looksSep_data();
    void looksSep();
    void looksSepMatchesPattern();
    void sepLabel_data();
    void sepLabel();
    void separatorDecision_data();
    void separatorDecision();
    void liveFields();
    void wrongShapes();
    void categories();
    void byCategory();
    void movies();
    void categoryFilter();
    void seriesYear_data();
    void seriesYear();
    void episodes();
    void episodesWrongShape_data();
    void episodesWrongShape();
};

void TestCatalogue::looksSep_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("sep");
    // Two symbols in front, two behind and at least one visible character between them make five
    // the shortest separator. Four hyphens leave nothing for the middle.
    QTest::newRow("five hyphens") << "-----" << true;
    QTest::newRow("four hyphens") << "----" << false;
    QTest::newRow("hashes around text") << "##### SPORTS #####" << true;
    QTest::newRow("one hash each side") << "# SPORTS #" << false;
    QTest::newRow("prefix only") << "## News" << false;
    // The outer white space goes first, so the name is judged as "==== [ Kids ] ====". Untrimmed,
    // it would begin with a space and fail.
    QTest::newRow("white space trimmed first") << "  ==== [ Kids ] ====  \t" << true;
    QTest::newRow("bullets") << QStringLiteral("•••• [ Kids ] ••••") << true;
    // Each run of symbols is broken after one character by a space, so neither end has two symbols
    // in a row.
    QTest::newRow("blocks with spaces between") << QStringLiteral("\u2583 \u2585 \u2586 \u2588 DE HEVC \u2588 \u2586 \u2585 \u2583")
                                                << false;
    QTest::newRow("stars") << QStringLiteral("★★★★★") << true;
    // Each emoji takes two 16-bit units but counts as one symbol. The decision therefore has to go
    // by code points: by units, a single emoji would already look like a pair.
    QTest::newRow("emoji (outside 16 bits)") << QStringLiteral("\U0001F3AC\U0001F3AC Kino \U0001F3AC\U0001F3AC") << true;
    // Both ends are fine here, but the middle must hold something other than white space.
    QTest::newRow("only spaces between") << "##   ##" << false;
    QTest::newRow("letter at the end") << "##### SPORTS ####a" << false;
    QTest::newRow("Arabic digit is a number") << QStringLiteral("\u0661\u0662 x ##") << false;
    // The dot of the pattern does not match a line feed, so a name broken over two lines is no
    // separator even with symbols at both ends.
    QTest::newRow("line break inside") << "## a\nb ##" << false;
    QTest::newRow("ordinary channel") << "DE: DAS ERSTE HEVC" << false;
    QTest::newRow("panel heading") << "##########   Arab Countries   ##########" << true;
    QTest::newRow("event slot") << "EVENT 7:" << false;
    QTest::newRow("empty") << "" << false;
}

void TestCatalogue::looksSep()
{
    QFETCH(QString, name);
    QFETCH(bool, sep);
    QCOMPARE(LiveChannel::looksSep(name), sep);
}

// The hand-written decision must agree with the pattern itself, Unicode
// classes included.
void TestCatalogue::looksSepMatchesPattern()
{
    // Two or more characters that are neither letter, number nor white space, then something
    // visible, then two or more such characters again. The option extends \s to Unicode white
    // space, which the comparison below needs for pieces such as the no-break space.
    const QRegularExpression re(QStringLiteral("^[^\\p{L}\\p{N}\\s]{2,}.*\\S.*[^\\p{L}\\p{N}\\s]{2,}$"),
                                QRegularExpression::UseUnicodePropertiesOption);
    QVERIFY(re.isValid());
    // One or more of each kind that could be classed wrongly: ASCII and other letters and numbers,
    // several spaces and line ends, invisible characters, a combining mark, and characters that
    // need two 16-bit units.
    const QList<QString> pieces = {QStringLiteral("#"), QStringLiteral("="), QStringLiteral("a"), QStringLiteral("7"),
                                   QStringLiteral(" "), QStringLiteral("\u00A0"), QStringLiteral("\u2003"),
                                   QStringLiteral("\r"), QStringLiteral("\n"), QStringLiteral("\u2028"),
                                   QStringLiteral("\u0085"), QStringLiteral("\u180E"), QStringLiteral("\u200B"),
                                   QStringLiteral("\u0661"), QStringLiteral("\u00BD"), QStringLiteral("\u2167"),
                                   QStringLiteral("\u00E9"), QStringLiteral("\u3042"), QStringLiteral("\U0001F3AC"),
                                   QStringLiteral("\U0001D400"), QStringLiteral("\u2605"), QStringLiteral("\u0301")};
    // Every string of up to four pieces between fixed symbol pairs, and alone.
    int checked = 0;
    // A lambda cannot name itself through auto, so the recursion goes through a std::function
    // captured by reference. Each call checks its own string first and then extends it by every
    // piece.
    std::function<void(QString, int)> walk = [&](QString s, int depth) {
        // The bare string, a pair of symbols on both sides, and a single symbol on both sides. The
        // last form only passes when the string itself supplies the missing second symbol at each
        // end.
        for (const QString &wrapped : {s, QStringLiteral("##") + s + QStringLiteral("##"), QStringLiteral("#") + s + QStringLiteral("#")}) {
            // looksSep trims the name itself and the pattern does not, so only the pattern gets
            // the trimmed text.
            const QString t = wrapped.trimmed();
            const bool expected = re.match(t).hasMatch();
            if (LiveChannel::looksSep(wrapped) != expected)
                QFAIL(qPrintable(QStringLiteral("disagrees on \"%1\" (%2)").arg(wrapped, QString::number(expected))));
            ++checked;
        }
        // The string has been checked by now, so the depth limits only further growth, and the
        // shorter strings down to the empty one are covered too.
        if (depth == 0)
            return;
        for (const QString &p : pieces)
            walk(s + p, depth - 1);
    };
    walk(QString(), 4);
    // Shows that the walk really covered the space. With 22 pieces there are 1 + 22 + 484 + 10648
    // + 234256 = 245411 strings, each in three forms, which makes 736233 checks.
    QVERIFY(checked > 100000);
}

void TestCatalogue::sepLabel_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("label");
    // Text inside brackets wins over the symbols around them, and the spaces next to the brackets
    // go as well.
    QTest::newRow("brackets") << "===== [ SPORT HD ] =====" << "SPORT HD";
    QTest::newRow("hashes") << "##### Movies #####" << "Movies";
    // Taking the symbols away would leave nothing, so the trimmed name itself is the label. A
    // heading thus never shows up blank here, and the same holds for the empty brackets below.
    QTest::newRow("stars only") << QStringLiteral("★★★ ") << QStringLiteral("★★★");
    QTest::newRow("bullets and brackets") << QStringLiteral("•••• [ Kids ] ••••") << "Kids";
    QTest::newRow("empty brackets") << "[ ]" << "[ ]";
    // The run mixes ordinary spaces with a no-break space, and all of it shrinks to one plain
    // space.
    QTest::newRow("runs of space") << QStringLiteral("## Arab \u00A0  Countries ##") << "Arab Countries";
    QTest::newRow("first brackets") << "== [ A ] [ B ] ==" << "A";
    QTest::newRow("Cyrillic") << QStringLiteral("»»» Спорт «««") << QStringLiteral("Спорт");
    // Only the symbols at the ends are removed; the slash between the numbers stays.
    QTest::newRow("numbers kept") << "---- 24/7 ----" << "24/7";
}

void TestCatalogue::sepLabel()
{
    QFETCH(QString, name);
    QFETCH(QString, label);
    QCOMPARE(LiveChannel::sepLabel(name), label);
}

void TestCatalogue::separatorDecision_data()
{
    QTest::addColumn<QByteArray>("members");
    QTest::addColumn<bool>("sep");
    QTest::addColumn<QString>("label");
    // The rows follow the order of precedence: is_sep set, then tv_archive, then an EPG id, and
    // only then the look of the name. Flags count as a number or as a string.
    QTest::newRow("is_sep \"1\" beats tv_archive") << QByteArray(R"("name":"Sky","is_sep":"1","tv_archive":1)") << true << "Sky";
    QTest::newRow("is_sep 1") << QByteArray(R"("name":"== News ==","is_sep":1)") << true << "News";
    // A record judged to be a channel keeps its name untouched as the label, symbols included.
    QTest::newRow("tv_archive beats the name") << QByteArray(R"("name":"##### SPORTS #####","tv_archive":"1")") << false
                                               << "##### SPORTS #####";
    QTest::newRow("EPG id makes a channel") << QByteArray(R"("name":"##### SPORTS #####","epg_channel_id":"sports.de")")
                                            << false << "##### SPORTS #####";
    QTest::newRow("no EPG id: a heading") << QByteArray(R"("name":"##### SPORTS #####","epg_channel_id":null)") << true << "SPORTS";
    QTest::newRow("empty EPG id") << QByteArray(R"("name":"##### SPORTS #####","epg_channel_id":"")") << true << "SPORTS";
    // Null and the empty string mean that there is no EPG id, but a number counts as one, even
    // zero.
    QTest::newRow("numeric EPG id") << QByteArray(R"("name":"##### SPORTS #####","epg_channel_id":0)") << false
                                    << "##### SPORTS #####";
    // A zero is no verdict against a separator; it only leaves the decision to the later rules,
    // and here the name decides.
    QTest::newRow("is_sep 0 falls through") << QByteArray(R"("name":"-----","is_sep":0)") << true << "-----";
}

void TestCatalogue::separatorDecision()
{
    QFETCH(QByteArray, members);
    QFETCH(bool, sep);
    QFETCH(QString, label);
    // The row holds only the members, so the braces and the list around them are added here,
    // giving a list of one record.
    const auto list = readLiveStreams(parse("[{" + members + "}]").root());
    // QCOMPARE leaves the function when it fails, so the lines below index the list only when it
    // holds its one record.
    QCOMPARE(list.size(), 1);
    QCOMPARE(list[0].separator, sep);
    QCOMPARE(list[0].label(), label);
}

void TestCatalogue::liveFields()
{
    // The first record gives its numbers as strings and its category as a number. Its stream id is
    // 2^33 + 5, which would shrink to 5 in 32 bits.
    const auto list = readLiveStreams(parse(R"([
        {"num":"7","name":"Radio 1","stream_type":"radio_streams","stream_id":"8589934597","stream_icon":"http:\/\/l\/1.png",
         "epg_channel_id":"r1","category_id":22,"tv_archive":"1","tv_archive_duration":"6"},
        "junk", 5, null,
        {"num":null,"name":null,"stream_type":"live","stream_id":"N\/A","tv_archive":0,"tv_archive_duration":0}
    ])").root());
    // The string, the number and the null between the records are dropped. The last record stays
    // although hardly any of its values can be used.
    QCOMPARE(list.size(), 2);
    const LiveChannel &r = list[0];
    QCOMPARE(r.streamId, 8589934597);
    QCOMPARE(r.num, 7);
    QCOMPARE(r.name, QStringLiteral("Radio 1"));
    QCOMPARE(r.icon, QStringLiteral("http://l/1.png"));
    QCOMPARE(r.categoryId, QStringLiteral("22"));
    QVERIFY(r.archive);
    QCOMPARE(r.archiveDays, 6);
    QVERIFY(r.radio);
    QVERIFY(!r.separator);
    const LiveChannel &e = list[1];
    // Text that is not a number reads as 0 and does not cost the record its place.
    QCOMPARE(e.streamId, 0);
    QCOMPARE(e.name, QString());
    QCOMPARE(e.categoryId, QString());
    QVERIFY(!e.radio && !e.archive && !e.separator);
}

void TestCatalogue::wrongShapes()
{
    // An object, a string or null where a list belongs gives an empty list from each reader.
    QVERIFY(readLiveStreams(parse(R"({"user_info":{"auth":1}})").root()).isEmpty());
    QVERIFY(readCategories(parse("\"x\"").root()).isEmpty());
    QVERIFY(readVodStreams(parse("null").root()).isEmpty());
    QVERIFY(readSeries(parse("{}").root()).isEmpty());
}

void TestCatalogue::categories()
{
    // Either flag alone marks a category as adult, as a number or as a string. In the last record
    // the unusable "censored" does not keep "is_adult" from counting.
    const auto l = readCategories(parse(R"([
        {"category_id":"1","category_name":"News","parent_id":0},
        {"category_id":2,"category_name":"XXX","censored":"1"},
        {"category_id":"3","category_name":"Adults","is_adult":1},
        {"category_id":"4","category_name":"Kids","censored":0,"is_adult":"0"},
        {"category_id":"5","category_name":"Odd","censored":"N\/A","is_adult":"1"}
    ])").root());
    QCOMPARE(l.size(), 5);
    QCOMPARE(l[1].id, QStringLiteral("2"));
    const QList<bool> adult = {l[0].adult, l[1].adult, l[2].adult, l[3].adult, l[4].adult};
    QCOMPARE(adult, (QList<bool>{false, true, true, false, true}));
}

void TestCatalogue::byCategory()
{
    const QList<Category> cats = {cat("b"), cat("a"), cat("c"), cat("b")}; // "b" repeats: its last position counts
    const QList<LiveChannel> in = {ch(1, "x"), ch(2, "b"), ch(3, "a"), ch(4, "c"), ch(5, "a"), ch(6, "y"), ch(7, "b"), ch(8, "x")};
    const auto out = LiveChannel::byCategory(cats, in);
    // The ranks are a, c, b, since the last "b" counts. That gives 3 and 5, then 4, then 2 and 7.
    // The categories x and y are not listed, so 1, 6 and 8 follow at the end in input order, not
    // grouped.
    QCOMPARE(ids(out), (QList<qint64>{3, 5, 4, 2, 7, 1, 6, 8}));
    QCOMPARE(ids(in), (QList<qint64>{1, 2, 3, 4, 5, 6, 7, 8})); // the input is left alone
    QVERIFY(LiveChannel::byCategory({}, {}).isEmpty());
    // Equal ranks keep their input order over a large list.
    QList<LiveChannel> many;
    // 7919 leaves 2 when divided by 13, so neighbours fall into different categories and each of
    // the 13 gets about 385 channels spread over the list.
    for (int i = 0; i < 5000; ++i)
        many.append(ch(i, QString::number((i * 7919) % 13)));
    // Listed from 12 down to 0, so category k has rank 12 - k, which the check below computes.
    QList<Category> order;
    for (int k = 12; k >= 0; --k)
        order.append(cat(QString::number(k)));
    const auto sorted = LiveChannel::byCategory(order, many);
    for (int i = 1; i < sorted.size(); ++i) {
        const int ra = 12 - sorted[i - 1].categoryId.toInt(), rb = 12 - sorted[i].categoryId.toInt();
        // The ids rise with the input, so rising ids within one rank prove that the sort is
        // stable.
        QVERIFY(ra < rb || (ra == rb && sorted[i - 1].streamId < sorted[i].streamId));
    }
}

void TestCatalogue::movies()
{
    const auto l = readVodStreams(parse(R"([
        {"stream_id":747474,"name":"A","stream_icon":"","rating":"","category_id":"56","container_extension":"mkv"},
        {"stream_id":"78946","name":"B","stream_icon":null,"rating":null,"category_id":"145","container_extension":null},
        {"stream_id":3,"name":"C","rating":6.8,"container_extension":""}
    ])").root());
    QCOMPARE(l.size(), 3);
    QCOMPARE(l[0].ext, QStringLiteral("mkv"));
    // A null extension falls back to mp4, and so does the empty one of the third record.
    QCOMPARE(l[1].ext, QStringLiteral("mp4"));
    QCOMPARE(l[1].streamId, 78946);
    QCOMPARE(l[1].icon, QString());
    QCOMPARE(l[1].rating, QString());
    QCOMPARE(l[2].ext, QStringLiteral("mp4"));
    // A rating sent as a number becomes text, while a null one reads as empty.
    QCOMPARE(l[2].rating, QStringLiteral("6.8"));
}

void TestCatalogue::categoryFilter()
{
    const auto all = readVodStreams(parse(R"([{"stream_id":1,"category_id":"12"},{"stream_id":2,"category_id":"7"},
                                               {"stream_id":3,"category_id":"12"}])").root());
    const auto kept = keepCategory(all, QStringLiteral("12"));
    QCOMPARE(kept.size(), 2);
    // The second record kept is the third of the input, so the filter also preserves the order.
    QCOMPARE(kept[1].streamId, 3);
    QVERIFY(keepCategory(all, QStringLiteral("99")).isEmpty());
    // A list of the asked category alone stays as served.
    const auto one = readSeries(parse(R"([{"series_id":1,"category_id":"5"},{"series_id":2,"category_id":"5"}])").root());
    QCOMPARE(keepCategory(one, QStringLiteral("5")), one);
}

void TestCatalogue::seriesYear_data()
{
    QTest::addColumn<QByteArray>("members");
    QTest::addColumn<QString>("year");
    QTest::newRow("date") << QByteArray(R"("releaseDate":"2014-09-21")") << "2014";
    QTest::newRow("bare year") << QByteArray(R"("releaseDate":"2014")") << "2014";
    // A release date that is present but empty still counts as the answer and gives no year. Only
    // a null or missing one lets "year" step in, as the next two rows show.
    QTest::newRow("empty date wins over year") << QByteArray(R"("releaseDate":"","year":"1999")") << "";
    QTest::newRow("null date: year") << QByteArray(R"("releaseDate":null,"year":"1999-01-01")") << "1999";
    QTest::newRow("missing date: year") << QByteArray(R"("year":1999)") << "1999";
    QTest::newRow("neither") << QByteArray(R"("name":"x")") << "";
}

void TestCatalogue::seriesYear()
{
    QFETCH(QByteArray, members);
    QFETCH(QString, year);
    const auto l = readSeries(parse("[{" + members + "}]").root());
    QCOMPARE(l.size(), 1);
    QCOMPARE(l[0].year, year);
}

void TestCatalogue::episodes()
{
    // The keys are season numbers, and an episode's own "season" overrides its key: id 30 sits
    // under "1" but belongs to season 3. A null season leaves the key in force, as for id 51.
    const auto l = readSeriesEpisodes(parse(R"({"episodes":{
        "2":[{"id":"21","title":"b","episode_num":"2"},{"id":"20","title":"a","episode_num":1,"container_extension":"mkv"}],
        "1":[{"id":"11","episode_num":3,"season":"1"},"junk",{"id":"30","episode_num":1,"season":3}],
        "S2":[{"id":"s","episode_num":1}],
        "4":{"id":"not a list"},
        "5":[{"id":"51","episode_num":1,"season":null}]
    }})").root());
    QStringList got;
    for (const auto &e : l)
        got << QStringLiteral("%1:%2:%3").arg(e.season).arg(e.episodeNum).arg(e.id);
    // Sorted by season and then by episode number, whatever the order in the answer. The key "S2"
    // is not a number and gives season 0, while the junk entry and the object under "4" add
    // nothing.
    QCOMPARE(got, (QStringList{"0:1:s", "1:3:11", "2:1:20", "2:2:21", "3:1:30", "5:1:51"}));
    QCOMPARE(l[2].ext, QStringLiteral("mkv"));
    QCOMPARE(l[3].ext, QStringLiteral("mp4"));
    QCOMPARE(l[3].title, QStringLiteral("b"));
}

void TestCatalogue::episodesWrongShape_data()
{
    QTest::addColumn<QByteArray>("json");
    // The episodes have to be an object keyed by season. A list of lists is not read, even though
    // the episode inside it is well formed.
    QTest::newRow("episodes as array") << QByteArray(R"({"episodes":[[{"id":"1","episode_num":1}]]})");
    QTest::newRow("whole answer empty array") << QByteArray("[]");
    QTest::newRow("no episodes") << QByteArray(R"({"seasons":[]})");
}

void TestCatalogue::episodesWrongShape()
{
    QFETCH(QByteArray, json);
    QVERIFY(readSeriesEpisodes(parse(json).root()).isEmpty());
}

QTEST_MAIN(TestCatalogue)
#include "tst_catalogue.moc"
