// Catch-up, timeshift, previews and radio of the live player's controller on
// the virtual clock, with the real libmpv and the demo provider: the shift
// keys and their commit, pause and resume, archive programmes and the ask
// box, stream ends and failures while shifted, the info bar off the live
// edge, the thumbnail service, radio titles, covers and audio details.

#include "demopanel.h"
#include "testenv.h"
#include "tvtest.h"
#include "wait.h"

#include "core/clock.h"
#include "core/config.h"
#include "core/diag.h"
#include "core/qzhttp.h"
#include "features/player/tv_state.h"
#include "playback/engine.h"
#include "provider/xtream_client.h"

#include <QDateTime>
#include <QTimeZone>
#include <QtTest>

using qztest::channel;
using qztest::logCount;

namespace {
constexpr qint64 kMin = 60 * 1000;
qint64 floorMinute(qint64 t)
{
    return t - t % kMin;
}
QString hhmm(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms).toLocalTime().toString(QStringLiteral("HH:mm"));
}
} // namespace

class TestTvCatchup : public QObject
{
    Q_OBJECT

    DemoPanel _panel;
    qztest::DemoCatalogue _demo;
    std::unique_ptr<qztest::TvRig> _rig;

    static qint64 now() { return Clock::get().nowMs(); }
    int actionCount(const char *action, const QString &containing) const
    {
        int n = 0;
        for (const QJsonValue &v : _panel.requests(3000)) {
            const QJsonObject r = v.toObject();
            n += r.value(QLatin1String("action")).toString() == QLatin1String(action)
                 && QUrl::fromPercentEncoding(r.value(QLatin1String("target")).toString().toUtf8())
                        .replace(QLatin1Char('+'), QLatin1Char(' '))
                        .contains(containing);
        }
        return n;
    }
    // Left pressed n times, each a fresh press.
    static void left(TvState &tv, int n)
    {
        for (int k = 0; k < n; ++k)
            tv.key(Qt::Key_Left, 0, false);
    }
    static void commit() { Clock::get().advance(TvState::shiftCommitMs); }
    // The programme of a channel's guide that suits.
    std::optional<EpgItem> programme(TvState &tv, qint64 id, const std::function<bool(const EpgItem &)> &fits)
    {
        const QList<EpgItem> guide = qztest::run(tv._loadEpg(id));
        for (auto it = guide.crbegin(); it != guide.crend(); ++it) {
            if (fits(*it))
                return *it;
        }
        return std::nullopt;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(_panel.start());
        _demo = qztest::loadCatalogue(_panel, QStringLiteral("multi"));
    }

    void init()
    {
        Diag::reset();
        _panel.call("POST", QStringLiteral("/_demo/reset"));
        _rig = std::make_unique<qztest::TvRig>(_panel, _demo, QStringLiteral("multi"));
    }

    void cleanup() { _rig.reset(); }

    void rightWhileLiveOnlyShowsTheBar()
    {
        auto tv = _rig->openOn("news");
        tv->key(Qt::Key_Escape, 0, false);
        QVERIFY(!tv->infoOn());
        QVERIFY(tv->key(Qt::Key_Right, 0, false));
        QVERIFY(tv->infoOn());
        QCOMPARE(tv->shiftTarget(), 0);
        QVERIFY(!tv->shiftPending());
    }

