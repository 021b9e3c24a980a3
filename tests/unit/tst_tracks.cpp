// The track and picture menu without a stream: the labels and rows built
// from track lists, the choices a pick remembers, which track a remembered
// choice or a default language finds, the side menu's keys and scrolling,
// the subtitle style, and the live player's favourites row.
#include "core/services.h"
#include "core/store.h"
#include "features/tracks/track_rules.h"
#include "features/tracks/tracks.h"
#include "features/tracks/win_menu.h"
#include "playback/engine.h"
#include "testenv.h"

#include <QSignalSpy>
#include <QTest>

#include <clocale>

using tracks::Remembered;
using tracks::TrackLists;

namespace {

// The fields are filled by position, so this order has to match the one in TrackInfo: id, title,
// language, codec.
TrackInfo track(const QString &id, const QString &title, const QString &lang, const QString &codec = {})
{
    return TrackInfo{id, title, lang, codec};
}

// Flattens a menu to text so that one comparison covers order, headers and selection. A selected
// row "Off" becomes "* Off", an unselected one gets two spaces, and a header gets "# " whether or
// not it is selected.
QStringList labels(const QList<WinMenuItem> &items)
{
    QStringList out;
    for (const WinMenuItem &i : items)
        out << (i.header ? QStringLiteral("# ") : i.selected ? QStringLiteral("* ") : QStringLiteral("  ")) + i.label;
    return out;
}

// Finds the first row whose bare label matches, without the marker that labels() adds. Headers are
// passed over, and -1 means no such row.
int rowOf(const QList<WinMenuItem> &items, const QString &label)
{
    for (int i = 0; i < items.size(); ++i) {
        if (!items.at(i).header && items.at(i).label == label)
            return i;
    }
    return -1;
}

// A menu of the rows given: '#' a header, anything else a row.
QList<WinMenuItem> menuOf(const QString &shape, QStringList *ran = nullptr)
{
    QList<WinMenuItem> out;
    for (int i = 0; i < shape.size(); ++i) {
        WinMenuItem it;
        it.header = shape.at(i) == QLatin1Char('#');
        // The label and the recorded text are both the index in the whole list, headers counted,
        // so "5" in ran means item 5.
        it.label = QString::number(i);
        // Without ran the action stays empty, which menuWithoutRowsOrActions relies on. With it,
        // headers get an action too, so running one by mistake would show up in ran.
        if (ran)
            it.action = [ran, i] { *ran << QString::number(i); };
        out << it;
    }
    return out;
}

} // namespace

// The services live in _env, which is rebuilt around each test function and each data row. Store
// settings written by one row are therefore not seen by the next, and a test may count on the
// defaults.
class TestTracks : public QObject
{
    Q_OBJECT

    std::unique_ptr<qztest::TestServices> _env;

private slots:
    void init() { _env = std::make_unique<qztest::TestServices>(qztest::TestServices::VirtualClock); }
    void cleanup() { _env.reset(); }

    // A label is the position counted from one, then the title, language and codec that are
    // present, joined by a middle dot.
    void audioLabels_data()
    {
        QTest::addColumn<TrackInfo>("t");
        QTest::addColumn<int>("i");
        QTest::addColumn<QString>("label");
        QTest::newRow("title, language, codec") << track("1", "English", "eng", "aac") << 0 << "1: English · eng · aac";
        QTest::newRow("no title") << track("2", "", "rus", "ac3") << 1 << "2: rus · ac3";
        // With no title, language or codec a number follows the colon; the id and the position are
        // both 3 here.
        QTest::newRow("nothing named") << track("3", "", "", "") << 2 << "3: 3";
        // The literal text "null" counts as absent for title and language, so only the codec is
        // left.
        QTest::newRow("the text null") << track("4", "null", "null", "mp2") << 3 << "4: mp2";
    }
    void audioLabels()
    {
        QFETCH(TrackInfo, t);
        QFETCH(int, i);
        QFETCH(QString, label);
        QCOMPARE(tracks::audioLabel(t, i), label);
    }

    // Unlike audio labels these have no leading position and leave out the codec, even when one is
    // given.
    void subtitleLabels_data()
    {
        QTest::addColumn<TrackInfo>("t");
        QTest::addColumn<int>("i");
        QTest::addColumn<QString>("label");
        QTest::newRow("title and language") << track("1", "Forced", "eng", "subrip") << 0 << "Forced · eng";
        QTest::newRow("language only") << track("2", "", "deu", "ass") << 1 << "deu";
        QTest::newRow("neither: the number alone") << track("2", "", "", "subrip") << 1 << "2";
    }
    void subtitleLabels()
    {
        QFETCH(TrackInfo, t);
        QFETCH(int, i);
        QFETCH(QString, label);
        QCOMPARE(tracks::subLabel(t, i), label);
    }

