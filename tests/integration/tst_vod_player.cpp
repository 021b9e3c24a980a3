// The movie player and the track memory with the real libmpv against the
// demo provider: a track chosen in the live menu comes back when the channel
// is reopened, the default subtitle language on the subtitle movie, seeking
// (held keys, the end-of-movie clamp), the Escape sequence, the menu keys,
// retries and the failure box, the end of a movie, and where a movie was
// left offered again and honoured. Timers run on the virtual clock; the
// streams in real time.

#include "demopanel.h"
#include "testenv.h"
#include "wait.h"

#include "core/clock.h"
#include "core/diag.h"
#include "core/services.h"
#include "core/store.h"
#include "features/tracks/tracks.h"
#include "features/tracks/win_menu.h"
#include "features/vod/resume.h"
#include "features/vod/vod_player.h"
#include "playback/engine.h"
#include "ui/navigator.h"

#include <QGuiApplication>
#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>

#include <clocale>
#include <memory>

namespace {

QStringList labelsOf(const QList<WinMenuItem> &items)
{
    QStringList out;
    for (const WinMenuItem &i : items)
        out << i.label;
    return out;
}

} // namespace

class TestVodPlayer : public QObject
{
    Q_OBJECT

    DemoPanel _panel;
    QJsonObject _special;
    std::unique_ptr<qztest::TestServices> _env;
    const QString _account = QStringLiteral("http://demo-panel|demo");

    qint64 special(const char *key) const { return _special[QLatin1String(key)].toInteger(); }
    QString live(const char *key) const
    {
        return _panel.base() + QStringLiteral("/live/demo/demo/") + QString::number(special(key)) + QStringLiteral(".ts");
    }
    QString movie(const char *key, const QString &ext) const
    {
        return _panel.base() + QStringLiteral("/movie/demo/demo/") + QString::number(special(key)) + ext;
    }
    std::unique_ptr<MpvEngine> engine() const
    {
        auto e = std::make_unique<MpvEngine>(QStringLiteral("auto"));
        e->setProp(QStringLiteral("ao"), QStringLiteral("null"));
        return e;
    }
    // A player on an address, not started.
    std::unique_ptr<VodState> player(const QString &url, const QString &title = QStringLiteral("Demo Movie"))
    {
        auto st = std::make_unique<VodState>(_env->services());
        PlayRequest r;
        r.url = url;
        r.title = title;
        r.profileKey = _account;
        st->setRequest(QVariant::fromValue(r));
        st->engine()->setProp(QStringLiteral("ao"), QStringLiteral("null"));
        return st;
    }
    // Started, and playing with its duration known.
    bool plays(VodState &st)
    {
        st.start();
        return qztest::waitFor([&] { return !st.loading() && st.playing() && st.engine()->duration() > 0; }, 20000);
    }
    static void key(VodState &st, int k, bool repeat = false) { st.key(k, 0, repeat); }
    // Lets the seeks of a moment ago settle (virtual time).
    static void settle() { Clock::get().advance(VodState::seekSettleMs); }

private slots:
    void initTestCase()
    {
        std::setlocale(LC_NUMERIC, "C");
        QVERIFY(_panel.start());
        _special = _panel.info()[QLatin1String("special")].toObject();
        QVERIFY(!_special.isEmpty());
    }
    void init()
    {
        _env = std::make_unique<qztest::TestServices>(qztest::TestServices::VirtualClock);
        _panel.call("POST", QStringLiteral("/_demo/reset"));
        Diag::reset();
    }
    void cleanup()
    {
        // What the engine said, for a failed test.
        if (QTest::currentTestFailed()) {
            for (const QString &line : Diag::lines())
                qInfo("%s", qPrintable(line));
        }
        _env.reset();
    }