    void holdingLeft()
    {
        auto tv = _rig->openOn("news");
        const qint64 t0 = now();
        tv->key(Qt::Key_Left, 0, false);
        qint64 expected = t0 - kMin;
        QCOMPARE(tv->shiftTarget(), expected);
        for (int r = 1; r <= 60; ++r) {
            Clock::get().advance(40);
            tv->key(Qt::Key_Left, 0, true);
            // Every fourth repeat moves: a minute, five from the 48th on.
            if (r % 4 == 0)
                expected -= (r < 48 ? 1 : 5) * kMin;
            QCOMPARE(tv->shiftTarget(), expected);
        }
        QCOMPARE(expected, t0 - (1 + 11 + 4 * 5) * kMin);
        // The bar stays while a target is pending, and nothing is opened yet.
        Clock::get().advance(TvState::shiftCommitMs - 1);
        QVERIFY(tv->infoOn());
        QCOMPARE(tv->shiftStart(), 0);
        QCOMPARE(logCount(QStringLiteral("win shift to")), 0);
        Clock::get().advance(1);
        QCOMPARE(tv->shiftTarget(), 0);
        QCOMPARE(tv->shiftStart(), floorMinute(expected));
        QCOMPARE(tv->pendingSeek(), expected - floorMinute(expected));
        QCOMPARE(logCount(QStringLiteral("win shift to")), 1);
        // The stream runs from that minute to now, two minutes to spare.
        const qint64 minutes = (now() - floorMinute(expected)) / kMin + 2;
        QCOMPARE(tv->archiveUrl(), TvState::tsUrlOf(_rig->client().timeshiftBase(), _demo.id("news"), floorMinute(expected),
                                                    minutes, 0));
        QVERIFY(tv->loading());
    }

    void aTargetNearNowIsLive()
    {
        auto tv = _rig->openOn("news");
        const int plays = logCount(QStringLiteral("win play "));
        // Back and forth before the commit: stays live.
        tv->key(Qt::Key_Left, 0, false);
        tv->key(Qt::Key_Right, 0, false);
        QVERIFY(tv->barLead().startsWith(QStringLiteral("Live   ")));
        commit();
        QCOMPARE(tv->shiftStart(), 0);
        QCOMPARE(logCount(QStringLiteral("win play ")), plays);
        // Shifted, then forward to within a minute of now: back to live.
        left(*tv, 3);
        commit();
        QVERIFY(tv->shiftStart() > 0);
        tv->key(Qt::Key_Right, 0, false);
        tv->key(Qt::Key_Right, 0, false);
        tv->key(Qt::Key_Right, 0, false);
        tv->key(Qt::Key_Right, 0, false);
        QCOMPARE(tv->shiftTarget(), now()); // never past now
        QVERIFY(tv->barLead().startsWith(QStringLiteral("Live   ")));
        commit();
        QCOMPARE(tv->shiftStart(), 0);
        QCOMPARE(logCount(QStringLiteral("win play ")), plays + 1);
    }

    void aNewShiftedStreamCountsFromItsOwnStart()
    {
        auto tv = _rig->openOn("news");
        left(*tv, 10);
        commit();
        QTRY_VERIFY_WITH_TIMEOUT(!tv->loading() && tv->engine()->pos() > 3000, 20000);
        // Watched: the stream's start and how far it has played.
        tv->key(Qt::Key_Left, 0, false);
        QVERIFY(tv->shiftTarget() >= tv->shiftStart() + 3000 - kMin);
        commit();
        // The engine still tells the old stream's position; the new one
        // begins where it will be seeked to.
        const qint64 start = tv->shiftStart(), seek = tv->pendingSeek();
        QVERIFY(tv->engine()->pos() > 3000);
        tv->key(Qt::Key_Left, 0, false);
        // From the seek point, or a moment past it when the new stream has
        // already told its own position; never from the old stream's.
        const qint64 past = tv->shiftTarget() - (start + seek - kMin);
        QVERIFY2(past >= 0 && past < 1500, qPrintable(QString::number(past)));
    }

    void theWindowBoundsTheTarget()
    {
        // Demo Kids keeps one day.
        auto tv = _rig->openOn("kids");
        tv->key(Qt::Key_Left, 0, false);
        for (int r = 1; r <= 4 * 300; ++r)
            tv->key(Qt::Key_Left, 0, true);
        QCOMPARE(tv->shiftTarget(), now() - 24 * 60 * kMin + 2 * kMin);
    }