    // Follows one set of lists from no choice at all to explicit, unlisted and automatic choices.
    // With three audio tracks the subtitle header is item 4 and Off is item 5, which the later
    // at(5) and mid(4) depend on.
    void menuRightAfterAStart()
    {
        // libmpv's own choices ("auto"): the first audio track and Off show selected.
        TrackLists l;
        l.audio = {track("1", "English", "eng", "aac"), track("2", "", "rus", "ac3"), track("3", "", "", "")};
        l.subs = {track("1", "", "eng"), track("2", "", "")};
        // The empty MenuOps is enough here since no action is run. The last parameter is left at
        // its default, which includes the picture section; passing false drops it.
        const QList<WinMenuItem> items = tracks::trackItems(l, FitMode::Zoom, {});
        QCOMPARE(labels(items), (QStringList{"# Audio", "* 1: English · eng · aac", "  2: rus · ac3", "  3: 3",
                                            "# Subtitles", "* Off", "  eng", "  2",
                                            "# Picture", "  Fit", "* Fill screen", "  Stretch"}));
        // Items 0 and 8 are the Audio and Picture headers, while item 5 is the Off row, so rows
        // carry a colour as well.
        QCOMPARE(items.at(0).colour, QColor(0xFF6FB7FF));
        QCOMPARE(items.at(5).colour, QColor(0xFFFFC857));
        QCOMPARE(items.at(8).colour, QColor(0xFFB39DFF));
        // Headers have an icon and rows have none; the two conditions must agree for each item.
        for (const WinMenuItem &i : items)
            QCOMPARE(i.icon.isEmpty(), !i.header);

        // Chosen tracks show as chosen; a current id the list lacks shows Off.
        l.audioCur = l.audio.at(2);
        l.subCur = l.subs.at(1);
        QStringList shown = labels(tracks::trackItems(l, FitMode::Fit, {}, false));
        QCOMPARE(shown, (QStringList{"# Audio", "  1: English · eng · aac", "  2: rus · ac3", "* 3: 3",
                                     "# Subtitles", "  Off", "  eng", "* 2"}));
        // Id 7 is in neither list, so no track row can be marked and the mark falls back to Off.
        l.subCur = track("7", "", "");
        shown = labels(tracks::trackItems(l, FitMode::Fit, {}, false));
        QCOMPARE(shown.at(5), QStringLiteral("* Off"));
        // "no" is the id libmpv uses for a switched-off track.
        l.subCur = TrackInfo{QStringLiteral("no")};
        QCOMPARE(labels(tracks::trackItems(l, FitMode::Fit, {}, false)).at(5), QStringLiteral("* Off"));

        // Left to libmpv, the track it shows is marked, not Off.
        l.subCur = TrackInfo{QStringLiteral("auto")};
        // subShown is the id of the track on screen. With "auto" as the current id it decides the
        // mark: "1" marks eng, and "no" further down marks Off.
        l.subShown = QStringLiteral("1");
        shown = labels(tracks::trackItems(l, FitMode::Fit, {}, false));
        QCOMPARE(shown.mid(4), (QStringList{"# Subtitles", "  Off", "* eng", "  2"}));
        l.subShown = QStringLiteral("no");
        QCOMPARE(labels(tracks::trackItems(l, FitMode::Fit, {}, false)).at(5), QStringLiteral("* Off"));
    }

    void streamWithoutTracksGivesOnlyThePicture()
    {
        // A section without tracks disappears with its header, and the subtitle section takes its
        // Off row with it.
        QCOMPARE(labels(tracks::trackItems({}, FitMode::Stretch, {})),
                 (QStringList{"# Picture", "  Fit", "  Fill screen", "* Stretch"}));
        QVERIFY(tracks::trackItems({}, FitMode::Fit, {}, false).isEmpty());
    }