    void trackChosenInTheMenuComesBackOnTheChannel()
    {
        Store &store = _env->store();
        const qint64 channel = special("multi_audio");
        auto first = engine();
        first->open(live("multi_audio"), true);
        QTRY_COMPARE_WITH_TIMEOUT(first->audioTracks().size(), 3, 20000);
        tracks::LiveMenu menu;
        menu.channelId = channel;
        menu.profileKey = _account;
        const QList<WinMenuItem> items = tracks::liveMenuItems(*first, store, menu);
        const QStringList labels = labelsOf(items);
        QVERIFY2(labels.contains(QStringLiteral("2: deu · mp2")), qPrintable(labels.join(QLatin1Char('|'))));
        WinMenuState m(items, [] {});
        while (m.items().at(m.sel()).label != QStringLiteral("2: deu · mp2"))
            QVERIFY2(m.move(+1), qPrintable(QString::number(m.sel()) + QLatin1Char(' ') + labels.join(QLatin1Char('|'))));
        m.key(Qt::Key_Return, false);
        QVERIFY(m.closed());
        QCOMPARE(first->audioTrack().language, QStringLiteral("deu"));
        QCOMPARE(tracks::rememberedFor(store, _account, channel)->a, QStringLiteral("l:deu"));
        first->dispose();

        // Reopened later: the remembered track is chosen once its list arrives.
        auto again = engine();
        bool applied = false;
        QObject::connect(again.get(), &MpvEngine::tracksStream, again.get(), [&] {
            if (!applied && !again->audioTracks().isEmpty()) {
                applied = true;
                tracks::applyChannelTracks(*again, store, _account, channel);
            }
        });
        again->open(live("multi_audio"), true);
        QTRY_COMPARE_WITH_TIMEOUT(again->audioTrack().language, QStringLiteral("deu"), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(again->prop(QStringLiteral("current-tracks/audio/lang")), QStringLiteral("deu"), 10000);
        QCOMPARE(again->prop(QStringLiteral("aid")), again->audioTrack().id);
        again->dispose();
    }

    void subtitleMovieShowsTheDefaultLanguage_data()
    {
        QTest::addColumn<QString>("slang");
        QTest::addColumn<QString>("shown"); // language of the subtitle chosen; "" none by us
        QTest::newRow("German") << "de" << "deu";
        QTest::newRow("French") << "fr" << "fra";
        QTest::newRow("a language the movie lacks") << "ru" << "";
    }
    void subtitleMovieShowsTheDefaultLanguage()
    {
        QFETCH(QString, slang);
        QFETCH(QString, shown);
        _env->store().setSubLang(slang);
        auto st = player(movie("movie_subtitles", QStringLiteral(".mkv")));
        st->start();
        QTRY_COMPARE_WITH_TIMEOUT(st->engine()->subTracks().size(), 3, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!st->loading(), 20000);
        if (shown.isEmpty()) {
            // Left to libmpv, which shows the first full track (subs-fallback).
            QCOMPARE(st->engine()->subTrack().id, QStringLiteral("auto"));
            QTRY_COMPARE_WITH_TIMEOUT(st->engine()->prop(QStringLiteral("current-tracks/sub/lang")),
                                      QStringLiteral("eng"), 10000);
        } else {
            QCOMPARE(st->engine()->subTrack().language, shown);
            QTRY_COMPARE_WITH_TIMEOUT(st->engine()->prop(QStringLiteral("current-tracks/sub/lang")), shown, 10000);
        }
        // The menu shows the three tracks and the choice.
        st->openMenu();
        QVERIFY(st->menu());
        QStringList rows, chosen;
        for (const WinMenuItem &i : st->menu()->items()) {
            rows << i.label;
            if (i.selected)
                chosen << i.label;
        }
        const int off = int(rows.indexOf(QStringLiteral("Off")));
        QVERIFY2(off > 0, qPrintable(rows.join('|')));
        QCOMPARE(rows.mid(off, 4), (QStringList{"Off", "eng", "deu", "fra"}));
        // The track on the screen is the one marked, never Off while one shows.
        QVERIFY2(chosen.contains(shown.isEmpty() ? QStringLiteral("eng") : shown), qPrintable(chosen.join('|')));
        QVERIFY2(!chosen.contains(QStringLiteral("Off")), qPrintable(chosen.join('|')));
    }

    void heldRightSeeksFasterAndFaster()
    {
        // Not playing anything: every seek builds on the one before it.
        auto st = player(_panel.base() + QStringLiteral("/movie/demo/demo/none.mp4"));
        QList<qint64> targets;
        key(*st, Qt::Key_Right);
        targets << st->lastSeek();
        for (int r = 1; r <= 18; ++r) {
            key(*st, Qt::Key_Right, true);
            if (st->lastSeek() != targets.last())
                targets << st->lastSeek();
        }
        QCOMPARE(targets, (QList<qint64>{10000, 20000, 50000, 80000, 110000, 170000, 230000}));
        // Released: the next press steps 10 s again; Left goes back.
        st->keyReleased();
        key(*st, Qt::Key_Left);
        QCOMPARE(st->lastSeek(), 220000);
        key(*st, Qt::Key_Left, true);
        key(*st, Qt::Key_Left, true);
        QCOMPARE(st->lastSeek(), 220000);
    }

    void seekingStopsBeforeTheEnd()
    {
        auto st = player(movie("movie", QStringLiteral(".mp4")));
        QVERIFY(plays(*st));
        const qint64 dur = st->engine()->duration();
        QVERIFY(dur > 50000);
        key(*st, Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(!st->playing(), 10000);
        // The progress bar: where it is clicked, in whole milliseconds.
        st->progressClick(333, 1000);
        QCOMPARE(st->lastSeek(), qint64(std::llround(dur * 0.333)));
        QTRY_VERIFY_WITH_TIMEOUT(std::abs(st->engine()->pos() - st->lastSeek()) < 500, 10000);
        // Inside the last second: forward lands one second before the end.
        settle();
        st->engine()->seekTo(dur - 500);
        QTRY_VERIFY_WITH_TIMEOUT(st->engine()->pos() >= dur - 700, 10000);
        key(*st, Qt::Key_Right);
        QCOMPARE(st->lastSeek(), dur - 1000);
        QTRY_VERIFY_WITH_TIMEOUT(std::abs(st->engine()->pos() - (dur - 1000)) < 300, 10000);
        // Back from 0:05 by 10 s: 0:00.
        settle();
        st->engine()->seekTo(5000);
        QTRY_VERIFY_WITH_TIMEOUT(std::abs(st->engine()->pos() - 5000) < 300, 10000);
        key(*st, Qt::Key_Left);
        QCOMPARE(st->lastSeek(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(st->engine()->pos() < 300, 10000);
        // The wheel: towards the user back, away forward.
        settle();
        st->wheel(-120);
        QCOMPARE(st->lastSeek(), 10000);
        st->wheel(120);
        QCOMPARE(st->lastSeek(), 0);
    }

    void escapeSequence()
    {
        auto st = player(movie("movie", QStringLiteral(".mp4")));
        QSignalSpy closing(st.get(), &VodState::closing);
        QVERIFY(plays(*st));
        // A focused button: Escape only drops the focus.
        key(*st, Qt::Key_Down);
        QCOMPARE(st->focusIndex(), int(VodState::PlayPause));
        key(*st, Qt::Key_Escape);
        QCOMPARE(st->focusIndex(), int(VodState::NoButton));
        QVERIFY(st->barVisible());
        // Playing with the bar: it hides; then Escape leaves.
        key(*st, Qt::Key_Escape);
        QVERIFY(!st->barVisible());
        QCOMPARE(closing.size(), 0);
        key(*st, Qt::Key_Escape, true); // a repeat does nothing
        QCOMPARE(closing.size(), 0);
        key(*st, Qt::Key_Escape);
        QCOMPARE(closing.size(), 1);
    }

    void escapeWhilePausedLeavesAtOnce()
    {
        auto st = player(movie("movie", QStringLiteral(".mp4")));
        QSignalSpy closing(st.get(), &VodState::closing);
        QVERIFY(plays(*st));
        key(*st, Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(!st->playing(), 10000);
        QVERIFY(st->barVisible());
        // Paused, the bar stays when its time is up.
        Clock::get().advance(VodState::hideMs);
        QVERIFY(st->barVisible());
        QVERIFY(!st->showPause());
        key(*st, Qt::Key_Escape);
        QCOMPARE(closing.size(), 1);
    }

    void barHidesWhilePlaying()
    {
        auto st = player(movie("movie", QStringLiteral(".mp4")));
        QVERIFY(plays(*st));
        key(*st, Qt::Key_Up);
        Clock::get().advance(VodState::hideMs - 1);
        QVERIFY(st->barVisible());
        Clock::get().advance(1);
        QVERIFY(!st->barVisible());
        // A focused button keeps it 8 s.
        key(*st, Qt::Key_Down);
        Clock::get().advance(VodState::hideMs);
        QVERIFY(st->barVisible());
        Clock::get().advance(VodState::hideFocusedMs - VodState::hideMs);
        QVERIFY(!st->barVisible());
        QCOMPARE(st->focusIndex(), int(VodState::NoButton));
        // Enter with the bar hidden shows it; with the bar shown it pauses.
        key(*st, Qt::Key_Return);
        QVERIFY(st->barVisible());
        QVERIFY(st->playing());
        key(*st, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(!st->playing(), 10000);
        QVERIFY(st->showPause() == false); // the bar is up
    }

    void menuFromTheSettingsButton()
    {
        auto st = player(movie("movie_subtitles", QStringLiteral(".mkv")));
        QVERIFY(plays(*st));
        key(*st, Qt::Key_Down);
        key(*st, Qt::Key_Right);
        key(*st, Qt::Key_Right);
        key(*st, Qt::Key_Right);
        key(*st, Qt::Key_Right); // stops at the last
        QCOMPARE(st->focusIndex(), int(VodState::Settings));
        key(*st, Qt::Key_Return);
        QVERIFY(st->menuOpen());
        QVERIFY(!st->barVisible());
        QCOMPARE(st->focusIndex(), int(VodState::NoButton));
        QVERIFY(labelsOf(st->menu()->items()).contains(QStringLiteral("Fill screen")));
        // A key that reaches the player closes the menu; back keys keep their meaning.
        QSignalSpy focusBack(st.get(), &VodState::focusBack);
        key(*st, Qt::Key_Right);
        QVERIFY(!st->menuOpen());
        QCOMPARE(focusBack.size(), 1);
        // M opens it on a press only; picking "Fill screen" sets the fit and closes it.
        key(*st, Qt::Key_M, true);
        QVERIFY(!st->menuOpen());
        key(*st, Qt::Key_M);
        WinMenuState *menu = st->menu();
        QVERIFY(menu);
        while (menu->items().at(menu->sel()).label != QLatin1String("Fill screen"))
            QVERIFY(menu->move(+1));
        menu->key(Qt::Key_Return, false);
        QVERIFY(!st->menuOpen());
        QCOMPARE(st->fit(), int(FitMode::Zoom));
        // A right click opens it too, a click on the picture closes it.
        st->rightClickVideo();
        QVERIFY(st->menuOpen());
        st->clickVideo();
        QVERIFY(!st->menuOpen());
    }

    void threeFailuresShowTheBox()
    {
        // Listed as Matroska, the file is MP4: the listed address answers 200 without a byte.
        auto st = player(movie("movie_wrong_container", QStringLiteral(".mkv")));
        QSignalSpy fatal(st->engine(), &PlayEngine::fatal);
        st->start();
        for (int failure = 1; failure <= 3; ++failure) {
            QTRY_COMPARE_WITH_TIMEOUT(st->failures(), failure, 20000);
            QCOMPARE(st->failed(), failure == 3);
            Clock::get().advance(VodState::retryMs); // the retry, when one is due
        }
        QVERIFY(st->failed());
        QVERIFY(!st->loading());
        const int seen = fatal.size();
        Clock::get().advance(VodState::retryMs * 3);
        QTest::qWait(500);
        QCOMPARE(fatal.size(), seen); // no further retry
        // Later events leave the box.
        emit st->engine()->ready();
        QVERIFY(st->failed());
    }

    void readyStartsTheCountAgain()
    {
        // A stream that never answers: only these events count.
        _panel.call("POST", QStringLiteral("/_demo/fault?kind=movie&hang=1"));
        auto st = player(movie("movie", QStringLiteral(".mp4")));
        st->start();
        MpvEngine *e = st->engine();
        emit e->fatal(QStringLiteral("Failed to open x"));
        emit e->fatal(QStringLiteral("Failed to open x"));
        QCOMPARE(st->failures(), 2);
        emit e->ready();
        emit e->fatal(QStringLiteral("Failed to open x"));
        QCOMPARE(st->failures(), 1);
        QVERIFY(!st->failed());
    }

    void completedClosesAndForgets()
    {
        const QString url = movie("movie", QStringLiteral(".mp4"));
        resume::remember(_env->store(), _account, resume::itemId(url), 30000, 60000);
        auto st = player(url);
        QSignalSpy closing(st.get(), &VodState::closing);
        QSignalSpy asked(&_env->navigator(), &Navigator::asked);
        st->start();
        QTRY_COMPARE(asked.size(), 1);
        _env->navigator().answer(asked.first().first().toInt(), 1); // from the beginning
        QTRY_VERIFY_WITH_TIMEOUT(st->playing() && st->engine()->duration() > 0, 20000);
        st->engine()->seekTo(st->engine()->duration() - 1500);
        QTRY_COMPARE_WITH_TIMEOUT(closing.size(), 1, 20000);
        QCOMPARE(resume::position(_env->store(), _account, resume::itemId(url)), std::nullopt);
    }

    void resumeOfferedAndHonoured()
    {
        const QString url = movie("movie", QStringLiteral(".mp4"));
        {
            // Left at about half (the position kept may be a millisecond short of the seek).
            auto st = player(url);
            QVERIFY(plays(*st));
            st->engine()->seekTo(30000);
            QTRY_VERIFY_WITH_TIMEOUT(st->engine()->pos() >= 30000, 10000);
            key(*st, Qt::Key_Space);
            QTRY_VERIFY_WITH_TIMEOUT(!st->playing(), 10000);
            key(*st, Qt::Key_Escape);
        }
        const std::optional<qint64> kept = resume::position(_env->store(), _account, resume::itemId(url));
        QVERIFY(kept);
        QVERIFY2(*kept >= 29900 && *kept < 32000, qPrintable(QString::number(*kept)));

        // Asked once; "Resume" starts there.
        QSignalSpy asked(&_env->navigator(), &Navigator::asked);
        auto st = player(url);
        st->start();
        QTRY_COMPARE(asked.size(), 1);
        const QVariantMap props = asked.first().at(1).toMap();
        QCOMPARE(props.value(QStringLiteral("title")).toString(), QStringLiteral("Demo Movie"));
        QCOMPARE(props.value(QStringLiteral("options")).toStringList(), (QStringList{"Resume", "From the beginning"}));
        // The place kept may be a millisecond short of the seek: 0:29 then.
        QCOMPARE(props.value(QStringLiteral("body")).toString(),
                 *kept >= 30000 ? QStringLiteral("Stopped at 0:30") : QStringLiteral("Stopped at 0:29"));
        QVERIFY(st->loading());
        QCOMPARE(st->engine()->prop(QStringLiteral("path")), QString()); // nothing opened before the answer
        _env->navigator().answer(asked.first().first().toInt(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!st->loading(), 20000);
        QVERIFY2(st->engine()->pos() >= *kept - 1000, qPrintable(QString::number(st->engine()->pos())));
        QCOMPARE(asked.size(), 1);

        // Back on the question leaves the player; nothing is forgotten.
        auto third = player(url);
        QSignalSpy closing(third.get(), &VodState::closing);
        third->start();
        QTRY_COMPARE(asked.size(), 2);
        _env->navigator().answer(asked.at(1).first().toInt(), -1);
        QTRY_COMPARE(closing.size(), 1);
        QVERIFY(resume::position(_env->store(), _account, resume::itemId(url)));
    }
};

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    TestVodPlayer t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_vod_player.moc"