    void pauseAndResume_data()
    {
        QTest::addColumn<int>("pausedMs");
        QTest::addColumn<bool>("shifts");
        QTest::newRow("20 s: from the pause point") << 20000 << true;
        QTest::newRow("10 s: the engine resumes") << 10000 << false;
    }
    void pauseAndResume()
    {
        QFETCH(int, pausedMs);
        QFETCH(bool, shifts);
        auto tv = _rig->openOn("news");
        QTRY_VERIFY_WITH_TIMEOUT(!tv->loading() && tv->playing(), 20000);
        const qint64 mark = now();
        tv->key(Qt::Key_Space, 0, false);
        QCOMPARE(tv->pauseMark(), mark);
        QTRY_VERIFY(!tv->playing());
        Clock::get().advance(pausedMs);
        // The bar tells how far behind the pause is.
        QVERIFY(tv->barLead().startsWith(QStringLiteral("\u27F2 \u2212") + QStringLiteral("1 min  \u00B7  ") + hhmm(mark)));
        tv->key(Qt::Key_Space, 0, false);
        QCOMPARE(tv->pauseMark(), 0);
        if (shifts) {
            QCOMPARE(tv->shiftStart(), floorMinute(mark));
            QCOMPARE(tv->pendingSeek(), mark - floorMinute(mark));
            QCOMPARE(logCount(QStringLiteral("win shift to")), 1);
            QVERIFY(tv->recText().startsWith(QStringLiteral("\u25CF Record  \u00B7  \u22120:00")));
        } else {
            QCOMPARE(tv->shiftStart(), 0);
            QTRY_VERIFY(tv->playing());
            QCOMPARE(logCount(QStringLiteral("win shift to")), 0);
        }
    }

    void streamEnds()
    {
        const qint64 id = _demo.id("kids");
        auto tv = _rig->openOn("kids");
        const std::optional<EpgItem> ended = programme(*tv, id, [](const EpgItem &e) {
            return e.hasArchive && e.stop * 1000 < Clock::get().nowMs();
        });
        QVERIFY(ended);
        QVERIFY(tv->_canArc(tv->channel(), *ended));
        tv->_playArchive(*ended);
        QCOMPARE(tv->archiveItem(), ended);
        QCOMPARE(tv->shiftStart(), floorMinute(ended->start * 1000));
        QCOMPARE(tv->pendingSeek(), 0);
        QCOMPARE(logCount(QStringLiteral("win archive %1 %2").arg(id).arg(ended->title)), 1);
        QVERIFY(tv->barLead().startsWith(QStringLiteral("\u27F2 Catch-up  ")));
        QCOMPARE(tv->barTitle(), ended->title);
        QVERIFY(tv->recText().startsWith(QStringLiteral("\u25CF Record  \u00B7  \u2212")));
        // The end of an archive programme returns to live.
        emit tv->engine()->fatal(QStringLiteral("completed"));
        QVERIFY(!tv->archiveItem());
        QCOMPARE(tv->shiftStart(), 0);
        QCOMPARE(tv->recText(), QString());

        // The end of a shifted stream goes on from where it was watched.
        left(*tv, 5);
        commit();
        const qint64 start = tv->shiftStart();
        QVERIFY(start > 0);
        emit tv->engine()->fatal(QStringLiteral("completed"));
        QVERIFY(tv->shiftStart() >= start);
        QCOMPARE(logCount(QStringLiteral("win shift to")), 2);
    }

    void secondShiftedFailureReturnsToLive()
    {
        auto tv = _rig->openOn("news");
        left(*tv, 3);
        commit();
        QVERIFY(tv->shiftStart() > 0);
        emit tv->engine()->fatal(QStringLiteral("Failed to open"));
        QCOMPARE(tv->failCount(), 1);
        QVERIFY(tv->retryPending());
        Clock::get().advance(TvState::retryMs);
        QVERIFY(tv->shiftStart() > 0);
        emit tv->engine()->fatal(QStringLiteral("Failed to open"));
        QCOMPARE(tv->shiftStart(), 0);
        QCOMPARE(tv->toast(), QStringLiteral("Not available in catch-up"));
        QCOMPARE(logCount(QStringLiteral("win fail 2: Failed to open")), 1);
    }