    // Each row names a menu label, the choice reported for remembering and the track set. A choice
    // is "l:" and the language if the track has one, otherwise "i:" and the position counted from
    // zero, or "off" for no subtitles.
    void picksAreRemembered_data()
    {
        QTest::addColumn<QList<TrackInfo>>("audio");
        QTest::addColumn<QList<TrackInfo>>("subs");
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("told");
        QTest::addColumn<QString>("set");
        const QList<TrackInfo> noLang{track("1", "", ""), track("2", "", "")};
        const QList<TrackInfo> langs{track("1", "", "eng"), track("2", "Deutsch", "ger")};
        // The three numbers differ by design: the label "2: 2" counts from one, "i:1" counts from
        // zero, and "a 2" carries the track id.
        QTest::newRow("second of tracks without language") << noLang << QList<TrackInfo>{} << "2: 2" << "a i:1" << "a 2";
        QTest::newRow("a track with a language") << langs << QList<TrackInfo>{} << "2: Deutsch · ger" << "a l:ger" << "a 2";
        // Both lists hold the same tracks, but the audio label starts with "2: ", so this text
        // matches the subtitle row alone.
        QTest::newRow("subtitle with a language") << langs << langs << "Deutsch · ger" << "s l:ger" << "s 2";
        QTest::newRow("subtitle without language") << langs << noLang << "1" << "s i:0" << "s 1";
        // Off is set as a track with the id "no", yet remembered under the word "off".
        QTest::newRow("subtitles off") << langs << langs << "Off" << "s off" << "s no";
    }
    void picksAreRemembered()
    {
        QFETCH(QList<TrackInfo>, audio);
        QFETCH(QList<TrackInfo>, subs);
        QFETCH(QString, row);
        QFETCH(QString, told);
        QFETCH(QString, set);
        QStringList calls;
        tracks::MenuOps ops;
        // The callbacks write to the local calls list by reference, so the items may only be run
        // while this function is active.
        ops.setAudio = [&](const TrackInfo &t) { calls << QStringLiteral("a ") + t.id; };
        ops.setSub = [&](const TrackInfo &t) { calls << QStringLiteral("s ") + t.id; };
        ops.onTrack = [&](const QString &kind, const QString &choice) { calls << kind + QLatin1Char(' ') + choice; };
        TrackLists l;
        l.audio = audio;
        l.subs = subs;
        const QList<WinMenuItem> items = tracks::trackItems(l, FitMode::Fit, ops, false);
        const int r = rowOf(items, row);
        // Stops before at(r) is reached with -1, and prints the rows that were built.
        QVERIFY2(r >= 0, qPrintable(labels(items).join(QLatin1Char('|'))));
        items.at(r).action();
        // Order matters in this comparison: the track is set first, then the choice is reported.
        QCOMPARE(calls, (QStringList{set, told}));
    }

    // Languages compare without regard to case, and the first match in the list wins. A two-letter
    // code also finds its three-letter forms, as "de" finds both "deu" and "ger".
    void pickFindsTheTrack_data()
    {
        QTest::addColumn<QStringList>("langs");
        QTest::addColumn<QString>("wanted");
        QTest::addColumn<int>("found"); // -1: nothing
        QTest::newRow("language in capitals") << QStringList{"eng", "GER"} << "l:ger" << 1;
        QTest::newRow("de finds deu") << QStringList{"eng", "deu"} << "l:de" << 1;
        QTest::newRow("de finds ger") << QStringList{"fra", "ger"} << "l:de" << 1;
        QTest::newRow("de finds de") << QStringList{"de", "deu"} << "l:de" << 0;
        QTest::newRow("the first of a language") << QStringList{"eng", "fra", "eng"} << "l:eng" << 0;
        // The alias works in one direction: "deu" doesn't find a track marked "de".
        QTest::newRow("three letters do not alias") << QStringList{"de"} << "l:deu" << -1;
        QTest::newRow("fr finds fre") << QStringList{"eng", "fre"} << "l:fr" << 1;
        // "scc" is an older three-letter code for Serbian, which files may still carry.
        QTest::newRow("sr finds scc") << QStringList{"scc"} << "l:sr" << 0;
        QTest::newRow("no such language") << QStringList{"eng"} << "l:rus" << -1;
        // "l:" with nothing after it is a valid request for a track without a language, unlike the
        // empty string in the last row.
        QTest::newRow("an empty language finds a track without") << QStringList{"eng", ""} << "l:" << 1;
        QTest::newRow("a position") << QStringList{"", "", ""} << "i:2" << 2;
        QTest::newRow("a position beyond the list") << QStringList{"", "", ""} << "i:5" << -1;
        QTest::newRow("a negative position") << QStringList{""} << "i:-1" << -1;
        QTest::newRow("no number") << QStringList{""} << "i:x" << -1;
        // A choice without the "l:" or "i:" prefix is not read as a language, even if a track has
        // exactly that one.
        QTest::newRow("another form") << QStringList{"eng"} << "eng" << -1;
        QTest::newRow("nothing wanted") << QStringList{"eng"} << "" << -1;
    }
    void pickFindsTheTrack()
    {
        QFETCH(QStringList, langs);
        QFETCH(QString, wanted);
        QFETCH(int, found);
        QList<TrackInfo> list;
        for (int i = 0; i < langs.size(); ++i)
            list << track(QString::number(i + 1), {}, langs.at(i));
        const std::optional<int> p = tracks::pick(list, wanted);
        // A found index is zero or more, so -1 can stand for an empty result.
        QCOMPARE(p.value_or(-1), found);
    }

