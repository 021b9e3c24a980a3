// Movies and series in a real window, by keys, against the demo provider:
// the poster grid (pictures, placeholders, subtitles), a locked first
// category skipped, every category locked until the PIN, the episodes of a
// series under season headings, and the movie player opened from a poster
// with the real libmpv: its bar, the Escape sequence and the track menu.
#include "appwindow.h"
#include "core/clock.h"
#include "core/services.h"
#include "core/store.h"
#include "demopanel.h"
#include "features/parental/pin_dialog.h"
#include "features/tracks/win_menu.h"
#include "features/vod/vod_player.h"
#include "items.h"
#include "provider/xtream_client.h"
#include "testenv.h"
#include "wait.h"
#include "ui/navigator.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

class TestVodGui : public QObject
{
    Q_OBJECT

    DemoPanel _panel;
    std::unique_ptr<qztest::EnvVar> _fallback;
    std::unique_ptr<qztest::TestServices> _env;
    std::unique_ptr<qztest::AppWindow> _w;
    std::unique_ptr<XtreamClient> _client;

    QQuickView *view() const { return &_w->view(); }
    QQuickItem *find(const QString &name) const { return findVisible(view()->contentItem(), name); }
    static QQuickItem *findVisible(QQuickItem *it, const QString &name)
    {
        if (it->objectName() == name && it->isVisible())
            return it;
        for (QQuickItem *c : it->childItems()) {
            if (QQuickItem *f = findVisible(c, name))
                return f;
        }
        return nullptr;
    }
    QList<QQuickItem *> findAll(const QString &name) const
    {
        QList<QQuickItem *> out;
        std::function<void(QQuickItem *)> walk = [&](QQuickItem *it) {
            if (it->objectName() == name && it->isVisible())
                out << it;
            for (QQuickItem *c : it->childItems())
                walk(c);
        };
        walk(view()->contentItem());
        return out;
    }
    QString focus() const { return _w->focused(); }
    void keys(Qt::Key k, int times = 1)
    {
        for (int i = 0; i < times; ++i)
            QTest::keyClick(view(), k);
    }
    // Opens the Movies (or Series) section of an account.
    void openSection(bool series, const QString &user = QStringLiteral("demo"))
    {
        _client = std::make_unique<XtreamClient>(_panel.base(), user, user);
        _env->navigator().open(QStringLiteral("test.vod"),
                               {{QStringLiteral("client"), QVariant::fromValue<QObject *>(_client.get())},
                                {QStringLiteral("profileKey"), _client->key()},
                                {QStringLiteral("series"), series}});
        QTRY_VERIFY(find(QStringLiteral("vodScene")));
    }
    bool postersDrawn(int count)
    {
        return qztest::waitFor([this, count] {
            for (int n = 0; n < count; ++n) {
                QQuickItem *cell = find(QStringLiteral("vodPoster%1").arg(n));
                if (!cell || (!cell->property("showsPicture").toBool() && !cell->property("showsPlaceholder").toBool()))
                    return false;
            }
            return true;
        }, 20000);
    }
    VodState *player() const
    {
        QQuickItem *p = find(QStringLiteral("vodPlayer"));
        return p ? p->property("vodState").value<VodState *>() : nullptr;
    }
    void shot(const QString &name)
    {
        QTest::qWait(200); // the focus frame's animation
        QVERIFY(view()->grabWindow().save(qztest::shotsDir() + QLatin1Char('/') + name + QStringLiteral(".png")));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(_panel.start());
    }

    void init()
    {
        _panel.call("POST", QStringLiteral("/_demo/reset"));
        _fallback = std::make_unique<qztest::EnvVar>("QZ_FALLBACK_PIN", QByteArray("5174"));
        _env = std::make_unique<qztest::TestServices>(qztest::TestServices::VirtualClock);
        _w = std::make_unique<qztest::AppWindow>(_env->services());
        QVERIFY(_w->show());
        Clock::get().advance(1500);
        QTRY_VERIFY(_w->find(QStringLiteral("qzLoginScreen")));
        _env->navigator().registerScreen(
            QStringLiteral("test.vod"), QUrl::fromLocalFile(qztest::sourceDir() + QStringLiteral("/tests/gui/tst_vod/Scene.qml")));
    }

