// The channel list pattern: the shared table (titles and search keys), the
// filter by lock, group, favourites and search, the ordering of a section,
// and the list model, checked by QAbstractItemModelTester while queries
// overtake one another and favourites and programmes change rows.
#include "core/clock.h"
#include "core/services.h"
#include "features/channels/channel_model.h"
#include "features/channels/channel_query.h"
#include "features/channels/channel_table.h"
#include "features/channels/group_model.h"
#include "testenv.h"
#include "wait.h"

#include <QAbstractItemModelTester>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Fills the separator flag from the name, because these records do not pass through the list
// reader that would decide it. The number is the id modulo 1000, so it repeats in long lists,
// while the stream id stays unique.
LiveChannel ch(qint64 id, const QString &name, const QString &cat = QStringLiteral("1"), bool radio = false)
{
    LiveChannel c;
    c.streamId = id;
    c.num = id % 1000;
    c.name = name;
    c.categoryId = cat;
    c.radio = radio;
    c.separator = LiveChannel::looksSep(name);
    return c;
}

// Gives a category without a name a made-up one, so that tests which care only about ids can leave
// it out.
Category cat(const QString &id, const QString &name = {})
{
    Category c;
    c.id = id;
    c.name = name.isEmpty() ? QStringLiteral("Cat ") + id : name;
    return c;
}

QStringList titles(const ChannelTable &t, const std::vector<int> &rows)
{
    QStringList out;
    for (int r : rows)
        out << t.title(r).toString();
    return out;
}

// Takes the names from the records rather than the titles, so expected lists need neither channel
// numbers nor the changed headings of separators.
QStringList names(const ChannelTable &t, const std::vector<int> &rows)
{
    QStringList out;
    for (int r : rows)
        out << t.at(r).name;
    return out;
}

// A list with every kind of row: separators, radio, emoji and letters
// beyond the basic plane, an uncategorised channel, a category nobody lists.
QList<LiveChannel> sample()
{
    // Row i holds stream id i + 1, and the row numbers and ids in the tests below rest on that.
    // New records belong at the end.
    return {
        ch(1, QStringLiteral("##### NEWS #####")),
        ch(2, QStringLiteral("WORLD NEWS HD")),
        ch(3, QStringLiteral("Newsroom"), QStringLiteral("2")),
        ch(4, QStringLiteral("Sport One"), QStringLiteral("2")),
        ch(5, QStringLiteral("RA: Radio News"), QStringLiteral("8"), true),
        ch(6, QString::fromUtf8("\U0001F3AC Cinema N\u00c9WS")),
        ch(7, QString::fromUtf8("Kino \U0001D407\U0001D403"), QStringLiteral("3")),
        ch(8, QStringLiteral("No Category"), QString()),
        ch(9, QStringLiteral("Lost Channel"), QStringLiteral("999")),
        ch(10, QStringLiteral("Late Night"), QStringLiteral("9")),
    };
}

} // namespace

// Works from the inside out: first the table and the query on their own, then the section lists,
// and last the models that show them.
class TestChannelModel : public QObject
{
    Q_OBJECT

private slots:
    void tableTitlesAndKeys()
    {
        const ChannelTable t(sample());
        QCOMPARE(t.size(), 10);
        // The title is the channel number, two spaces and the name.
        QCOMPARE(t.title(1).toString(), QStringLiteral("2  WORLD NEWS HD"));
        // A separator shows its heading in capitals.
        QCOMPARE(t.title(0).toString(), QStringLiteral("NEWS"));
        QCOMPARE(t.key(1).toString(), QStringLiteral("world news hd"));
        // The search key is in lower case but keeps its accents, so a search for "news" does not
        // find this channel.
        QCOMPARE(t.key(5).toString(), QString::fromUtf8("\U0001F3AC cinema n\u00e9ws"));
        // Mathematical bold letters have no lower case: they stay as they are.
        QCOMPARE(t.key(6).toString(), QString::fromUtf8("kino \U0001D407\U0001D403"));
        // categoryOf gives an index into categoryIds, not the id itself. Row 7 has no category and
        // still gets an entry, the empty id.
        QCOMPARE(t.categoryIds().at(t.categoryOf(7)), QString());
        // rowsOf goes from a stream id to table rows, so id 4 gives row 3. An unknown id gives an
        // empty list.
        QCOMPARE(t.rowsOf(4), std::vector<int>({3}));
        QVERIFY(t.rowsOf(4711).empty());
        // pick follows the order of the rows it is given, so row 2 comes before row 0.
        QCOMPARE(t.pick(std::vector<int>{2, 0}).first().name, QStringLiteral("Newsroom"));
    }

