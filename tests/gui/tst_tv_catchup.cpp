// Catch-up, timeshift, previews and radio of the live player in a real
// window, by keys, against the demo provider with the real libmpv: an ended
// programme from the guide plays its archive; "From the beginning" of the
// running programme plays up to the live edge and goes on live; the preview
// box shows the sprite cell of the shift target; the radio view shows the
// stream's changing song titles and a cover. Screenshots go to
// build/shots/tv-*.png.

#include "appwindow.h"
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
#include <QQuickItem>
#include <QQuickView>
#include <QTimeZone>
#include <QtTest>

class TestTvCatchupGui : public QObject
{
    Q_OBJECT

    DemoPanel _panel;
    qztest::DemoCatalogue _demo;
    std::unique_ptr<qztest::TvRig> _rig;
    std::unique_ptr<qztest::AppWindow> _w;
    std::unique_ptr<qztest::EnvVar> _coverHosts;

    QQuickView &view() { return _w->view(); }
    QQuickItem *find(const QString &name) const { return _w->find(name); }
    bool shows(const QString &name) const
    {
        QQuickItem *it = find(name);
        return it && it->isVisible() && it->opacity() > 0;
    }
    QString text(const QString &name) const
    {
        QQuickItem *it = find(name);
        return it ? it->property("text").toString() : QString();
    }
    TvState *tv() const { return qztest::TvRig::playerIn(*_w); }
    void press(int key, int times = 1)
    {
        for (int k = 0; k < times; ++k)
            QTest::keyClick(&view(), Qt::Key(key));
    }
    void play(const char *special) { QVERIFY(_rig->showPlayer(*_w, _rig->requestOn(special))); }
    // The fan open on the guide of the channel playing.
    void openGuide()
    {
        press(Qt::Key_Return);
        QVERIFY(tv()->fanOn());
        Clock::get().advance(TvState::guideMs);
        QTRY_VERIFY(!tv()->epgList().isEmpty());
        press(Qt::Key_Right);
        QCOMPARE(tv()->fanCol(), 3);
    }
    static qint64 now() { return Clock::get().nowMs(); }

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
        _coverHosts = std::make_unique<qztest::EnvVar>("QZ_COVER_HTTP_HOSTS", QByteArray("127.0.0.1"));
        _rig = std::make_unique<qztest::TvRig>(_panel, _demo, QStringLiteral("multi"));
        QVERIFY(!qztest::run(_rig->client().liveAll()).isEmpty());
        _w = std::make_unique<qztest::AppWindow>(_rig->services());
        QVERIFY(_w->show());
        Clock::get().advance(1500);
        QTRY_VERIFY(find(QStringLiteral("qzLoginScreen")));
    }

    void cleanup()
    {
        if (QTest::currentTestFailed() && _w)
            _w->shot(QStringLiteral("tv-failed-") + QString::fromLatin1(QTest::currentTestFunction()));
        _w.reset();
        _rig.reset();
        _coverHosts.reset();
    }

    void archiveOfAnEndedProgramme()
    {
        play("kids");
        QTRY_VERIFY_WITH_TIMEOUT(!tv()->loading(), 20000);
        openGuide();
        // Up to the programme before the running one.
        const QList<EpgItem> guide = tv()->epgList();
        int running = -1;
        for (int k = 0; k < guide.size(); ++k) {
            if (guide.at(k).start * 1000 <= now() && now() < guide.at(k).stop * 1000)
                running = k;
        }
        QVERIFY(running > 0);
        while (tv()->epgSel() > running - 1)
            press(Qt::Key_Up);
        while (tv()->epgSel() < running - 1)
            press(Qt::Key_Down);
        const EpgItem chosen = guide.at(running - 1);
        QVERIFY(chosen.hasArchive);
        press(Qt::Key_Return);
        QVERIFY(!tv()->fanOn());
        QCOMPARE(tv()->archiveItem(), chosen);
        QVERIFY(tv()->archiveUrl().contains(QStringLiteral("/timeshift/multi/multi/")));
        QTRY_VERIFY_WITH_TIMEOUT(!tv()->loading() && tv()->engine()->playing(), 20000);
        QTRY_VERIFY(tv()->engine()->duration() > 0);
        QVERIFY(shows(QStringLiteral("tvInfoBar")));
        QVERIFY(text(QStringLiteral("tvInfoLead")).startsWith(QStringLiteral("\u27F2 Catch-up  ")));
        QCOMPARE(text(QStringLiteral("tvInfoNow")), chosen.title);
        QVERIFY(shows(QStringLiteral("tvRec")));
        QVERIFY(text(QStringLiteral("tvRecText")).startsWith(QStringLiteral("Record  \u00B7  \u2212")));
        _w->shot(QStringLiteral("tv-archive"));
        // Back returns to live.
        press(Qt::Key_Escape);
        press(Qt::Key_Escape);
        QVERIFY(!tv()->archiveItem());
        QVERIFY(!shows(QStringLiteral("tvRec")));
    }

    void fromTheBeginningUpToTheLiveEdge()
    {
        play("kids");
        QTRY_VERIFY_WITH_TIMEOUT(!tv()->loading(), 20000);
        QTRY_VERIFY(tv()->hasNow());
        // The running programme must have run a while to be asked about.
        const EpgItem running = *tv()->_nowOf(_demo.id("kids"));
        if (now() - running.start * 1000 < 90000)
            Clock::get().advance(90000);
        openGuide();
        QTRY_VERIFY(tv()->epgList().at(tv()->epgSel()).isNow());
        press(Qt::Key_Return);
        QVERIFY(tv()->askOn());
        QVERIFY(shows(QStringLiteral("tvAskBox")));
        QCOMPARE(text(QStringLiteral("tvAskTitle")), running.title);
        press(Qt::Key_Right);
        QCOMPARE(tv()->askSel(), 1);
        _w->shot(QStringLiteral("tv-ask-box"));
        press(Qt::Key_Return);
        QVERIFY(!tv()->askOn());
        QCOMPARE(tv()->shiftStart(), running.start * 1000 - (running.start * 1000) % 60000);
        QTRY_VERIFY_WITH_TIMEOUT(!tv()->loading() && tv()->engine()->playing(), 20000);
        QTRY_VERIFY(tv()->engine()->duration() > 0);
        QVERIFY(text(QStringLiteral("tvInfoLead")).startsWith(QStringLiteral("\u27F2 \u2212")));
        _w->shot(QStringLiteral("tv-shifted"));
        // The stream ends where the live edge was when it was asked for: near
        // its end, the player goes on live.
        const int plays = qztest::logCount(QStringLiteral("win play "));
        tv()->engine()->seekTo(tv()->engine()->duration() - 1500);
        QTRY_VERIFY_WITH_TIMEOUT(tv()->shiftStart() == 0, 30000);
        QCOMPARE(qztest::logCount(QStringLiteral("win play ")), plays + 1);
        QTRY_VERIFY_WITH_TIMEOUT(!tv()->loading(), 20000);
        QVERIFY(!tv()->archiveUrl().isEmpty());
    }

    void previewCellWhileShifting()
    {
        // Demo News sits on an odd position: large sheets (320×180 cells).
        play("news");
        QTRY_VERIFY_WITH_TIMEOUT(!tv()->loading(), 20000);
        // To half past an hour gone by.
        const int minute = QDateTime::fromMSecsSinceEpoch(now(), QTimeZone::utc()).time().minute();
        press(Qt::Key_Left, 60 + (minute + 30) % 60);
        QTRY_VERIFY(tv()->thumbOn());
        QVERIFY(shows(QStringLiteral("tvThumb")));
        QQuickItem *sheet = find(QStringLiteral("tvThumbSheet"));
        QTRY_COMPARE(sheet->property("status").toInt(), 1); // Image.Ready
        QTRY_COMPARE(sheet->property("source").toUrl().toString(), tv()->thumbSheet());
        const int frame = tv()->thumbFrame();
        QCOMPARE(text(QStringLiteral("tvThumbTime")),
                 QDateTime::fromMSecsSinceEpoch(tv()->shiftTarget()).toLocalTime().toString(QStringLiteral("HH:mm:ss")));
        _w->shot(QStringLiteral("tv-preview"));

        // The box shows that cell of the sheet.
        const QzHttp::Result got = qztest::run(QzHttp::get(QUrl(tv()->thumbSheet())));
        const QImage whole = QImage::fromData(got.body).convertToFormat(QImage::Format_RGB32);
        QCOMPARE(whole.size(), QSize(3200, 900));
        QQuickItem *cell = find(QStringLiteral("tvThumbCell"));
        const QRectF onScreen = cell->mapRectToScene(QRectF(0, 0, cell->width(), cell->height()));
        const QImage window = view().grabWindow().convertToFormat(QImage::Format_RGB32);
        const QImage shown = window.copy(onScreen.toAlignedRect().adjusted(2, 2, -2, -2));
        const auto cellOf = [&](int k) {
            return whole.copy((k % 10) * 320, (k / 10) * 180, 320, 180)
                .scaled(onScreen.toAlignedRect().size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                .copy(QRect(QPoint(2, 2), shown.size()));
        };
        const auto distance = [&](const QImage &a) {
            double sum = 0;
            for (int y = 0; y < shown.height(); y += 2) {
                for (int x = 0; x < shown.width(); x += 2) {
                    const QRgb p = shown.pixel(x, y), q = a.pixel(x, y);
                    sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
                }
            }
            return sum / ((shown.width() / 2) * (shown.height() / 2) * 3);
        };
        const double mine = distance(cellOf(frame % 50));
        const double neighbour = distance(cellOf((frame + 1) % 50));
        QVERIFY2(mine < 12, qPrintable(QStringLiteral("mean difference %1").arg(mine)));
        QVERIFY2(mine * 2 < neighbour, qPrintable(QStringLiteral("%1 against %2").arg(mine).arg(neighbour)));
        // The commit clears it.
        Clock::get().advance(TvState::shiftCommitMs);
        QVERIFY(!shows(QStringLiteral("tvThumb")));
    }

    void radioSongsAndCover()
    {
        _panel.call("POST", QStringLiteral("/_demo/mode?song_seconds=3"));
        play("radio_one");
        QVERIFY(shows(QStringLiteral("tvRadioView")));
        QTRY_VERIFY_WITH_TIMEOUT(!tv()->loading(), 20000);
        // Songs change on the stream; the view follows at each 5 s tick. Time
        // moves a tick at a time, a quarter second apart, so that requests
        // made at a tick are answered before their time is up.
        QStringList seen;
        bool covered = false;
        for (int k = 0; k < 160 && !(seen.size() >= 2 && covered); ++k) {
            QTest::qWait(250);
            Clock::get().advance(TvState::radioTickMs);
            const QString song = text(QStringLiteral("tvRadioSong"));
            if (!song.isEmpty() && !seen.contains(song))
                seen << song;
            QQuickItem *cover = find(QStringLiteral("tvRadioCover"));
            if (!covered && shows(QStringLiteral("tvRadioCoverFrame")) && cover->property("status").toInt() == 1) {
                covered = true;
                _w->shot(QStringLiteral("tv-radio-cover"));
            }
        }
        QVERIFY2(seen.size() >= 2, qPrintable(seen.join(QStringLiteral(", "))));
        QVERIFY(covered);
        QVERIFY(tv()->coverUrl().startsWith(_panel.base() + QStringLiteral("/images/cover/song-")));
        QCOMPARE(tv()->audioCodec(), QStringLiteral("MP3"));
        press(Qt::Key_I);
        QVERIFY(shows(QStringLiteral("tvInfoCodec")));
        QVERIFY(text(QStringLiteral("tvInfoAudio")).contains(QStringLiteral("44.1 kHz")));
        _w->shot(QStringLiteral("tv-radio-info"));
    }
};

QTEST_MAIN(TestTvCatchupGui)
#include "tst_tv_catchup.moc"