    void guideChoice_data()
    {
        QTest::addColumn<int>("fromMin"); // start, minutes from now
        QTest::addColumn<int>("toMin");   // end
        QTest::addColumn<bool>("archived");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("not started yet") << 10 << 40 << false << "nothing";
        QTest::newRow("running, started under a minute ago") << 0 << 30 << false << "live";
        QTest::newRow("running a while") << -20 << 10 << false << "ask";
        QTest::newRow("ended, in the archive") << -90 << -30 << true << "archive";
        QTest::newRow("ended, not in the archive") << -90 << -30 << false << "toast";
        QTest::newRow("ended before the window") << -5 * 24 * 60 << -5 * 24 * 60 + 30 << true << "toast";
    }
    void guideChoice()
    {
        QFETCH(int, fromMin);
        QFETCH(int, toMin);
        QFETCH(bool, archived);
        QFETCH(QString, outcome);
        auto tv = _rig->openOn("news");
        // The channel plays: choosing it again does not restart it.
        QTRY_VERIFY_WITH_TIMEOUT(!tv->loading(), 20000);
        tv->key(Qt::Key_Return, 0, false);
        QVERIFY(tv->fanOn());
        Clock::get().advance(TvState::guideMs);
        QTRY_VERIFY(tv->epgChannel().has_value());
        const int plays = logCount(QStringLiteral("win play "));
        EpgItem item;
        item.title = QStringLiteral("Chosen");
        // Half a minute less for the programme just begun.
        item.start = (now() + fromMin * kMin - (fromMin == 0 ? 30000 : 0)) / 1000;
        item.stop = (now() + toMin * kMin) / 1000;
        item.hasArchive = archived;
        tv->_epgGo(item);
        if (outcome == QLatin1String("nothing")) {
            QVERIFY(tv->fanOn());
            QVERIFY(!tv->askOn());
        } else if (outcome == QLatin1String("live")) {
            QVERIFY(!tv->fanOn());
            QVERIFY(!tv->askOn());
            QCOMPARE(tv->shiftStart(), 0);
        } else if (outcome == QLatin1String("ask")) {
            QVERIFY(tv->askOn());
            QCOMPARE(tv->askSel(), 0);
            QCOMPARE(tv->askTitle(), QStringLiteral("Chosen"));
            // Every key is the box's; left and right move between its buttons.
            QVERIFY(tv->key(Qt::Key_Down, 0, false));
            tv->key(Qt::Key_Right, 0, false);
            QCOMPARE(tv->askSel(), 1);
            tv->key(Qt::Key_Return, 0, true);
            QVERIFY(tv->askOn());
            tv->key(Qt::Key_Return, 0, false);
            QVERIFY(!tv->askOn());
            QVERIFY(!tv->fanOn());
            // From the programme's beginning, as a timeshift stream.
            QCOMPARE(tv->shiftStart(), floorMinute(item.start * 1000));
            QVERIFY(!tv->archiveItem());
        } else if (outcome == QLatin1String("archive")) {
            QVERIFY(!tv->fanOn());
            QCOMPARE(tv->archiveItem(), item);
            QCOMPARE(tv->shiftStart(), floorMinute(item.start * 1000));
        } else {
            QVERIFY(tv->fanOn());
            QCOMPARE(tv->toast(), QStringLiteral("Not available in catch-up"));
            QCOMPARE(tv->shiftStart(), 0);
        }
        QCOMPARE(logCount(QStringLiteral("win play ")), plays);
    }