    void cleanup()
    {
        if (QTest::currentTestFailed() && _w)
            _w->shot(QStringLiteral("vod-failed-") + QString::fromLatin1(QTest::currentTestFunction()));
        _w.reset();
        _client.reset();
        _env.reset();
        _fallback.reset();
    }

    void postersAndTheMoviePlayerByKeys()
    {
        openSection(false);
        // The first category is chosen by itself; its posters load.
        QTRY_VERIFY(find(QStringLiteral("vodChip0")));
        QVERIFY(postersDrawn(13));
        // Demo Movie (#1) has a poster; #8 answers 404, #16 has none, #48 is no picture.
        QVERIFY(find(QStringLiteral("vodPoster1"))->property("showsPicture").toBool());
        for (int i : {3, 5, 12})
            QVERIFY2(find(QStringLiteral("vodPoster%1").arg(i))->property("showsPlaceholder").toBool(), qPrintable(QString::number(i)));
        QCOMPARE(qztest::findItem(find(QStringLiteral("vodPoster0")), QStringLiteral("posterTitle"))->property("text").toString(),
                 QStringLiteral("Demo Movie with Subtitles"));
        QVERIFY(qztest::findItem(find(QStringLiteral("vodPoster0")), QStringLiteral("posterSubtitle"))->property("text").toString().startsWith(QStringLiteral("★ ")));
        QVERIFY(qztest::findItem(find(QStringLiteral("vodPoster2")), QStringLiteral("posterSubtitle"))->property("text").toString().isEmpty());

        // By keys: onto the strip, down into the grid, one to the right.
        keys(Qt::Key_Down);
        QTRY_COMPARE(focus(), QStringLiteral("vodChip0"));
        keys(Qt::Key_Down);
        QTRY_COMPARE(focus(), QStringLiteral("vodPoster0"));
        keys(Qt::Key_Right);
        QTRY_COMPARE(focus(), QStringLiteral("vodPoster1"));
        shot(QStringLiteral("vod-movies-grid"));

        // OK plays the movie.
        keys(Qt::Key_Return);
        QTRY_VERIFY(player());
        VodState *st = player();
        QCOMPARE(st->title(), QStringLiteral("Demo Movie"));
        QTRY_VERIFY_WITH_TIMEOUT(st->playing() && st->engine()->duration() > 0 && st->engine()->pos() > 1500, 20000);
        Clock::get().advance(VodState::refreshMs); // the bar's next redraw
        QVERIFY(find(QStringLiteral("vodBar")));
        QCOMPARE(find(QStringLiteral("vodDur"))->property("text").toString(), QStringLiteral("1:00"));
        shot(QStringLiteral("vod-player-bar"));

        // Escape hides the bar while it plays, the next one leaves.
        keys(Qt::Key_Escape);
        QTRY_VERIFY(!find(QStringLiteral("vodBar")));
        QVERIFY(find(QStringLiteral("vodPlayer")));
        keys(Qt::Key_Escape);
        QTRY_VERIFY(!find(QStringLiteral("vodPlayer")));
        QTRY_COMPARE(focus(), QStringLiteral("vodPoster1"));
    }