    // A remembered choice is tried first and a default language second. The plan names a track
    // only where something has to change, so an empty column means that kind is left alone.
    void rememberedOrDefaultTracks_data()
    {
        QTest::addColumn<QString>("audioCur");  // current audio id
        QTest::addColumn<QString>("subCur");
        QTest::addColumn<QString>("a");        // remembered; "-" none at all
        QTest::addColumn<QString>("s");
        QTest::addColumn<QString>("alang");
        QTest::addColumn<QString>("slang");
        QTest::addColumn<QString>("audio");    // the track set, "" none
        QTest::addColumn<QString>("sub");
        // Audio: eng (1), GER (2), rus (3); subtitles: eng (4), deu (5).
        QTest::newRow("nothing remembered, no defaults") << "auto" << "auto" << "-" << "" << "" << "" << "" << "";
        QTest::newRow("remembered language in capitals") << "auto" << "auto" << "l:ger" << "" << "" << "" << "2" << "";
        // Positions count within their own list: i:2 is the third audio track, id 3, and i:1 the
        // second subtitle, id 5.
        QTest::newRow("remembered position") << "auto" << "auto" << "i:2" << "i:1" << "" << "" << "3" << "5";
        // Three tracks have no position 5, so the remembered choice drops out and "ru" finds rus,
        // id 3.
        QTest::newRow("i:5 ignored, default audio applies") << "auto" << "auto" << "i:5" << "" << "ru" << "" << "3" << "";
        QTest::newRow("remembered beats default") << "auto" << "auto" << "l:eng" << "" << "de" << "" << "1" << "";
        QTest::newRow("default de finds GER") << "auto" << "auto" << "-" << "" << "de" << "" << "2" << "";
        // Track 2 is what l:ger finds, but it is already current, so the plan stays empty.
        QTest::newRow("already current: nothing set") << "2" << "auto" << "l:ger" << "" << "" << "" << "" << "";
        QTest::newRow("default en subtitles switch on") << "auto" << "auto" << "-" << "" << "" << "en" << "" << "4";
        // A remembered "off" is a choice in its own right and keeps the default "en" from
        // switching subtitle 4 on.
        QTest::newRow("remembered off stays off") << "auto" << "auto" << "" << "off" << "" << "en" << "" << "no";
        QTest::newRow("off when already off: nothing") << "auto" << "no" << "" << "off" << "" << "en" << "" << "";
        // Both remembered texts lack a prefix. Audio has no default to fall back on, while "de"
        // still finds deu, id 5.
        QTest::newRow("other forms are ignored") << "auto" << "auto" << "eng" << "deu" << "" << "de" << "" << "5";
        QTest::newRow("a language the stream lacks") << "auto" << "auto" << "l:fra" << "l:fra" << "" << "" << "" << "";
    }
    void rememberedOrDefaultTracks()
    {
        QFETCH(QString, audioCur);
        QFETCH(QString, subCur);
        QFETCH(QString, a);
        QFETCH(QString, s);
        QFETCH(QString, alang);
        QFETCH(QString, slang);
        QFETCH(QString, audio);
        QFETCH(QString, sub);
        TrackLists l;
        l.audio = {track("1", "", "eng"), track("2", "", "GER"), track("3", "", "rus")};
        l.subs = {track("4", "", "eng"), track("5", "", "deu")};
        l.audioCur = TrackInfo{audioCur};
        l.subCur = TrackInfo{subCur};
        // "-" means no record at all, while "" gives a record whose choice is empty; the two reach
        // plan as different inputs.
        const std::optional<Remembered> r = a == QLatin1String("-") ? std::nullopt : std::optional(Remembered{a, s});
        const tracks::TrackPlan p = tracks::plan(l, r, alang, slang);
        // A null QString equals an empty one, so an unset track matches "" in the row.
        QCOMPARE(p.audio ? p.audio->id : QString(), audio);
        QCOMPARE(p.sub ? p.sub->id : QString(), sub);
    }