    void archiveShiftKeysStayInTheProgramme()
    {
        const qint64 id = _demo.id("kids");
        auto tv = _rig->openOn("kids");
        const std::optional<EpgItem> ended = programme(*tv, id, [](const EpgItem &e) {
            return e.hasArchive && e.stop * 1000 < Clock::get().nowMs() && e.stop - e.start >= 20 * 60;
        });
        QVERIFY(ended);
        tv->_playArchive(*ended);
        // Left from the first minute stays at the programme's start.
        tv->key(Qt::Key_Left, 0, false);
        QCOMPARE(tv->shiftTarget(), ended->start * 1000);
        for (int k = 0; k < 10; ++k)
            tv->key(Qt::Key_Right, 0, false);
        QCOMPARE(tv->barRow3(), QStringLiteral("\u27F2 ") + hhmm(tv->shiftTarget()));
        commit();
        // Reopened at the target minute, not seeked.
        QVERIFY(tv->archiveItem());
        QCOMPARE(tv->shiftStart(), floorMinute(ended->start * 1000 + 10 * kMin));
        QCOMPARE(tv->pendingSeek(), 0);
    }

    void behindText_data()
    {
        QTest::addColumn<qint64>("ago");
        QTest::addColumn<QString>("text");
        QTest::newRow("seconds count as a minute") << qint64(10000) << "\u22121 min";
        QTest::newRow("25 min") << 25 * kMin + 30000 << "\u221225 min";
        QTest::newRow("an hour and 5 min") << 65 * kMin << "\u22121 h 5 min";
    }
    void behindText()
    {
        QFETCH(qint64, ago);
        QFETCH(QString, text);
        auto tv = _rig->make(_rig->request({channel(900001, 1, QStringLiteral("One"))}, 0));
        QCOMPARE(tv->_behind(now() - ago), text);
    }

    void previewsFromTheStreamHost_data()
    {
        QTest::addColumn<QString>("redirect");
        QTest::newRow("timeshift address") << "1";
        QTest::newRow("stalker portal") << "stalker";
    }
    void previewsFromTheStreamHost()
    {
        QFETCH(QString, redirect);
        _panel.call("POST", QStringLiteral("/_demo/mode?ts_redirect=") + redirect);
        const qint64 id = _demo.id("news");
        auto tv = _rig->openOn("news");
        // A target half past an hour gone by: its index is complete.
        const int minute = QDateTime::fromMSecsSinceEpoch(now(), QTimeZone::utc()).time().minute();
        left(*tv, 60 + (minute + 30) % 60);
        QTRY_VERIFY(tv->thumbSourceKnown(id));
        QCOMPARE(logCount(QStringLiteral("win thumbs %1: on").arg(id)), 1);
        const TvState::ThumbSource src = *tv->thumbSource(id);
        QCOMPARE(src.prefix, _panel.base() + QStringLiteral("/nthumb/%1/").arg(id));
        QVERIFY(src.query.startsWith(QStringLiteral("?user=multi&pass=multi&np=")));
        QTRY_VERIFY(tv->thumbOn());
        const qint64 t = tv->shiftTarget();
        const QDateTime wall = QDateTime::fromMSecsSinceEpoch(t, QTimeZone::utc());
        const int k = (wall.time().minute() * 60 + wall.time().second()) / 12;
        QCOMPARE(tv->thumbFrame(), k % 50);
        // Odd positions of the list have the large sheets.
        QCOMPARE(tv->thumbSheet(), src.prefix + wall.toString(QStringLiteral("yyyyMMdd-HH")) + QStringLiteral("-%1h.jpg").arg(k / 50)
                                       + src.query);
        const QzHttp::Result sheet = qztest::run(QzHttp::get(QUrl(tv->thumbSheet())));
        QCOMPARE(sheet.status, 200);
        QVERIFY(QImage::fromData(sheet.body).width() == 3200);
        // The commit clears the preview.
        commit();
        QVERIFY(!tv->thumbOn());
        QCOMPARE(tv->thumbSheet(), QString());
    }