    void trackMenuByKeys()
    {
        openSection(false);
        QVERIFY(postersDrawn(1));
        keys(Qt::Key_Down);
        keys(Qt::Key_Down);
        QTRY_COMPARE(focus(), QStringLiteral("vodPoster0"));
        keys(Qt::Key_Return); // the movie with subtitles
        QTRY_VERIFY(player());
        VodState *st = player();
        QTRY_VERIFY_WITH_TIMEOUT(st->playing() && st->engine()->subTracks().size() == 3, 20000);
        // A second in, the player's screen has finished coming in (for the screenshot).
        QTRY_VERIFY_WITH_TIMEOUT(st->engine()->pos() >= 1000, 20000);
        keys(Qt::Key_M);
        QTRY_VERIFY(find(QStringLiteral("winMenuPanel")));
        QTRY_COMPARE(focus(), QStringLiteral("winMenu"));
        QVERIFY(!find(QStringLiteral("vodBar")));
        WinMenuState *menu = st->menu();
        // Drawn as rows of 44 pixels, the panel as tall as they are (and its margins).
        QCOMPARE(qztest::findItem(find(QStringLiteral("winMenuPanel")), QStringLiteral("winMenuRow1"))->height(), 44.0);
        QCOMPARE(find(QStringLiteral("winMenuPanel"))->height(), std::min(44.0 * menu->count() + 20, view()->height() - 60.0));
        QVERIFY(menu->items().at(menu->sel()).label.startsWith(QStringLiteral("1: "))); // the audio track
        // libmpv shows the first subtitle track on its own: the menu marks it, not Off.
        for (const WinMenuItem &i : menu->items()) {
            if (i.label == QLatin1String("eng") || i.label == QLatin1String("Off"))
                QCOMPARE(i.selected, i.label == QLatin1String("eng"));
        }
        // Down over the headers to "Fill screen": Off, eng, deu, fra, Fit, Fill screen.
        keys(Qt::Key_Down, 6);
        QCOMPARE(menu->items().at(menu->sel()).label, QStringLiteral("Fill screen"));
        keys(Qt::Key_Down, 2); // the last row, no wrap
        QCOMPARE(menu->items().at(menu->sel()).label, QStringLiteral("Stretch"));
        keys(Qt::Key_Up);
        shot(QStringLiteral("vod-track-menu"));
        keys(Qt::Key_Return);
        QTRY_VERIFY(!find(QStringLiteral("winMenuPanel")));
        QCOMPARE(st->fit(), int(FitMode::Zoom));
        QTRY_COMPARE(focus(), QStringLiteral("vodKeys"));

        // The subtitles through the menu: Off, then the German track.
        keys(Qt::Key_M);
        QTRY_COMPARE(focus(), QStringLiteral("winMenu"));
        keys(Qt::Key_Down, 3); // deu
        keys(Qt::Key_Return);
        QTRY_COMPARE(st->engine()->subTrack().language, QStringLiteral("deu"));
        // Left closes the menu without a choice.
        keys(Qt::Key_M);
        QTRY_COMPARE(focus(), QStringLiteral("winMenu"));
        keys(Qt::Key_Left);
        QTRY_VERIFY(!find(QStringLiteral("winMenuPanel")));
        QTRY_COMPARE(focus(), QStringLiteral("vodKeys"));
    }

    void lockedFirstCategoryIsSkipped()
    {
        _panel.call("POST", QStringLiteral("/_demo/mode?vod_lock=first"));
        openSection(false);
        QTRY_VERIFY(find(QStringLiteral("vodChip1")));
        QVERIFY(qztest::findItem(find(QStringLiteral("vodChip0")), QStringLiteral("vodChipLock"))->isVisible());
        QVERIFY(!qztest::findItem(find(QStringLiteral("vodChip1")), QStringLiteral("vodChipLock"))->isVisible());
        QVERIFY(postersDrawn(3));
        QCOMPARE(qztest::findItem(find(QStringLiteral("vodPoster0")), QStringLiteral("posterTitle"))->property("text").toString(),
                 QStringLiteral("Demo Movie with Subtitles"));
    }

    void everyCategoryLockedWaitsForThePin()
    {
        _panel.call("POST", QStringLiteral("/_demo/mode?vod_lock=all"));
        openSection(true, QStringLiteral("multi"));
        QTRY_VERIFY(find(QStringLiteral("vodChip2")));
        QTRY_VERIFY(find(QStringLiteral("vodWaiting")));
        QCOMPARE(find(QStringLiteral("vodWaiting"))->property("text").toString(), QStringLiteral("Loading…"));
        Clock::get().advance(1000);
        QVERIFY(!find(QStringLiteral("vodGrid")));
        QCOMPARE(findAll(QStringLiteral("vodChipLock")).size(), 3);

        // The first chip by keys, and its PIN.
        keys(Qt::Key_Down);
        QTRY_COMPARE(focus(), QStringLiteral("vodChip0"));
        keys(Qt::Key_Return);
        Clock::get().advance(PinDialogState::openDelayMs);
        QTRY_COMPARE(focus(), QStringLiteral("qzPinField"));
        for (char c : QByteArray("5174"))
            QTest::keyClick(view(), c);
        keys(Qt::Key_Return);
        QTRY_VERIFY(postersDrawn(3));
        QVERIFY(!find(QStringLiteral("vodWaiting")));
        QCOMPARE(findAll(QStringLiteral("vodChipLock")).size(), 2);
    }