    void tableStreamIdsTwice()
    {
        QList<LiveChannel> l = sample();
        l << ch(4, QStringLiteral("Sport One again"), QStringLiteral("3"));
        const ChannelTable t(l);
        // A stream id may occur more than once, which is why rowsOf returns a list. The added
        // record is the eleventh and so has row 10.
        QCOMPARE(t.rowsOf(4), std::vector<int>({3, 10}));
    }

    void query_data()
    {
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("hidden");
        QTest::addColumn<QStringList>("expected");
        const QStringList none;
        // The group is "*" for everything, "fav" for the favourites, or else the id of a category.
        // The results stay in table order.
        QTest::newRow("all") << "*" << "" << none
                             << QStringList{"##### NEWS #####", "WORLD NEWS HD", "Newsroom", "Sport One", "RA: Radio News",
                                            QString::fromUtf8("\U0001F3AC Cinema N\u00c9WS"),
                                            QString::fromUtf8("Kino \U0001D407\U0001D403"), "No Category",
                                            "Lost Channel", "Late Night"};
        // A separator is searched like any other row and can match by its own name.
        QTest::newRow("news in any case") << "*" << "news" << none
                                          << QStringList{"##### NEWS #####", "WORLD NEWS HD", "Newsroom", "RA: Radio News"};
        QTest::newRow("accented letters in lower case")
            << "*" << QString::fromUtf8("n\u00e9ws") << none << QStringList{QString::fromUtf8("\U0001F3AC Cinema N\u00c9WS")};
        // The search letter takes two 16-bit units and has to be found as a whole.
        QTest::newRow("letters beyond the basic plane")
            << "*" << QString::fromUtf8("\U0001D407") << none << QStringList{QString::fromUtf8("Kino \U0001D407\U0001D403")};
        QTest::newRow("a category") << "2" << "" << none << QStringList{"Newsroom", "Sport One"};
        QTest::newRow("a category and a search") << "2" << "room" << none << QStringList{"Newsroom"};
        QTest::newRow("a category nobody has") << "77" << "" << none << QStringList{};
        // The test marks the ids 3, 10 and 4711 as favourites. The last one is in no row and is
        // passed over.
        QTest::newRow("favourites") << "fav" << "" << none << QStringList{"Newsroom", "Late Night"};
        QTest::newRow("favourites and a search") << "fav" << "late" << none << QStringList{"Late Night"};
        // Locks on 9 and 1 take out the rows 0, 1, 5 and 9 even under "*". "Late Night" contains
        // the letter too, so its absence shows that the lock works and not the search.
        QTest::newRow("a locked category is left out") << "*" << "n" << QStringList{"9", "1"}
                                                       << QStringList{"Newsroom", "Sport One", "RA: Radio News",
                                                                      QString::fromUtf8("Kino \U0001D407\U0001D403"),
                                                                      "No Category", "Lost Channel"};
        // Being a favourite does not lift a lock: id 10 is in category 9 and stays hidden.
        QTest::newRow("locked favourites") << "fav" << "" << QStringList{"9"} << QStringList{"Newsroom"};
        QTest::newRow("nothing matches") << "*" << "zzz" << none << QStringList{};
    }
    void query()
    {
        QFETCH(QString, group);
        QFETCH(QString, search);
        QFETCH(QStringList, hidden);
        QFETCH(QStringList, expected);
        ChannelQuery q;
        q.table = std::make_shared<const ChannelTable>(sample());
        q.group = group;
        q.search = search;
        q.hidden = QSet<QString>(hidden.cbegin(), hidden.cend());
        q.favourites = {3, 10, 4711};
        const ChannelRows rows = q.run();
        QCOMPARE(names(*q.table, rows.rows), expected);
        // place is the inverse of the row list: it leads from a table row back to its position in
        // the result.
        for (int i = 0; i < rows.size(); ++i)
            QCOMPARE(rows.place(rows.rows[size_t(i)]), i);
    }

