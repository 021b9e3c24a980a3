// The live player's track menu with the real libmpv and the demo provider's
// channel of three audio languages: the menu lists the tracks after the
// favourite entry, a track picked there plays at once and comes back when the
// channel is opened again.

#include "demopanel.h"
#include "testenv.h"
#include "tvtest.h"
#include "wait.h"

#include "core/diag.h"
#include "core/services.h"
#include "features/parental/pin.h"
#include "features/player/player_router.h"
#include "features/player/tv_state.h"
#include "playback/engine.h"
#include "provider/xtream_client.h"

#include <QDateTime>
#include <QtTest>

class TestTvTracks : public QObject
{
    Q_OBJECT

    DemoPanel _panel;
    qztest::DemoCatalogue _demo;
    std::unique_ptr<qztest::TestServices> _env;
    std::unique_ptr<XtreamClient> _client;

    std::unique_ptr<TvState> openOn(const char *special)
    {
        PlayRequest r;
        r.client = _client.get();
        r.channels = _demo.live;
        r.index = qztest::positionOf(_demo.live, _demo.id(special));
        r.groups = qztest::groupsOf(_demo.cats);
        r.profileKey = _client->key();
        auto tv = std::make_unique<TvState>(_env->services());
        tv->setRequest(r);
        tv->open();
        return tv;
    }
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
        _env = std::make_unique<qztest::TestServices>(qztest::TestServices::VirtualClock,
                                                      QDateTime::currentMSecsSinceEpoch());
        _env->services().get<PlayerRouter>().setEngineOptions({{QStringLiteral("ao"), QStringLiteral("null")}});
        _env->services().get<Pin>().registerCategories(_demo.cats);
        _client = std::make_unique<XtreamClient>(_panel.base(), QStringLiteral("multi"), QStringLiteral("multi"));
    }

    void cleanup()
    {
        _client.reset();
        _env.reset();
    }

    void trackPickedInTheMenuComesBackOnTheChannel()
    {
        {
            auto tv = openOn("multi_audio");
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
        auto again = openOn("multi_audio");
        QTRY_VERIFY_WITH_TIMEOUT(again->engine() && again->engine()->audioTracks().size() >= 3, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(playingLanguage(*again), QStringLiteral("deu"), 10000);
        bool marked = false;
        for (const TvMenuEntry &e : again->_menuItems())
            marked |= e.selected && e.label.contains(QLatin1String("deu"));
        QVERIFY(marked);
    }
};

QTEST_MAIN(TestTvTracks)
#include "tst_tv_tracks.moc"