    void menuKeys()
    {
        // Header, two rows, header, two rows.
        QStringList ran;
        int closes = 0;
        // Items 0 and 3 are headers, so the selection can rest on 1, 2, 4 and 5.
        WinMenuState m(menuOf(QStringLiteral("#..#.."), &ran), [&closes] { ++closes; });
        QCOMPARE(m.sel(), 1); // the first row, not the header
        QVERIFY(m.key(Qt::Key_Up, false)); // consumed, nothing above
        QCOMPARE(m.sel(), 1);
        m.key(Qt::Key_Down, false);
        // Goes from 2 straight to 4, since item 3 is a header.
        m.key(Qt::Key_Down, true); // auto-repeat moves too, over the header
        QCOMPARE(m.sel(), 4);
        m.key(Qt::Key_Up, false);
        QCOMPARE(m.sel(), 2);
        m.key(Qt::Key_Down, false);
        m.key(Qt::Key_Down, false);
        QCOMPARE(m.sel(), 5);
        // move returns whether the selection changed, whereas key returns true even at the end of
        // the list.
        QVERIFY(!m.move(+1)); // the last row: no wrap
        QCOMPARE(m.sel(), 5);
        QVERIFY(m.key(Qt::Key_A, false)); // every key is consumed
        QVERIFY(m.key(Qt::Key_Right, false));
        QCOMPARE(closes, 0);
        // Enter held: the repeats do nothing, the press activates once.
        m.key(Qt::Key_Return, true);
        // A repeat with no press before it must not activate. This is the case when Enter is still
        // held down as the menu opens.
        QCOMPARE(ran, QStringList());
        m.key(Qt::Key_Return, false);
        m.key(Qt::Key_Return, true);
        // A second real press comes after the menu has closed and is ignored, so ran keeps its
        // single "5".
        m.key(Qt::Key_Return, false);
        QCOMPARE(ran, QStringList{"5"});
        QCOMPARE(closes, 1);
        QVERIFY(m.closed());
    }