    void queryKeepsTheOrderOfItsBase()
    {
        ChannelQuery q;
        q.table = std::make_shared<const ChannelTable>(sample());
        // A base both limits and orders the rows. "Sport One" in row 3 also contains the letter
        // but is not in the base, so it does not appear. Without a base, as in the test above, the
        // table's own order applies.
        q.base = std::make_shared<const std::vector<int>>(std::vector<int>{9, 2, 1, 5});
        q.search = QStringLiteral("n");
        QCOMPARE(names(*q.table, q.run().rows),
                 (QStringList{"Late Night", "Newsroom", "WORLD NEWS HD", QString::fromUtf8("\U0001F3AC Cinema N\u00c9WS")}));
    }

    // The section's order is the provider's category order, exactly as the
    // catalogue orders a list of records.
    void sectionOrderMatchesByCategory()
    {
        // The fixed seed gives the same list on every run, so a failure can be repeated.
        QRandomGenerator rng(7);
        QList<LiveChannel> list;
        for (int i = 0; i < 3000; ++i) {
            // Draws 0 to 11 and turns 6 into 11, which leaves category 6 without a channel. About
            // one record in five is a radio station.
            const int c = rng.bounded(12);
            list << ch(1000 + i, QStringLiteral("C%1").arg(i), QString::number(c == 6 ? 11 : c), rng.bounded(5) == 0);
        }
        // Category 3 twice (the last place counts), 11 and 0 unlisted, 6 empty.
        const QList<Category> cats = {cat("5"), cat("3"), cat("1"), cat("6", "Empty"), cat("2"), cat("3"),
                                      cat("4"), cat("7"), cat("8"), cat("9"), cat("10"), cat("42")};
        const auto table = std::make_shared<const ChannelTable>(list);
        for (bool radio : {false, true}) {
            // The expected order is built the plain way: pick out the records of one kind, then
            // let the catalogue sort them. The section has to arrive at the same records in the
            // same order.
            QList<LiveChannel> kept;
            for (const LiveChannel &c : std::as_const(list)) {
                if (c.radio == radio)
                    kept << c;
            }
            const QList<LiveChannel> expected = LiveChannel::byCategory(cats, kept);
            const SectionLists s = SectionLists::make(table, cats, radio);
            QCOMPARE(table->pick(*s.ordered), expected);
            QStringList keptCats;
            for (const Category &c : s.categories)
                keptCats << c.id;
            // Categories 6 and 42 have no channel and are left out. The repeated 3 stays in both
            // places, although only the last one counts for the order.
            QCOMPARE(keptCats, (QStringList{"5", "3", "1", "2", "3", "4", "7", "8", "9", "10"}));
        }
    }

    void sectionOfOnlyRadioStations()
    {
        const auto table = std::make_shared<const ChannelTable>(
            QList<LiveChannel>{ch(1, QStringLiteral("RA: One"), QStringLiteral("8"), true),
                               ch(2, QStringLiteral("RA: Two"), QStringLiteral("8"), true)});
        // Both stations are radio, so the television section has no rows, and category 8
        // disappears from it as well because it holds nothing of that kind.
        const SectionLists tv = SectionLists::make(table, {cat("1"), cat("8")}, false);
        QVERIFY(tv.ordered->empty());
        QVERIFY(tv.categories.isEmpty());
        const SectionLists radio = SectionLists::make(table, {cat("1"), cat("8")}, true);
        QCOMPARE(radio.ordered->size(), size_t(2));
        QCOMPARE(radio.categories.size(), 1);
    }

    void sharedTableIsMadeOnce()
    {
        qztest::TestServices env;
        ChannelTables &tables = env.services().get<ChannelTables>();
        const QList<LiveChannel> list = sample();
        // Qt lists are shared until one is written to, so this copy points at the same data. The
        // detach below gives the other list data of its own with equal contents.
        const QList<LiveChannel> sameData = list; // shares the data
        QList<LiveChannel> equalCopy = list;
        equalCopy.detach();
        ChannelTablePtr a = qztest::run(tables.tableOf(list));
        ChannelTablePtr b = qztest::run(tables.tableOf(sameData));
        // The table is found again by the shared data, not by comparing the records. The equal but
        // detached list therefore gets a new table, and the count rises to 2.
        QCOMPARE(a.get(), b.get());
        QCOMPARE(tables.made(), 1);
        ChannelTablePtr c = qztest::run(tables.tableOf(equalCopy));
        QVERIFY(c.get() != a.get());
        QCOMPARE(tables.made(), 2);
    }

