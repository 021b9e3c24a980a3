// The video output in a real window under Xvfb: libmpv's frames drawn by the
// render API into the scene for each fit mode, the app's subtitle layer, the
// deinterlace watch on the demo 576i channel, and teardown while loading.

#include "demopanel.h"
#include "testenv.h"

#include "clock.h"
#include "diag.h"
#include "engine.h"
#include "engine_video.h"
#include "host_services.h"

#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <clocale>
#include <memory>

namespace {

std::unique_ptr<MpvEngine> makeEngine()
{
    auto e = std::make_unique<MpvEngine>(QStringLiteral("auto"));
    e->setProp(QStringLiteral("ao"), QStringLiteral("null"));
    return e;
}

// 320×240: red left half, blue right half, a green band over the top quarter.
QString makePattern(const QString &dir)
{
    const QString out = dir + QStringLiteral("/pattern.mkv");
    QProcess ff;
    ff.start(QStringLiteral("ffmpeg"),
             {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
              QStringLiteral("lavfi"), QStringLiteral("-i"),
              QStringLiteral("color=c=red:s=320x240:r=25:d=3,"
                             "drawbox=x=160:y=0:w=160:h=240:color=blue:t=fill,"
                             "drawbox=x=0:y=0:w=320:h=60:color=lime:t=fill"),
              QStringLiteral("-c:v"), QStringLiteral("mpeg2video"), QStringLiteral("-q:v"), QStringLiteral("2"), out});
    return ff.waitForFinished(60000) && ff.exitCode() == 0 ? out : QString();
}

enum Colour { Black, Red, Blue, Green, Other };

Colour colourAt(const QImage &img, int x, int y)
{
    const QColor c = img.pixelColor(x, y);
    auto high = [](int v) { return v > 150; };
    auto low = [](int v) { return v < 90; };
    if (low(c.red()) && low(c.green()) && low(c.blue()) && c.red() + c.green() + c.blue() < 60)
        return Black;
    if (high(c.red()) && low(c.green()) && low(c.blue()))
        return Red;
    if (low(c.red()) && low(c.green()) && high(c.blue()))
        return Blue;
    if (low(c.red()) && high(c.green()) && low(c.blue()))
        return Green;
    return Other;
}

} // namespace

class TestVideoView : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> _config;
    QTemporaryDir _tmp;
    DemoPanel _panel;
    QJsonObject _special;
    QString _pattern;
    std::unique_ptr<QQuickView> _view;

    QString live(const char *key) const
    {
        return _panel.base() + QStringLiteral("/live/demo/demo/") + QString::number(_special[QLatin1String(key)].toInteger())
               + QStringLiteral(".ts");
    }
    QString movie(const char *key, const QString &ext) const
    {
        return _panel.base() + QStringLiteral("/movie/demo/demo/") + QString::number(_special[QLatin1String(key)].toInteger())
               + ext;
    }
    QQuickItem *root() const { return _view->contentItem(); }
    static MpvVideo *videoOf(QQuickItem *view) { return view->findChild<MpvVideo *>(QStringLiteral("mpvVideo")); }

