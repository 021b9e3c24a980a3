// Movies and series without a network: the player's time texts, seek steps
// and targets and the progress bar under the pointer; where items were left
// (kept per account, bounded, finished ones forgotten, no credentials kept);
// the subtitles of posters and the season headings of an episode list.
#include "core/services.h"
#include "core/store.h"
#include "features/vod/episodes.h"
#include "features/vod/resume.h"
#include "features/vod/vod_rules.h"
#include "features/vod/vod_tab.h"
#include "testenv.h"

#include <QTest>

// Checks the rules behind movie and series playback as plain functions, then the stored positions
// through a Store. Qt Test calls init() and cleanup() around each test function, and around each
// row of a _data table, so a test starts with services of its own; the exact lists compared below
// rely on that. The resume tests share one account key and pass the store to free functions:
// remember() writes, entries() and position() read back, forget() drops one item. The last two
// tests feed hand-made records to the poster and episode list helpers.
class TestVod : public QObject
{
    Q_OBJECT

    std::unique_ptr<qztest::TestServices> _env;
    const QString _account = QStringLiteral("http://panel:8080|demo");

private slots:
    void init() { _env = std::make_unique<qztest::TestServices>(qztest::TestServices::VirtualClock); }
    void cleanup() { _env.reset(); }

    void timeTexts_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << "0:00";
        QTest::newRow("negative") << qint64(-5000) << "0:00";
        // Times are cut to whole seconds, not rounded: 425'999 ms is 425 s, or 7 min 5 s. Likewise
        // 3'599'999 ms stays at 59:59, and only the full 3'600'000 brings the hours and two-digit
        // minutes.
        QTest::newRow("7:05") << qint64(425'999) << "7:05";
        QTest::newRow("45:07") << qint64(2'707'000) << "45:07";
        QTest::newRow("59:59") << qint64(3'599'999) << "59:59";
        QTest::newRow("an hour") << qint64(3'600'000) << "1:00:00";
        QTest::newRow("1:05:09") << qint64(3'909'000) << "1:05:09";
        QTest::newRow("1:02:03") << qint64(3'723'000) << "1:02:03";
        QTest::newRow("12 hours") << qint64(43'200'000) << "12:00:00";
    }
    void timeTexts()
    {
        QFETCH(qint64, ms);
        QFETCH(QString, text);
        QCOMPARE(vod_rules::tm(ms), text);
    }

    void heldSeekKeySteps()
    {
        // The press, then every auto-repeat: 10 s at once, then on every third
        // repeat 10 s, 30 s from the 6th, 60 s from the 15th.
        QList<qint64> steps;
        // seekStep() gives no value on a repeat that should not seek, shown as 0 in the list.
        // Repeats 0 and 3 give 10 s, then 6, 9 and 12 give 30 s, and 15, 18 and 21 give 60 s: 290
        // s in all.
        for (int repeats = 0; repeats <= 21; ++repeats)
            steps << vod_rules::seekStep(repeats).value_or(0);
        QCOMPARE(steps, (QList<qint64>{10000, 0, 0, 10000, 0, 0, 30000, 0, 0, 30000, 0, 0, 30000, 0, 0,
                                       60000, 0, 0, 60000, 0, 0, 60000}));
    }

    void seekTargets_data()
    {
        QTest::addColumn<qint64>("pos");
        QTest::addColumn<qint64>("duration");
        QTest::addColumn<qint64>("d");
        QTest::addColumn<qint64>("target");
        QTest::newRow("forward") << qint64(5000) << qint64(60000) << qint64(10000) << qint64(15000);
        // With a known duration the target stops one second before the end, here 60000 - 1000 =
        // 59000. The limit also holds for a position already past it, so this step lands at 59000
        // and not at 69500.
        QTest::newRow("within the last second") << qint64(59500) << qint64(60000) << qint64(10000) << qint64(59000);
        QTest::newRow("past the end") << qint64(45000) << qint64(60000) << qint64(30000) << qint64(59000);
        QTest::newRow("back from 0:05") << qint64(5000) << qint64(60000) << qint64(-10000) << qint64(0);
        // A duration of 0 means it is not known yet, so there is no upper limit and 5000 + 60000
        // stands. The lower limit of 0 still applies, as the next row shows.
        QTest::newRow("no duration yet") << qint64(5000) << qint64(0) << qint64(60000) << qint64(65000);
        QTest::newRow("back without a duration") << qint64(3000) << qint64(0) << qint64(-10000) << qint64(0);
        // The position is raised to 0 before the step is added: -195 counts as 0 and gives 10000,
        // not 9805.
        QTest::newRow("reported just before the start") << qint64(-195) << qint64(60000) << qint64(10000) << qint64(10000);
        // The end limit would be 800 - 1000 = -200 here; the target must still not fall below 0.
        QTest::newRow("a movie shorter than a second") << qint64(200) << qint64(800) << qint64(10000) << qint64(0);
    }
    void seekTargets()
    {
        QFETCH(qint64, pos);
        QFETCH(qint64, duration);
        QFETCH(qint64, d);
        QFETCH(qint64, target);
        QCOMPARE(vod_rules::seekTarget(pos, duration, d), target);
    }