    void menuCloses_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Escape") << int(Qt::Key_Escape);
        QTest::newRow("Backspace") << int(Qt::Key_Backspace);
        QTest::newRow("Back") << int(Qt::Key_Back);
        QTest::newRow("Left") << int(Qt::Key_Left);
        QTest::newRow("M") << int(Qt::Key_M);
    }
    void menuCloses()
    {
        QFETCH(int, key);
        QStringList ran;
        int closes = 0;
        WinMenuState m(menuOf(QStringLiteral("#.."), &ran), [&closes] { ++closes; });
        // A key held since before the menu opened sends repeats, which must not shut it at once.
        m.key(key, true); // a repeat closes nothing
        QCOMPARE(closes, 0);
        m.key(key, false);
        QCOMPARE(closes, 1);
        // Once closed, the menu reacts to neither another closing key nor Enter: closes stays 1
        // and no row runs.
        m.key(key, false);
        m.key(Qt::Key_Return, false);
        QCOMPARE(closes, 1);
        QCOMPARE(ran, QStringList());
    }

    void menuPointer()
    {
        QStringList ran;
        int closes = 0;
        // Items 0 and 3 are headers; 1, 2 and 4 are rows.
        WinMenuState m(menuOf(QStringLiteral("#..#."), &ran), [&closes] { ++closes; });
        QSignalSpy moved(&m, &WinMenuState::moved);
        m.hover(3); // a header stays unselected
        QCOMPARE(m.sel(), 1);
        m.hover(4);
        QCOMPARE(m.sel(), 4);
        // hover changed the selection to 4 without emitting moved.
        QCOMPARE(moved.size(), 0); // the pointer does not scroll the list
        m.click(0); // a header: nothing, the menu stays
        QCOMPARE(closes, 0);
        // A click runs the row it hits, not the selected one: the selection was 4 when item 2 ran.
        // It then closes the menu once.
        m.click(2);
        QCOMPARE(ran, QStringList{"2"});
        QCOMPARE(closes, 1);
    }

    void menuWithoutRowsOrActions()
    {
        int closes = 0;
        WinMenuState empty({}, [&closes] { ++closes; });
        // With no rows sel() is still 0, so it can't be used as an index before checking that the
        // menu has items.
        QCOMPARE(empty.sel(), 0);
        QVERIFY(!empty.move(+1));
        // Enter on an empty menu doesn't close it either.
        empty.key(Qt::Key_Return, false); // nothing to activate
        QCOMPARE(closes, 0);
        WinMenuState noAction(menuOf(QStringLiteral(".")), [&closes] { ++closes; });
        // A row with an empty action is still a valid pick: nothing is called, and the menu closes
        // as usual.
        noAction.go(0);
        QCOMPARE(closes, 1);
    }

    // The target is the row's top less half the viewport, kept between 0 and content less
    // viewport. A result of -1 means the list stays where it is.
    void menuScrollsToKeepTheRowInSight_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<double>("offset");
        QTest::addColumn<double>("viewport");
        QTest::addColumn<double>("content");
        QTest::addColumn<double>("target");
        // 30 rows of 44 (1320), a viewport of 440.
        QTest::newRow("well inside: stays") << 5 << 0.0 << 440.0 << 1320.0 << -1.0;
        // Row 8 spans 352 to 396 and ends 44, one row height, before the edge of the viewport.
        QTest::newRow("at the bottom margin: stays") << 8 << 0.0 << 440.0 << 1320.0 << -1.0;
        // Row 9 starts at 9 × 44 = 396 and ends on the edge at 440, so the list moves to 396 - 220
        // = 176.
        QTest::newRow("below the bottom margin") << 9 << 0.0 << 440.0 << 1320.0 << 396 - 220.0;
        // Row 3 starts at 132, above the offset of 200. 132 - 220 = -88 is below the range and
        // becomes 0.
        QTest::newRow("above the top margin") << 3 << 200.0 << 440.0 << 1320.0 << 0.0;
        // Row 29 starts at 1276, and 1276 - 220 = 1056 passes the limit of 1320 - 440 = 880.
        QTest::newRow("clamped to the end") << 29 << 700.0 << 440.0 << 1320.0 << 880.0;
        // Being at the top already still gives 0, not -1, because the first row lies within the
        // top margin.
        QTest::newRow("the first row at the top") << 0 << 0.0 << 440.0 << 1320.0 << 0.0;
    }
    void menuScrollsToKeepTheRowInSight()
    {
        QFETCH(int, row);
        QFETCH(double, offset);
        QFETCH(double, viewport);
        QFETCH(double, content);
        QFETCH(double, target);
        QCOMPARE(WinMenuState::scrollTarget(row, offset, viewport, content), target);
    }

    // The bottom margin is 10.8 per step of position, so 16 gives 172.8, 2 gives 21.6 and the
    // default matches 8. The font size is 46 scaled by a percentage: 46 × 1.75 = 80.5. A -1 leaves
    // the setting unwritten.
    void subtitleStyle_data()
    {
        QTest::addColumn<bool>("live");
        QTest::addColumn<int>("pos");
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("font");
        QTest::addColumn<double>("bottom");
        QTest::addColumn<double>("fontSize");
        QTest::addColumn<QString>("family");
        QTest::newRow("defaults") << false << -1 << -1 << "" << 86.4 << 46.0 << "";
        QTest::newRow("spos 16") << false << 16 << -1 << "" << 172.8 << 46.0 << "";
        QTest::newRow("ssz_vod 175") << false << -1 << 175 << "serif" << 86.4 << 80.5 << "Times New Roman";
        QTest::newRow("live 150") << true << 2 << 150 << "mono" << 21.6 << 69.0 << "Consolas";
        // A font name that isn't known gives an empty family; the size still applies, 46 × 0.8 =
        // 36.8.
        QTest::newRow("unknown font") << true << -1 << 80 << "comic" << 86.4 << 36.8 << "";
    }
    void subtitleStyle()
    {
        QFETCH(bool, live);
        QFETCH(int, pos);
        QFETCH(int, size);
        QFETCH(QString, font);
        QFETCH(double, bottom);
        QFETCH(double, fontSize);
        QFETCH(QString, family);
        Store &store = _env->store();
        if (pos >= 0)
            store.setSubPos(pos);
        // Live and on-demand sizes are separate settings; only the one that winSubs is asked to
        // read gets written.
        if (size >= 0)
            live ? store.setSubLive(size) : store.setSubVod(size);
        store.setSubFont(font);
        const SubtitleStyle s = winSubs(live, store);
        // These values come from floating-point products, so they are compared with a tolerance.
        // That works because none of the expected numbers is zero.
        QVERIFY(qFuzzyCompare(s.marginBottom, bottom));
        QVERIFY(qFuzzyCompare(s.fontSize, fontSize));
        QCOMPARE(s.fontFamily, family);
        QCOMPARE(s.marginLeft, 40.0);
        QCOMPARE(s.marginRight, 40.0);
        QCOMPARE(s.marginTop, 0.0);
        QCOMPARE(s.fontWeight, 600);
        QCOMPARE(s.lineHeight, 1.3);
        // 0x66 is 102 of 255, a black box at 40 percent.
        QCOMPARE(s.background, QColor(0, 0, 0, 0x66));
        QCOMPARE(s.color, QColor(Qt::white));
    }

    void liveMenuFavouritesRow()
    {
        // libmpv needs the C numeric locale, and an application object may have switched to the
        // user's, so this comes before the engine is created.
        std::setlocale(LC_NUMERIC, "C");
        Store &store = _env->store();
        const QString account = QStringLiteral("http://panel|demo");
        MpvEngine engine;
        int changed = 0;
        tracks::LiveMenu menu;
        menu.channelId = 1015;
        menu.profileKey = account;
        menu.favouritesChanged = [&changed] { ++changed; };
        // The engine has nothing loaded and so no tracks, which leaves the favourites row followed
        // by the picture section.
        QList<WinMenuItem> items = tracks::liveMenuItems(engine, store, menu);
        QCOMPARE(labels(items).first(), QStringLiteral("  Add to favourites"));
        QCOMPARE(items.first().icon, tracks::favIcon);
        items.first().action();
        QCOMPARE(store.favorites(account), QList<qint64>{1015});
        QCOMPARE(changed, 1);
        // The label was fixed when the list was built, so the menu is built again to show the new
        // state. The action toggles by that state: the first run adds 1015, the next removes it.
        items = tracks::liveMenuItems(engine, store, menu);
        QCOMPARE(items.first().label, QStringLiteral("Remove from favourites"));
        items.first().action();
        QVERIFY(store.favorites(account).isEmpty());

        // Radio: no picture section; without a channel or a profile: no row.
        menu.radio = true;
        QCOMPARE(labels(tracks::liveMenuItems(engine, store, menu)), QStringList{"  Add to favourites"});
        menu.radio = false;
        // The row needs both a profile key and a channel id. Each is taken away in turn, and the
        // menu then starts with the Picture header.
        menu.profileKey.clear();
        QCOMPARE(labels(tracks::liveMenuItems(engine, store, menu)).first(), QStringLiteral("# Picture"));
        menu.profileKey = account;
        menu.channelId.reset();
        QCOMPARE(labels(tracks::liveMenuItems(engine, store, menu)).first(), QStringLiteral("# Picture"));
        engine.dispose();
    }

    void rememberedChoicesOfAChannel()
    {
        Store &store = _env->store();
        const QString account = QStringLiteral("http://panel|demo");
        // Nothing stored gives an empty optional, not a record with two empty choices.
        QCOMPARE(tracks::rememberedFor(store, account, 7), std::nullopt);
        // Kind "a" is audio and "s" subtitles. The two writes for channel 7 add up to one record,
        // and the write for channel 8 must not touch it.
        store.setChTrack(account, 7, QStringLiteral("a"), QStringLiteral("l:ger"));
        store.setChTrack(account, 7, QStringLiteral("s"), QStringLiteral("off"));
        store.setChTrack(account, 8, QStringLiteral("a"), QStringLiteral("i:1"));
        const auto r = tracks::rememberedFor(store, account, 7);
        QVERIFY(r);
        QCOMPARE(r->a, QStringLiteral("l:ger"));
        QCOMPARE(r->s, QStringLiteral("off"));
        QCOMPARE(tracks::rememberedFor(store, account, 8)->a, QStringLiteral("i:1"));
        // Without an account nothing is found, although channel 7 has a record under the other
        // key.
        QCOMPARE(tracks::rememberedFor(store, QString(), 7), std::nullopt);
    }
};

QTEST_MAIN(TestTracks)
#include "tst_tracks.moc"
