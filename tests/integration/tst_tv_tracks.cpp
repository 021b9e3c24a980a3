// The live player's track menu with the real libmpv and the demo provider's
// channel of three audio languages: the menu lists the tracks after the
// favourite entry, a track picked there plays at once and comes back when the
// channel is opened again.

#include "demopanel.h"
#include "testenv.h"
#include "tvtest.h"
#include "wait.h"

#include "core/diag.h"
#include "features/player/tv_state.h"
#include "playback/engine.h"

#include <QtTest>

class TestTvTracks : public QObject
{
    Q_OBJECT

    DemoPanel _panel;
    qztest::DemoCatalogue _demo;
    std::unique_ptr<qztest::TvRig> _rig;

    static QString playingLanguage(TvState &tv) { return tv.engine() ? tv.engine()->audioTrack().language : QString(); }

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

    void trackPickedInTheMenuComesBackOnTheChannel()
    {
        {
            auto tv = _rig->openOn("multi_audio");
            QTRY_VERIFY_WITH_TIMEOUT(tv->engine() && tv->engine()->audioTracks().size() >= 3, 20000);
            const QList<TvMenuEntry> items = tv->_menuItems();
            QStringList labels;
            const TvMenuEntry *german = nullptr;
            for (const TvMenuEntry &e : items) {
                labels << e.label;
                if (!e.header && e.label.contains(QLatin1String("deu")) && e.action)
                    german = &e;
            }
            QVERIFY2(german, qPrintable(labels.join(QLatin1String(" | "))));
            QVERIFY(!german->selected);
            german->action();
            QTRY_COMPARE_WITH_TIMEOUT(playingLanguage(*tv), QStringLiteral("deu"), 10000);
        }
        // The channel again: the German track is applied once its tracks are known.
        auto again = _rig->openOn("multi_audio");
        QTRY_VERIFY_WITH_TIMEOUT(again->engine() && again->engine()->audioTracks().size() >= 3, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(playingLanguage(*again), QStringLiteral("deu"), 10000);
        bool marked = false;
        for (const TvMenuEntry &e : again->_menuItems())
            marked |= e.selected && e.label.contains(QLatin1String("deu"));
        QVERIFY(marked);
    }

    void rememberedTrackComesBackAfterZapping()
    {
        // Away to the next channel and back, in the same player: the track
        // chosen on one channel does not carry over to the next, and the
        // remembered one is applied again on the way back.
        // Two channels of their own: the complete list has locked ones beside it.
        QList<LiveChannel> two;
        for (const char *key : {"multi_audio", "news"})
            two << _demo.live.at(qztest::positionOf(_demo.live, _demo.id(key)));
        auto tv = _rig->open(_rig->request(two, 0, _demo.live));
        QTRY_VERIFY_WITH_TIMEOUT(tv->engine() && tv->engine()->audioTracks().size() >= 3, 20000);
        const qint64 multi = tv->channelId();
        QCOMPARE(multi, _demo.id("multi_audio"));
        for (const TvMenuEntry &e : tv->_menuItems()) {
            if (!e.header && e.label.contains(QLatin1String("deu")) && e.action)
                e.action();
        }
        QTRY_COMPARE_WITH_TIMEOUT(playingLanguage(*tv), QStringLiteral("deu"), 10000);
        for (int round = 0; round < 3; ++round) {
            tv->_zap(1);
            QVERIFY(tv->channelId() != multi);
            QTRY_VERIFY2_WITH_TIMEOUT(!tv->loading() && !tv->engine()->audioTracks().isEmpty(),
                                      qPrintable(QStringLiteral("%1 loading %2 tracks %3").arg(tv->channel().name)
                                                     .arg(tv->loading()).arg(tv->engine()->audioTracks().size())),
                                      20000);
            // German was track 2 of the channel before; this one has a single
            // audio track, and it plays.
            QTRY_COMPARE(tv->engine()->prop(QStringLiteral("current-tracks/audio/id")), QStringLiteral("1"));
            tv->_zap(-1);
            QCOMPARE(tv->channelId(), multi);
            QTRY_VERIFY_WITH_TIMEOUT(tv->engine()->audioTracks().size() >= 3, 20000);
            QTRY_COMPARE_WITH_TIMEOUT(playingLanguage(*tv), QStringLiteral("deu"), 10000);
        }
    }
};

QTEST_MAIN(TestTvTracks)
#include "tst_tv_tracks.moc"