    // An hour's index is asked once while the preview moves inside that
    // hour; the hour still going on is asked again once it is a minute old.
    void hourIndexesAreAskedOnce()
    {
        const qint64 id = _demo.id("news");
        const QString indexes = QStringLiteral("/nthumb/%1/").arg(id);
        const auto asked = [&](const QString &hour) {
            int n = 0;
            for (const QJsonValue &v : _panel.requests(3000)) {
                const QString path = v.toObject().value(QLatin1String("path")).toString();
                n += path.startsWith(indexes) && path.endsWith(hour + QStringLiteral(".json"));
            }
            return n;
        };
        const auto hourOf = [](qint64 t) {
            return QDateTime::fromMSecsSinceEpoch(t, QTimeZone::utc()).toString(QStringLiteral("yyyyMMdd-HH"));
        };
        auto tv = _rig->openOn("news");
        // Half past an hour gone by, then a few minutes further back in it.
        const int minute = QDateTime::fromMSecsSinceEpoch(now(), QTimeZone::utc()).time().minute();
        left(*tv, 60 + (minute + 30) % 60);
        QTRY_VERIFY(tv->thumbOn());
        const QString past = hourOf(tv->shiftTarget());
        const int once = asked(past); // finding the previews may have probed it too
        QVERIFY(once >= 1);
        const int frame = tv->thumbFrame();
        left(*tv, 3);
        QTRY_VERIFY(tv->thumbOn() && tv->thumbFrame() != frame);
        QCOMPARE(hourOf(tv->shiftTarget()), past);
        QCOMPARE(asked(past), once);

        // The hour going on: its index grows, so a minute later it is asked
        // again. Near the turn of the hour the target would leave it, and an
        // hour may lack the previews of its first five minutes (the index's
        // "lead").
        if (minute < 8 || minute > 56)
            return;
        tv.reset();
        tv = _rig->openOn("news");
        left(*tv, 2);
        const QString current = hourOf(now());
        QTRY_VERIFY(tv->thumbOn());
        QCOMPARE(hourOf(tv->shiftTarget()), current);
        const int fresh = asked(current);
        left(*tv, 1);
        QTRY_VERIFY(tv->thumbOn());
        QCOMPARE(asked(current), fresh);
        Clock::get().advance(61 * 1000);
        tv->key(Qt::Key_Right, 0, false);
        QTRY_COMPARE(asked(current), fresh + 1);
    }

    void aDirectTimeshiftAnswerHasNoPreviews()
    {
        _panel.call("POST", QStringLiteral("/_demo/mode?ts_redirect=0"));
        const qint64 id = _demo.id("news");
        auto tv = _rig->openOn("news");
        left(*tv, 5);
        QTRY_VERIFY(tv->thumbSourceKnown(id));
        QVERIFY(!tv->thumbSource(id));
        left(*tv, 3);
        commit();
        left(*tv, 3);
        QVERIFY(!tv->thumbOn());
        QCOMPARE(logCount(QStringLiteral("win thumbs %1: none").arg(id)), 1);
        QCOMPARE(logCount(QStringLiteral("win thumbs ")), 1);
    }

    void icyTitleFirst()
    {
        const qint64 id = _demo.id("radio_one");
        auto tv = _rig->openOn("radio_one");
        QTRY_VERIFY_WITH_TIMEOUT(!tv->engine()->prop(QStringLiteral("metadata/by-key/icy-title")).isEmpty(), 20000);
        Clock::get().advance(TvState::radioTickMs);
        QVERIFY(!tv->songTitle().isEmpty());
        QVERIFY(tv->songTitle().contains(QStringLiteral(" - ")));
        QTRY_VERIFY(actionCount("get_radio_cover", QStringLiteral("q=")) >= 1);
        // The stream says what plays: the provider is never asked. (Ticks one
        // at a time, each given the chance to send what it asks.)
        for (int k = 0; k < 6; ++k) {
            Clock::get().advance(TvState::radioTickMs);
            QTest::qWait(50);
        }
        QCOMPARE(actionCount("get_radio_title", QStringLiteral("stream_id=%1").arg(id)), 0);
        // Audio details of the MP3 stream.
        QCOMPARE(tv->audioCodec(), QStringLiteral("MP3"));
        QVERIFY2(tv->audioInfo().endsWith(QStringLiteral("44.1 kHz  \u00B7  stereo")), qPrintable(tv->audioInfo()));
    }