    void episodesUnderSeasonHeadings()
    {
        openSection(true);
        QTRY_VERIFY(find(QStringLiteral("vodChip2")));
        QVERIFY(postersDrawn(1));
        // The third category (Kids Series): Demo Series with specials, and a missing cover.
        keys(Qt::Key_Down);
        QTRY_COMPARE(focus(), QStringLiteral("vodChip0"));
        keys(Qt::Key_Right, 2);
        QTRY_COMPARE(focus(), QStringLiteral("vodChip2"));
        keys(Qt::Key_Return);
        QTRY_VERIFY(find(QStringLiteral("vodPoster0")));
        QTRY_VERIFY(!qztest::findItem(find(QStringLiteral("vodPoster0")), QStringLiteral("posterTitle"))->property("text").toString().isEmpty());
        QVERIFY(postersDrawn(3));
        QVERIFY(find(QStringLiteral("vodPoster1"))->property("showsPlaceholder").toBool());
        // Down lands on the poster nearest the chip; Left walks to the first.
        keys(Qt::Key_Down);
        QTRY_VERIFY(focus().startsWith(QStringLiteral("vodPoster")));
        for (int i = 0; i < 3 && focus() != QStringLiteral("vodPoster0"); ++i)
            keys(Qt::Key_Left);
        QTRY_COMPARE(focus(), QStringLiteral("vodPoster0"));
        keys(Qt::Key_Return);

        QTRY_VERIFY(find(QStringLiteral("vodEpisodes")));
        QTRY_COMPARE(focus(), QStringLiteral("vodEpisode0"));
        QStringList headings;
        for (QQuickItem *h : findAll(QStringLiteral("vodSeasonHeading")))
            headings << h->property("text").toString();
        QCOMPARE(headings, (QStringList{"Season 0", "Season 1", "Season 2", "Season 3"}));
        QVERIFY(!find(QStringLiteral("vodPlot"))->property("text").toString().isEmpty());
        // The arrows go by where rows are drawn: wait until the list is laid out.
        QTRY_VERIFY(find(QStringLiteral("vodEpisode1"))
                    && find(QStringLiteral("vodEpisode1"))->mapToScene({}).y() > find(QStringLiteral("vodEpisode0"))->mapToScene({}).y());
        keys(Qt::Key_Down, 2);
        QTRY_COMPARE(focus(), QStringLiteral("vodEpisode2"));
        shot(QStringLiteral("vod-episodes"));

        // An episode plays; leaving the player comes back to it.
        keys(Qt::Key_Return);
        QTRY_VERIFY(player());
        QTRY_VERIFY_WITH_TIMEOUT(player()->playing(), 20000);
        keys(Qt::Key_Space); // paused: Escape leaves at once
        QTRY_VERIFY_WITH_TIMEOUT(!player()->playing(), 10000);
        keys(Qt::Key_Escape);
        QTRY_VERIFY(!find(QStringLiteral("vodPlayer")));
        QTRY_COMPARE(focus(), QStringLiteral("vodEpisode2"));
        // Back to the Series section.
        keys(Qt::Key_Escape);
        QTRY_VERIFY(!find(QStringLiteral("vodEpisodes")));
        QTRY_COMPARE(focus(), QStringLiteral("vodPoster0"));
    }
};

int main(int argc, char **argv)
{
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QGuiApplication app(argc, argv);
    TestVodGui t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_vod.moc"