    void progressUnderThePointer()
    {
        // The arguments are the pointer's x, the bar's width and the duration: 50 / 200 of 60000
        // is 15000. A pointer beyond either side is held at 0 or at the full duration.
        QCOMPARE(vod_rules::positionAt(50, 200, 60000), 15000);
        QCOMPARE(vod_rules::positionAt(-20, 200, 60000), 0);
        QCOMPARE(vod_rules::positionAt(260, 200, 60000), 60000);
        QCOMPARE(vod_rules::positionAt(1, 3, 1000), 333); // rounded to whole milliseconds
        QCOMPARE(vod_rules::positionAt(50, 200, 0), 0);
        QCOMPARE(vod_rules::fraction(30000, 60000), 0.5);
        QCOMPARE(vod_rules::fraction(90000, 60000), 1.0);
        QCOMPARE(vod_rules::fraction(-5, 60000), 0.0);
        QCOMPARE(vod_rules::fraction(500, 0), 0.0);
    }

    void itemsAreNamedWithoutCredentials_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("id");
        // The id keeps only the kind and the number; server, user name, password and extension are
        // dropped. An empty id in a row marks an address of another form, for which the test
        // checks properties of the id and not its exact text.
        QTest::newRow("movie") << "http://panel:8080/movie/demo/s%20cret/2000001.mp4" << "movie/2000001";
        QTest::newRow("episode") << "https://panel/series/u/p/3000051.mkv" << "series/3000051";
        QTest::newRow("no extension") << "http://panel/movie/u/p/42" << "movie/42";
        QTest::newRow("other form") << "http://cdn.example/film.mp4?token=secret" << "";
    }
    void itemsAreNamedWithoutCredentials()
    {
        QFETCH(QString, address);
        QFETCH(QString, id);
        const QString got = resume::itemId(address);
        if (id.isEmpty()) {
            QVERIFY(got.startsWith(QLatin1String("h:")));
            QVERIFY(!got.contains(QLatin1String("secret")));
            // The id serves as a lookup key, so the same address has to give the same text again,
            // and one more character a different one.
            QCOMPARE(resume::itemId(address), got);
            QVERIFY(resume::itemId(address + QLatin1Char('x')) != got);
        } else {
            QCOMPARE(got, id);
        }
    }

    void whatIsWorthKeeping_data()
    {
        QTest::addColumn<qint64>("pos");
        QTest::addColumn<qint64>("dur");
        QTest::addColumn<bool>("kept");
        QTest::newRow("the first seconds") << qint64(4000) << qint64(60000) << false;
        QTest::newRow("half a short movie") << qint64(30000) << qint64(60000) << true;
        QTest::newRow("the last 10 s of a short one") << qint64(50000) << qint64(60000) << false;
        // Here 7'200'000 - 6'900'000 leaves 300 s and the position is dropped, although the short
        // movie above is kept with 30 s left. The limit for the ending therefore depends on the
        // length.
        QTest::newRow("the credits of a long one") << qint64(6'900'000) << qint64(7'200'000) << false;
        QTest::newRow("an hour into a long one") << qint64(3'600'000) << qint64(7'200'000) << true;
        // Without a duration the ending cannot be judged, so a position past the first seconds is
        // kept.
        QTest::newRow("duration not known") << qint64(30000) << qint64(0) << true;
    }
    void whatIsWorthKeeping()
    {
        QFETCH(qint64, pos);
        QFETCH(qint64, dur);
        QFETCH(bool, kept);
        QCOMPARE(resume::worthKeeping(pos, dur), kept);
    }

    void positionsPerAccountNewestFirst()
    {
        Store &store = _env->store();
        resume::remember(store, _account, QStringLiteral("movie/1"), 20000, 60000);
        resume::remember(store, _account, QStringLiteral("movie/2"), 30000, 60000);
        // A second call for the same item replaces its entry and moves it to the front, so the
        // list below has two entries, not three.
        resume::remember(store, _account, QStringLiteral("movie/1"), 25000, 60000);
        const QList<resume::Entry> list = resume::entries(store, _account);
        QCOMPARE(list, (QList<resume::Entry>{{"movie/1", 25000, 60000}, {"movie/2", 30000, 60000}}));
        QCOMPARE(resume::position(store, _account, QStringLiteral("movie/2")), 30000);
        // Another account keeps its own; none is kept without an account.
        QCOMPARE(resume::position(store, QStringLiteral("http://other|x"), QStringLiteral("movie/2")), std::nullopt);
        resume::remember(store, QString(), QStringLiteral("movie/3"), 30000, 60000);
        QCOMPARE(resume::entries(store, QString()).size(), 0);
        // Played to (nearly) the end: forgotten.
        resume::remember(store, _account, QStringLiteral("movie/1"), 55000, 60000);
        QCOMPARE(resume::position(store, _account, QStringLiteral("movie/1")), std::nullopt);
        resume::forget(store, _account, QStringLiteral("movie/2"));
        QVERIFY(resume::entries(store, _account).isEmpty());
        // Kept in the file without the credentials of any address.
        QVERIFY(store.text(resume::storeKey(_account)).startsWith(QLatin1Char('[')));
    }

    void positionsAreBounded()
    {
        Store &store = _env->store();
        // Writes five more than the limit: items 0 to 4 are pushed out as the oldest, leaving
        // movie/5 last and number maxEntries + 4, the newest, first.
        for (int i = 0; i < resume::maxEntries + 5; ++i)
            resume::remember(store, _account, QStringLiteral("movie/%1").arg(i), 20000 + i, 60000);
        const QList<resume::Entry> list = resume::entries(store, _account);
        QCOMPARE(list.size(), resume::maxEntries);
        QCOMPARE(list.first().id, QStringLiteral("movie/%1").arg(resume::maxEntries + 4));
        QCOMPARE(list.last().id, QStringLiteral("movie/5"));
        // Watching an old one again moves it to the front, pushing out none.
        resume::remember(store, _account, QStringLiteral("movie/5"), 40000, 60000);
        QCOMPARE(resume::entries(store, _account).first().id, QStringLiteral("movie/5"));
        QCOMPARE(resume::entries(store, _account).size(), resume::maxEntries);
    }

    void damagedValueReadsAsNone()
    {
        Store &store = _env->store();
        store.setText(resume::storeKey(_account), QStringLiteral("{not json"));
        QVERIFY(resume::entries(store, _account).isEmpty());
        // Damage is judged per element: a pos given as text and a bare 7 are skipped, while
        // movie/2 is kept with its missing duration read as 0. One bad element must not cost the
        // others.
        store.setText(resume::storeKey(_account), QStringLiteral("[{\"id\":\"movie/1\",\"pos\":\"x\"},7,{\"id\":\"movie/2\",\"pos\":9000}]"));
        QCOMPARE(resume::entries(store, _account), (QList<resume::Entry>{{"movie/2", 9000, 0}}));
    }

    void posterSubtitles()
    {
        Movie m;
        m.rating = QStringLiteral("7.2");
        QCOMPARE(PosterModel::movieSubtitle(m), QStringLiteral("★ 7.2"));
        m.rating.clear();
        QCOMPARE(PosterModel::movieSubtitle(m), QString());
        Series s;
        s.year = QStringLiteral("2019");
        s.rating = QStringLiteral("8");
        // Year and rating are joined by two blanks, and the star goes only with a rating, so a
        // missing part leaves neither a stray star nor blanks behind.
        QCOMPARE(PosterModel::seriesSubtitle(s), QStringLiteral("2019  ★ 8"));
        s.year.clear();
        QCOMPARE(PosterModel::seriesSubtitle(s), QStringLiteral("★ 8"));
        s.rating.clear();
        QCOMPARE(PosterModel::seriesSubtitle(s), QString());
        s.year = QStringLiteral("2020");
        QCOMPARE(PosterModel::seriesSubtitle(s), QStringLiteral("2020"));
    }

    void seasonHeadings()
    {
        auto ep = [](qint64 season, qint64 num) {
            Episode e;
            e.season = season;
            e.episodeNum = num;
            e.title = QStringLiteral("S%1E%2").arg(season).arg(num);
            return e;
        };
        // rowsOf() flattens the episodes, given here in season order, into one list with a heading
        // ahead of each season. Season 0 gets one like the others: four episodes and three
        // headings make seven rows.
        const QVariantList rows = EpisodesState::rowsOf({ep(0, 1), ep(1, 1), ep(1, 2), ep(2, 1)}, QStringLiteral("Season"));
        QStringList shown;
        for (const QVariant &r : rows) {
            const QVariantMap m = r.toMap();
            // A row with the key "heading" is a heading; otherwise num and title describe an
            // episode.
            shown << (m.contains(QStringLiteral("heading")) ? m.value(QStringLiteral("heading")).toString()
                                                            : m.value(QStringLiteral("num")).toString() + QLatin1Char(' ')
                                                                  + m.value(QStringLiteral("title")).toString());
        }
        QCOMPARE(shown, (QStringList{"Season 0", "1 S0E1", "Season 1", "1 S1E1", "2 S1E2", "Season 2", "1 S2E1"}));
        QVERIFY(EpisodesState::rowsOf({}, QStringLiteral("Season")).isEmpty());
    }
};

QTEST_MAIN(TestVod)
#include "tst_vod.moc"