    void withoutStreamTitlesTheProviderIsAsked()
    {
        // A station the provider does not know: no stream, no titles.
        auto tv = _rig->open(_rig->request({channel(900001, 1, QStringLiteral("Silent FM"), false, true)}, 0));
        const QString mine = QStringLiteral("stream_id=900001");
        Clock::get().advance(TvState::radioTickMs);
        QTRY_COMPARE(actionCount("get_radio_title", mine), 1);
        for (int k = 0; k < 3; ++k) {
            Clock::get().advance(TvState::radioTickMs);
            QTest::qWait(50);
        }
        QCOMPARE(actionCount("get_radio_title", mine), 1);
        Clock::get().advance(TvState::radioTickMs);
        QTRY_COMPARE(actionCount("get_radio_title", mine), 2);
        QCOMPARE(tv->songTitle(), QString());
    }

    void coversAskedAtMostThreeTimes()
    {
        auto tv = _rig->open(_rig->request({channel(900001, 1, QStringLiteral("Silent FM"), false, true)}, 0));
        const QString song = QStringLiteral("q=Nobody - Nothing Known");
        tv->_setSong(QStringLiteral("Nobody - Nothing Known"));
        QCOMPARE(tv->songTitle(), QStringLiteral("Nobody - Nothing Known"));
        QTRY_COMPARE(actionCount("get_radio_cover", song), 1);
        // Time runs in half seconds: each answer without a cover asks again
        // 8 s later.
        qint64 asked = now();
        for (int n = 2; n <= 3; ++n) {
            QVERIFY(qztest::waitFor([&] {
                Clock::get().advance(500);
                return actionCount("get_radio_cover", song) == n;
            }));
            QVERIFY2(now() - asked >= TvState::coverRetryMs - 500, qPrintable(QString::number(now() - asked)));
            asked = now();
        }
        for (int k = 0; k < 5; ++k) {
            Clock::get().advance(TvState::coverRetryMs);
            QTest::qWait(50);
        }
        QCOMPARE(actionCount("get_radio_cover", song), 3);
        QCOMPARE(tv->coverUrl(), QString());
    }

    void coverAddresses_data()
    {
        QTest::addColumn<QString>("coverBase");
        QTest::addColumn<QByteArray>("hosts");
        QTest::addColumn<bool>("shown");
        QTest::newRow("plain HTTP: refused") << "" << QByteArray() << false;
        QTest::newRow("plain HTTP on a test host") << "" << QByteArray("127.0.0.1") << true;
        QTest::newRow("HTTPS") << "https" << QByteArray() << true;
    }
    void coverAddresses()
    {
        QFETCH(QString, coverBase);
        QFETCH(QByteArray, hosts);
        QFETCH(bool, shown);
        qztest::EnvVar env("QZ_COVER_HTTP_HOSTS", hosts.isEmpty() ? std::nullopt : std::optional(hosts));
        Config::reload();
        _panel.call("POST", QStringLiteral("/_demo/mode?cover_base=") + coverBase);
        auto tv = _rig->open(_rig->request({channel(900001, 1, QStringLiteral("Silent FM"), false, true)}, 0));
        tv->_setSong(QStringLiteral("Demo Artist - First Light"));
        QTRY_COMPARE(actionCount("get_radio_cover", QStringLiteral("q=Demo Artist - First Light")), 1);
        QString expected = _panel.base() + QStringLiteral("/images/cover/song-0.png");
        if (coverBase == QLatin1String("https"))
            expected.replace(QStringLiteral("http://"), QStringLiteral("https://"));
        if (shown)
            QTRY_COMPARE(tv->coverUrl(), expected);
        else
            QTest::qWait(300);
        QCOMPARE(tv->coverUrl(), shown ? expected : QString());
        // A new channel drops what the old one had.
        tv->key(Qt::Key_Down, 0, false);
        QCOMPARE(tv->coverUrl(), QString());
        QCOMPARE(tv->songTitle(), QString());
    }
};

QTEST_MAIN(TestTvCatchup)
#include "tst_tv_catchup.moc"