    // The model under the tester while queries overtake one another and rows
    // change: every reset, every dataChanged is consistent, and only the last
    // query's rows stay.
    void modelUnderTester()
    {
        qztest::TestServices env;
        QList<LiveChannel> big;
        // Row r holds stream id r + 1, which the row checks further down use. Every fiftieth row
        // is a separator, 400 in all.
        for (int i = 0; i < 20000; ++i)
            big << ch(i + 1, (i % 50 == 0 ? QStringLiteral("----- Part %1 -----") : QStringLiteral("Channel %1 News")).arg(i),
                      QString::number(i % 9));
        const auto table = std::make_shared<const ChannelTable>(big);

        ChannelListModel model;
        // The tester listens to the model's signals and checks indexes, counts and roles after
        // each change. It reports what it finds as a failure of this test, so it has to live as
        // long as the model is changed.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy applied(&model, &ChannelListModel::applied);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

        ChannelQuery q;
        q.table = table;
        int last = 0;
        // Starts eight queries without going back to the event loop in between, and changes
        // favourites and programmes while they are pending. The last query asks for category 3 and
        // the search "7".
        for (int i = 0; i < 8; ++i) {
            q.group = i % 2 ? QStringLiteral("3") : QStringLiteral("*");
            q.search = QString::number(i);
            last = model.setQuery(q);
            model.setFavourites({qint64(i + 1), qint64(i + 2)});
            model.setNow(i + 4, QStringLiteral("Show %1").arg(i));
        }
        // Runs the event loop until no query is under way; only then are the rows final.
        QTRY_VERIFY(!model.busy());
        QCOMPARE(applied.last().first().toInt(), last);
        // Stale results dropped: the rows are those of the last query.
        QCOMPARE(model.generation(), last);
        // q still holds the last query, so running it directly gives the rows the model must have
        // ended with.
        QCOMPARE(model.tableRows(), q.run().rows);
        QVERIFY(model.count() > 0);
        for (int r = 0; r < model.count(); ++r) {
            const QString title = model.data(model.index(r), ChannelListModel::TitleRole).toString();
            // Separators are excused because their title is the heading and not the full name.
            QVERIFY2(title.contains(QLatin1String("7")) || model.isSeparator(r), qPrintable(title));
        }

        // Marks and programmes now touch only the rows that show them.
        q.group = QStringLiteral("*");
        q.search.clear();
        model.setQuery(q);
        QTRY_VERIFY(!model.busy());
        QCOMPARE(model.count(), 20000);
        // Brings the favourites to a known state, just id 20. The signals of these two steps are
        // cleared before the call that is measured.
        model.setFavourites({});
        model.setFavourites({20});
        changed.clear();
        // Id 20 was marked before and stays so, therefore only id 5000 in row 4999 is announced,
        // and only with the role that changed.
        model.setFavourites({20, 5000});
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.first().at(0).toModelIndex().row(), 4999);
        QCOMPARE(changed.first().at(2).value<QList<int>>(), QList<int>{ChannelListModel::FavouriteRole});
        QVERIFY(model.data(model.index(4999), ChannelListModel::FavouriteRole).toBool());
        changed.clear();
        model.setNow(12345, QStringLiteral("Evening news"));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.first().at(0).toModelIndex().row(), 12344);
        QCOMPARE(model.data(model.index(12344), ChannelListModel::NowRole).toString(), QStringLiteral("Evening news"));
        changed.clear();
        // The same text again changes nothing, and an id that no row shows has nothing to update,
        // so both calls stay silent.
        model.setNow(12345, QStringLiteral("Evening news"));
        model.setNow(999999, QStringLiteral("Not shown"));
        QCOMPARE(changed.size(), 0);

        // Rows set directly overtake a query still under way.
        q.search = QStringLiteral("news");
        // Keeps the generation of a query that must never show its rows, to compare with the one
        // after setRows.
        const int overtaken = model.setQuery(q);
        model.setRows(table, ChannelRows::of({3, 1, 2}, table->size()));
        QCOMPARE(model.count(), 3);
        // Leaves time for a late result to arrive; without the wait the count could be right only
        // because the query had not finished yet.
        QTest::qWait(50);
        QTRY_VERIFY(!model.busy());
        QCOMPARE(model.count(), 3);
        // Rows set directly take a newer generation than the query, so its result counts as stale.
        QVERIFY(model.generation() > overtaken);
        // rowOf takes a stream id and gives a model row. Id 2 is table row 1, which stands second
        // in 3, 1, 2.
        QCOMPARE(model.rowOf(2), 1);
        QCOMPARE(model.channels().first().streamId, qint64(4));
    }

    void rowsAskForTheirProgrammeOnce()
    {
        qztest::TestServices env;
        ChannelListModel model;
        model.setAsksNow(true);
        // Table row 0 is a separator, so only the stream ids 2 and 3 have a programme to ask for.
        model.setRows(std::make_shared<const ChannelTable>(sample()), ChannelRows::of({0, 1, 2}, 10));
        QSignalSpy wanted(&model, &ChannelListModel::nowWanted);
        // Reads the role three times over, as a view does when it repaints. Each read returns
        // empty text at once, and the request goes out as a signal.
        for (int pass = 0; pass < 3; ++pass) {
            for (int r = 0; r < model.count(); ++r)
                QCOMPARE(model.data(model.index(r), ChannelListModel::NowRole).toString(), QString());
        }
        QTRY_COMPARE(wanted.size(), 2);
        // Two signals have arrived by now; the extra wait would bring a repeated request to light.
        QTest::qWait(20);
        // The separator is never asked about; each channel once.
        QCOMPARE(wanted.size(), 2);
        QCOMPARE(wanted.at(0).first().toLongLong(), 2);
        QCOMPARE(wanted.at(1).first().toLongLong(), 3);
    }

    void stepsPassOverSeparators()
    {
        ChannelListModel model;
        QList<LiveChannel> l = {ch(1, QStringLiteral("===== A =====")), ch(2, QStringLiteral("One")),
                                ch(3, QStringLiteral("===== B =====")), ch(4, QStringLiteral("===== C =====")),
                                ch(5, QStringLiteral("Two"))};
        model.setRows(std::make_shared<const ChannelTable>(l), ChannelRows::of({0, 1, 2, 3, 4}, 5));
        // The second argument is the direction. Rows 0, 2 and 3 are separators, so a step has to
        // run on until it meets a channel.
        QCOMPARE(model.channelRowFrom(0, 1), 1);
        // Going forward from row 2 also passes the separator in row 3 and ends at "Two". Going
        // back from row 3 passes row 2 and ends at "One".
        QCOMPARE(model.channelRowFrom(2, 1), 4);
        QCOMPARE(model.channelRowFrom(3, -1), 1);
        // Nothing lies before row 0, and -1 says so; the step does not wrap round to the end.
        QCOMPARE(model.channelRowFrom(0, -1), -1);
    }

    void groupsAnnounceOnlyTheirMarks()
    {
        ChannelGroupModel groups;
        QAbstractItemModelTester tester(&groups, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The two fixed groups come first, so All is row 0, Favorites 1, News 2 and Adults 3.
        const QList<ChannelGroup> list = channelGroups({cat("1", "News"), cat("9", "Adults")}, QStringLiteral("All"),
                                                       QStringLiteral("★ Favorites"));
        groups.set(list, {QStringLiteral("9")}, QStringLiteral("*"));
        QCOMPARE(groups.count(), 4);
        QVERIFY(groups.lockedAt(3));
        QSignalSpy changed(&groups, &QAbstractItemModel::dataChanged);
        QSignalSpy reset(&groups, &QAbstractItemModel::modelReset);
        // The same groups with another lock and another selection: the model may only announce
        // changed rows, because a reset would make a view build its rows anew.
        groups.set(list, {}, QStringLiteral("1"));
        QCOMPARE(reset.size(), 0);
        QCOMPARE(changed.size(), 3); // All and News change selection, Adults its lock
        QCOMPARE(groups.selectedIndex(), 2);
        QVERIFY(!groups.lockedAt(3));
        QVERIFY(groups.data(groups.index(2), ChannelGroupModel::SelectedRole).toBool());
    }
};

// No windows are needed here, so the tests run on a plain QCoreApplication without a display.
QTEST_GUILESS_MAIN(TestChannelModel)
#include "tst_channel_model.moc"