private slots:
    void initTestCase()
    {
        _config = qztest::isolateConfig();
        QVERIFY(_panel.start());
        QNetworkAccessManager nam;
        std::unique_ptr<QNetworkReply> r(nam.get(QNetworkRequest(QUrl(_panel.base() + QStringLiteral("/_demo/info")))));
        QSignalSpy done(r.get(), &QNetworkReply::finished);
        QVERIFY(done.wait(10000));
        _special = QJsonDocument::fromJson(r->readAll()).object()[QLatin1String("special")].toObject();
        _pattern = makePattern(_tmp.path());
        QVERIFY(!_pattern.isEmpty());

        _view = std::make_unique<QQuickView>();
        _view->setColor(Qt::black);
        _view->resize(640, 360);
        QzHostContext ctx;
        ctx.window = _view.get();
        ctx.engine = _view->engine();
        Host::get().attach(ctx);
        _view->show();
        QVERIFY(QTest::qWaitForWindowExposed(_view.get()));
    }

    void cleanup() { Clock::get().setReal(); }

    void picturesFollowTheFitMode_data()
    {
        QTest::addColumn<int>("fit");
        QTest::addColumn<QString>("shot");
        // x, y, colour expected there
        QTest::addColumn<QList<QList<int>>>("checks");
        QTest::newRow("fit") << int(FitMode::Fit) << "video-fit.png"
                             << QList<QList<int>>{{40, 200, Black}, {600, 200, Black}, {100, 200, Red},
                                                  {540, 200, Blue}, {320, 20, Green}, {200, 120, Red}};
        QTest::newRow("zoom") << int(FitMode::Zoom) << "video-zoom.png"
                              << QList<QList<int>>{{5, 200, Red}, {635, 200, Blue}, {200, 30, Green}, {200, 80, Red},
                                                   {600, 340, Blue}};
        QTest::newRow("stretch") << int(FitMode::Stretch) << "video-stretch.png"
                                 << QList<QList<int>>{{5, 200, Red}, {635, 200, Blue}, {200, 80, Green},
                                                      {200, 120, Red}, {600, 340, Blue}};
    }
    void picturesFollowTheFitMode()
    {
        QFETCH(int, fit);
        QFETCH(QString, shot);
        QFETCH(QList<QList<int>>, checks);
        auto e = makeEngine();
        QQuickItem *item = e->viewWith(FitMode::Value(fit), MpvEngine::defaultSubtitleStyle(), root());
        QVERIFY(item);
        item->setSize(QSizeF(640, 360));
        MpvVideo *video = videoOf(item);
        QVERIFY(video);
        QSignalSpy size(e.get(), &PlayEngine::size);
        e->open(_pattern, false);
        QTRY_VERIFY_WITH_TIMEOUT(video->hasFrame(), 20000);
        QVERIFY(!size.isEmpty());
        QCOMPARE(size.first().at(0).toInt(), 320);
        QCOMPARE(size.first().at(1).toInt(), 240);

        QImage img;
        auto matches = [&] {
            img = _view->grabWindow();
            for (const auto &c : checks) {
                if (colourAt(img, c[0], c[1]) != c[2])
                    return false;
            }
            return true;
        };
        QTRY_VERIFY_WITH_TIMEOUT(matches(), 10000);
        img.save(qztest::shotsDir() + QLatin1Char('/') + shot);
        delete item;
        e->dispose();
    }

    void liveViewHasNoControls()
    {
        auto e = makeEngine();
        std::unique_ptr<QQuickItem> live(e->view(true, root()));
        std::unique_ptr<QQuickItem> movie(e->view(false, root()));
        QVERIFY(live && movie);
        QCOMPARE(live->property("controls").toBool(), false);
        QCOMPARE(movie->property("controls").toBool(), true);
        auto *bar = movie->findChild<QQuickItem *>(QStringLiteral("seekBar"));
        QVERIFY(bar);
        QVERIFY(!live->findChild<QQuickItem *>(QStringLiteral("seekBar"))->isVisible());
        QVERIFY(bar->isVisible());
    }

    void interlacedChannelIsDeinterlaced()
    {
        auto e = makeEngine();
        std::unique_ptr<QQuickItem> item(e->view(true, root()));
        item->setSize(QSizeF(640, 360));
        MpvVideo *video = videoOf(item.get());
        // The watch's 2-second ticks run on the virtual clock; the stream plays in real time.
        Clock::get().setVirtual(1'700'000'000'000);
        QSignalSpy size(e.get(), &PlayEngine::size);
        e->open(live("sd_576i"), true);
        QTRY_VERIFY_WITH_TIMEOUT(video->hasFrame(), 20000);
        QCOMPARE(size.last().at(0).toInt(), 720);
        QCOMPARE(size.last().at(1).toInt(), 576);
        QCOMPARE(e->prop(QStringLiteral("video-frame-info/interlaced")), QStringLiteral("yes"));
        QCOMPARE(e->prop(QStringLiteral("vf")), QString());

        int ticks = 0;
        while (ticks < 16 && e->prop(QStringLiteral("vf")).isEmpty()) {
            Clock::get().advance(2000);
            ++ticks;
        }
        QVERIFY(ticks <= 16);
        QVERIFY2(e->prop(QStringLiteral("vf")).contains(QStringLiteral("bwdif")), qPrintable(e->prop("vf")));
        QVERIFY(Diag::lines().filter(QStringLiteral("mpv deinterlace on")).size() == 1);
        // software decoding here: libmpv's own deinterlacer stays off
        QCOMPARE(e->prop(QStringLiteral("deinterlace")), QStringLiteral("no"));

        // A progressive channel after it is not filtered.
        e->open(live("news"), true);
        QCOMPARE(e->prop(QStringLiteral("deinterlace")), QStringLiteral("no"));
        QCOMPARE(e->prop(QStringLiteral("vf")), QString());
        QTRY_VERIFY_WITH_TIMEOUT(e->videoSize() == QSize(640, 360), 20000);
        QTRY_COMPARE(e->prop(QStringLiteral("video-frame-info/interlaced")), QStringLiteral("no"));
        for (int i = 0; i < 16; ++i)
            Clock::get().advance(2000);
        QCOMPARE(e->prop(QStringLiteral("vf")), QString());
        QVERIFY(Diag::lines().filter(QStringLiteral("mpv deinterlace on")).size() == 1);
    }

    void textSubtitlesAreDrawnByTheLayer()
    {
        auto e = makeEngine();
        std::unique_ptr<QQuickItem> item(e->view(true, root()));
        item->setSize(QSizeF(640, 360));
        e->open(movie("movie_subtitles", QStringLiteral(".mkv")), false);
        QTRY_COMPARE_WITH_TIMEOUT(e->subTracks().size(), 2, 20000);
        e->setSub(e->subTracks().first());
        QCOMPARE(e->prop(QStringLiteral("sub-visibility")), QStringLiteral("no"));
        auto *text = item->findChild<QQuickItem *>(QStringLiteral("subtitleText"));
        auto *box = item->findChild<QQuickItem *>(QStringLiteral("subtitleBox"));
        QVERIFY(text && box);
        QTRY_VERIFY_WITH_TIMEOUT(text->property("text").toString().startsWith(QStringLiteral("Subtitle number")), 20000);
        QTRY_VERIFY(box->isVisible());
        // 640×360 is a ninth of 1920×1080: the default 32 px font is drawn at a third.
        QCOMPARE(text->property("font").value<QFont>().pixelSize(), 11);
        QTRY_VERIFY_WITH_TIMEOUT(videoOf(item.get())->hasFrame(), 20000);
        _view->grabWindow().save(qztest::shotsDir() + QStringLiteral("/video-subtitles.png"));
    }

    void teardownWhileLoading_data()
    {
        QTest::addColumn<int>("order");
        QTest::newRow("view goes first") << 0;
        QTest::newRow("engine goes first") << 1;
        QTest::newRow("engine disposed, view stays") << 2;
    }
    void teardownWhileLoading()
    {
        QFETCH(int, order);
        auto e = makeEngine();
        std::unique_ptr<QQuickItem> item(e->view(true, root()));
        item->setSize(QSizeF(640, 360));
        const char *keys[] = {"news", "sport_1080p", "sd_576i", "multi_audio", "kids"};
        for (const char *k : keys)
            e->open(live(k), true);
        QTest::qWait(50);
        if (order == 0) {
            item.reset();
            QTest::qWait(50);
            e.reset();
        } else if (order == 1) {
            e.reset();
            QTest::qWait(50);
            item.reset();
        } else {
            e->dispose();
            QTest::qWait(100);
            QVERIFY(!videoOf(item.get())->engine());
            e.reset();
        }
        QTest::qWait(100);
        QVERIFY(_view->isExposed());
    }
};

int main(int argc, char **argv)
{
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QGuiApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    TestVideoView t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_video_view.moc"
