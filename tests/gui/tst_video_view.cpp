// The video output in a real window under Xvfb: libmpv's frames drawn by the
// render API into the scene for each fit mode, the app's subtitle layer, the
// deinterlace watch on the demo 576i channel, and teardown while loading.

#include "demopanel.h"
#include "testenv.h"

#include "core/clock.h"
#include "core/diag.h"
#include "playback/engine.h"
#include "playback/engine_video.h"
#include "platform/host_services.h"

#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <clocale>
#include <memory>

namespace {

// The null audio output lets the tests run without a sound device, while mpv still paces playback
// as if one were there.
std::unique_ptr<MpvEngine> makeEngine()
{
    auto e = std::make_unique<MpvEngine>(QStringLiteral("auto"));
    e->setProp(QStringLiteral("ao"), QStringLiteral("null"));
    return e;
}

// Gives true only when ffmpeg started, ended within 60 seconds, did not crash and returned 0. The
// -y matters because ffmpeg would otherwise ask before overwriting an existing file.
bool ffmpeg(QStringList args)
{
    QProcess ff;
    ff.start(QStringLiteral("ffmpeg"), QStringList{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y")} + args);
    return ff.waitForFinished(60000) && ff.exitStatus() == QProcess::NormalExit && ff.exitCode() == 0;
}

// 320×240: red left half, blue right half, a green band over the top quarter.
QString makePattern(const QString &dir)
{
    const QString out = dir + QStringLiteral("/pattern.mkv");
    // The green band is drawn last, so it covers the top 60 rows of both halves. It has to be
    // lime: ffmpeg's plain green has a green value of only 128, below the 150 that colourAt asks
    // for. An empty string tells the caller that encoding failed.
    return ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                   QStringLiteral("color=c=red:s=320x240:r=25:d=3,"
                                  "drawbox=x=160:y=0:w=160:h=240:color=blue:t=fill,"
                                  "drawbox=x=0:y=0:w=320:h=60:color=lime:t=fill"),
                   QStringLiteral("-c:v"), QStringLiteral("mpeg2video"), QStringLiteral("-q:v"), QStringLiteral("2"), out})
               ? out
               : QString();
}

// The same kind of picture (red, green band on top) marked as turned by 90°.
QString makeRotated(const QString &dir)
{
    const QString plain = dir + QStringLiteral("/plain.mp4");
    const QString out = dir + QStringLiteral("/rotated.mp4");
    // Two passes: the first encodes the upright picture, the second copies the stream untouched
    // and adds only the rotation tag. The stored pixels stay 320×240, so turning them is left to
    // the player. The second pass is skipped if the first fails.
    const bool ok = ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                            QStringLiteral("color=c=red:s=320x240:r=25:d=3,drawbox=x=0:y=0:w=320:h=60:color=lime:t=fill"),
                            QStringLiteral("-c:v"), QStringLiteral("mpeg4"), QStringLiteral("-q:v"), QStringLiteral("2"), plain})
                    && ffmpeg({QStringLiteral("-i"), plain, QStringLiteral("-c"), QStringLiteral("copy"),
                               QStringLiteral("-metadata:s:v:0"), QStringLiteral("rotate=90"), out});
    return ok ? out : QString();
}

// Unscoped on purpose of use: the values convert to int, so they can sit beside the coordinates in
// the checks lists and be compared with them.
enum Colour { Black, Red, Blue, Green, Other };

// Sorts a pixel into a wide class, since lossy coding and colour conversion shift the exact
// values. For example (200, 40, 30) is Red, while a channel between 90 and 150 makes the pixel
// Other, as happens on a blurred edge. The point has to lie inside the image.
Colour colourAt(const QImage &img, int x, int y)
{
    const QColor c = img.pixelColor(x, y);
    auto high = [](int v) { return v > 150; };
    auto low = [](int v) { return v < 90; };
    // The limit on the sum keeps dark greys out: (80, 80, 80) has three low channels but adds up
    // to 240, so it ends as Other.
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

// The panel, the two generated clips and the window are set up once and shared by all tests. Each
// test makes its own engine and hangs the engine's view under the window's content item, so it
// must also remove that view again, or it would show in the next test's grabs.
class TestVideoView : public QObject
{
    Q_OBJECT

private:
    // Declared first and so destroyed last, after the window and the panel.
    std::unique_ptr<qztest::TestServices> _env;
    QTemporaryDir _tmp;
    DemoPanel _panel;
    // Stream numbers by name, as the panel reports them; live() and movie() turn them into
    // addresses. A name that is not in it reads as 0.
    QJsonObject _special;
    QString _pattern;
    QString _rotated;
    std::unique_ptr<QQuickView> _view;

    QString live(const char *key) const
    {
        return _panel.base() + QStringLiteral("/live/demo/demo/") + QString::number(_special[QLatin1String(key)].toInteger())
               + QStringLiteral(".ts");
    }
    // The extension is appended as it is, so it must bring its own dot, as in ".mkv".
    QString movie(const char *key, const QString &ext) const
    {
        return _panel.base() + QStringLiteral("/movie/demo/demo/") + QString::number(_special[QLatin1String(key)].toInteger())
               + ext;
    }
    QQuickItem *root() const { return _view->contentItem(); }
    // Searches the whole object tree below the view by object name and gives null when there is no
    // match.
    static MpvVideo *videoOf(QQuickItem *view) { return view->findChild<MpvVideo *>(QStringLiteral("mpvVideo")); }

private slots:
    void initTestCase()
    {
        _env = std::make_unique<qztest::TestServices>();
        QVERIFY(_panel.start());
        _special = _panel.info()[QLatin1String("special")].toObject();
        _pattern = makePattern(_tmp.path());
        QVERIFY(!_pattern.isEmpty());
        _rotated = makeRotated(_tmp.path());
        QVERIFY(!_rotated.isEmpty());

        _view = std::make_unique<QQuickView>();
        _view->setColor(Qt::black);
        _view->resize(640, 360);
        QzHostContext ctx;
        ctx.window = _view.get();
        ctx.engine = _view->engine();
        Host::get().attach(ctx);
        _view->show();
        // Grabs and frame swaps need a window that is really on the screen, so no test may start
        // before it is exposed.
        QVERIFY(QTest::qWaitForWindowExposed(_view.get()));
    }

    // What a test reads from the log, it logged itself.
    void init() { Diag::reset(); }
    // Runs after a failed test too, so a virtual clock set by one test cannot leak into the next
    // even when a check returns early.
    void cleanup() { Clock::get().setReal(); }

    void picturesFollowTheFitMode_data()
    {
        QTest::addColumn<int>("fit");
        QTest::addColumn<QSize>("viewSize");
        QTest::addColumn<QString>("shot");
        // x, y, colour expected there
        QTest::addColumn<QList<QList<int>>>("checks");
        // The scale is min(640/320, 360/240) = 1.5, giving a 480×360 picture at x = 80. So x = 40
        // and x = 600 fall in the side bars, the colours meet at x = 320, and the band is 60 × 1.5
        // = 90 pixels high.
        QTest::newRow("fit") << int(FitMode::Fit) << QSize(640, 360) << "video-fit.png"
                             << QList<QList<int>>{{40, 200, Black}, {600, 200, Black}, {100, 200, Red},
                                                  {540, 200, Blue}, {320, 20, Green}, {200, 120, Red}};
        // The larger scale, 2, gives 640×480, and 60 rows are cut off at the top and at the
        // bottom. Of the 120 rows of the band 60 remain, so y = 30 is green and y = 80 already
        // red.
        QTest::newRow("zoom") << int(FitMode::Zoom) << QSize(640, 360) << "video-zoom.png"
                              << QList<QList<int>>{{5, 200, Red}, {635, 200, Blue}, {200, 30, Green}, {200, 80, Red},
                                                   {600, 340, Blue}};
        // Width is scaled by 2 and height by 1.5, so the band is 90 rows high. The point (200, 80)
        // is green here but red for zoom, which tells the two modes apart.
        QTest::newRow("stretch") << int(FitMode::Stretch) << QSize(640, 360) << "video-stretch.png"
                                 << QList<QList<int>>{{5, 200, Red}, {635, 200, Blue}, {200, 80, Green},
                                                      {200, 120, Red}, {600, 340, Blue}};
        // Shown smaller than the video (320×240 in 120×90, in 160×90): the
        // picture is drawn at the shown size and still fills its place.
        QTest::newRow("fit, shown smaller") << int(FitMode::Fit) << QSize(160, 90) << "video-fit-small.png"
                                            << QList<QList<int>>{{10, 45, Black}, {150, 45, Black}, {40, 60, Red},
                                                                 {120, 60, Blue}, {80, 8, Green}, {50, 30, Red}};
        QTest::newRow("stretch, shown smaller") << int(FitMode::Stretch) << QSize(160, 90) << "video-stretch-small.png"
                                                << QList<QList<int>>{{3, 60, Red}, {157, 60, Blue}, {50, 10, Green},
                                                                     {50, 30, Red}, {150, 86, Blue}};
    }
    void picturesFollowTheFitMode()
    {
        QFETCH(int, fit);
        QFETCH(QSize, viewSize);
        QFETCH(QString, shot);
        QFETCH(QList<QList<int>>, checks);
        auto e = makeEngine();
        QQuickItem *item = e->viewWith(FitMode::Value(fit), MpvEngine::defaultSubtitleStyle(), root());
        QVERIFY(item);
        item->setSize(QSizeF(viewSize));
        MpvVideo *video = videoOf(item);
        QVERIFY(video);
        // The spy has to exist before open(), or an early size signal would be missed.
        QSignalSpy size(e.get(), &PlayEngine::size);
        e->open(_pattern, false);
        QTRY_VERIFY_WITH_TIMEOUT(video->hasFrame(), 20000);
        QVERIFY(!size.isEmpty());
        QCOMPARE(size.last().at(0).toInt(), 320);
        QCOMPARE(size.last().at(1).toInt(), 240);

        QImage img;
        // Takes a new grab on each try, because having a frame does not yet mean that the window
        // shows it. The image is kept outside the lambda, so the screenshot saved below is the
        // very one that matched.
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

    void rotatedPictureStandsUpright()
    {
        auto e = makeEngine();
        // Declared after the engine, so at the end of the scope the view is destroyed first. The
        // other tests that hold their view this way rely on the same order.
        std::unique_ptr<QQuickItem> item(e->viewWith(FitMode::Fit, MpvEngine::defaultSubtitleStyle(), root()));
        item->setSize(QSizeF(640, 360));
        e->open(_rotated, false);
        QTRY_VERIFY_WITH_TIMEOUT(videoOf(item.get())->hasFrame(), 20000);
        // 320×240 turned: a 240×320 surface, fitted into 640×360 as 270×360 at x = 185.
        QCOMPARE(e->surfaceSize(), QSize(240, 320));
        QImage img;
        auto upright = [&] {
            img = _view->grabWindow();
            // The picture spans x = 185 to 455 and the turned band is 60 × 1.125, about 67 pixels
            // wide, so both samples lie 10 pixels inside an edge. Exactly one must be green:
            // either direction of turning passes, but an unturned picture does not.
            const bool bandLeft = colourAt(img, 195, 180) == Green, bandRight = colourAt(img, 445, 180) == Green;
            return colourAt(img, 150, 180) == Black && colourAt(img, 490, 180) == Black
                   && colourAt(img, 320, 180) == Red && colourAt(img, 320, 10) == Red && bandLeft != bandRight;
        };
        QTRY_VERIFY_WITH_TIMEOUT(upright(), 10000);
        img.save(qztest::shotsDir() + QStringLiteral("/video-rotated.png"));
    }

    void secondViewTakesOverWhenTheFirstGoes()
    {
        // libmpv serves one render context per player: a second view of the
        // same engine waits, and draws once the first one has gone.
        auto e = makeEngine();
        std::unique_ptr<QQuickItem> first(e->view(true, root()));
        first->setSize(QSizeF(640, 360));
        e->open(live("news"), true);
        QTRY_VERIFY_WITH_TIMEOUT(videoOf(first.get())->hasFrame(), 20000);
        std::unique_ptr<QQuickItem> second(e->view(true, root()));
        second->setSize(QSizeF(640, 360));
        // Time for the event loop to run and the window to draw; without it the next check would
        // pass merely because nothing had happened yet.
        QTest::qWait(100);
        QVERIFY(!videoOf(second.get())->hasFrame());
        first.reset();
        QTRY_VERIFY_WITH_TIMEOUT(videoOf(second.get())->hasFrame(), 20000);
        QVERIFY(e->playing());
    }

    void liveViewHasNoControls()
    {
        auto e = makeEngine();
        // The flag given to view() is true for live. Nothing is opened here, so the controls
        // depend on that flag alone. The seek bar object exists in the live view as well and is
        // only hidden.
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
        QTemporaryDir debugDir;
        // Points the debug log at an empty directory before the stream is opened, so the first two
        // lines read back below come from this test.
        const qztest::EnvVar tmp("TMPDIR", debugDir.path().toUtf8());
        const qztest::EnvVar debug("QZ_DEBUG", "1");
        QSignalSpy size(e.get(), &PlayEngine::size);
        e->open(live("sd_576i"), true);
        QTRY_VERIFY_WITH_TIMEOUT(video->hasFrame(), 20000);
        QVERIFY(screen_awake::held());
        QVERIFY(!Diag::lines().filter(QRegularExpression(QStringLiteral(" mpv video \\S+ \\S+ 720x576$"))).isEmpty());
        QCOMPARE(size.last().at(0).toInt(), 720);
        QCOMPARE(size.last().at(1).toInt(), 576);
        QCOMPARE(e->prop(QStringLiteral("video-frame-info/interlaced")), QStringLiteral("yes"));
        QCOMPARE(e->prop(QStringLiteral("vf")), QString());

        // Up to 16 ticks, 32 seconds of virtual time, ending as soon as a filter is set. The test
        // thus does not fix how many ticks the watch needs, only an upper limit.
        for (int ticks = 0; ticks < 16 && e->prop(QStringLiteral("vf")).isEmpty(); ++ticks)
            Clock::get().advance(2000);
        QVERIFY2(e->prop(QStringLiteral("vf")).contains(QStringLiteral("bwdif")), qPrintable(e->prop("vf")));
        QVERIFY(Diag::lines().filter(QStringLiteral("mpv deinterlace on")).size() == 1);
        // software decoding here: libmpv's own deinterlacer stays off
        QCOMPARE(e->prop(QStringLiteral("deinterlace")), QStringLiteral("no"));
        QFile debugLog(debugDir.path() + QStringLiteral("/qz-debug.log"));
        QVERIFY(debugLog.open(QIODevice::ReadOnly));
        const QList<QByteArray> debugLines = debugLog.readAll().split('\n');
        // value() gives an empty array for a missing line, so a log that is too short fails the
        // comparison instead of reading past the end.
        QCOMPARE(debugLines.value(0), QByteArray("QZ deinterlace on"));
        QVERIFY2(debugLines.value(1).startsWith("QZ vf ") && debugLines.value(1).contains("bwdif")
                     && debugLines.value(1).contains(" hwdec "),
                 debugLines.value(1).constData());

        // A progressive channel after it is not filtered.
        e->open(live("news"), true);
        QTRY_COMPARE(e->prop(QStringLiteral("vf")), QString());
        QCOMPARE(e->prop(QStringLiteral("deinterlace")), QStringLiteral("no"));
        // Waits for the new channel's own picture size; before that, the interlaced flag could
        // still describe the 576i stream.
        QTRY_VERIFY_WITH_TIMEOUT(e->videoSize() == QSize(640, 360), 20000);
        QTRY_COMPARE(e->prop(QStringLiteral("video-frame-info/interlaced")), QStringLiteral("no"));
        // The same 16 ticks that were the limit above, this time without stopping early, so a
        // filter that came back late would be caught. The log count must stay at the one line from
        // the first channel.
        for (int i = 0; i < 16; ++i)
            Clock::get().advance(2000);
        QCOMPARE(e->prop(QStringLiteral("vf")), QString());
        QVERIFY(Diag::lines().filter(QStringLiteral("mpv deinterlace on")).size() == 1);
        e->dispose();
        QVERIFY(!screen_awake::held());
    }

    void textSubtitlesAreDrawnByTheLayer()
    {
        auto e = makeEngine();
        std::unique_ptr<QQuickItem> item(e->view(true, root()));
        item->setSize(QSizeF(640, 360));
        e->open(movie("movie_subtitles", QStringLiteral(".mkv")), false);
        QTRY_COMPARE_WITH_TIMEOUT(e->subTracks().size(), 3, 20000);
        e->setSub(e->subTracks().first());
        // mpv must not draw the subtitles itself, or they would appear twice, once in the video
        // and once in the app's layer.
        QCOMPARE(e->prop(QStringLiteral("sub-visibility")), QStringLiteral("no"));
        auto *text = item->findChild<QQuickItem *>(QStringLiteral("subtitleText"));
        auto *box = item->findChild<QQuickItem *>(QStringLiteral("subtitleBox"));
        QVERIFY(text && box);
        QTRY_VERIFY_WITH_TIMEOUT(text->property("text").toString().startsWith(QStringLiteral("Subtitle number")), 20000);
        QTRY_VERIFY(box->isVisible());
        // 640×360 is a ninth of 1920×1080: the default 32 px font is drawn at a third.
        const int px = text->property("font").value<QFont>().pixelSize();
        // 32 × 640 / 1920 is 10.67, so both cutting off and rounding are accepted.
        QVERIFY2(px == 10 || px == 11, qPrintable(QString::number(px)));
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
        // Five channels are opened in a row without waiting for any of them, so the teardown meets
        // an engine that is still busy loading.
        const char *keys[] = {"news", "sport_1080p", "sd_576i", "multi_audio", "kids"};
        for (const char *k : keys)
            e->open(live(k), true);
        QTest::qWait(50);
        if (order == 0) {
            item.reset();
            QTest::qWait(50);
            e.reset();
        } else if (order == 1) {
            // The view outlives its engine here and stays in the window for another 50 ms of event
            // handling, so it must not touch the engine that has gone.
            e.reset();
            QTest::qWait(50);
            item.reset();
        } else {
            e->dispose();
            QTest::qWait(100);
            // After dispose() the view has to have let go of the engine, since the engine is
            // deleted next while the view stays until the end of the test.
            QVERIFY(!videoOf(item.get())->engine());
            e.reset();
        }
        // The window goes on drawing, and the display may sleep again.
        QSignalSpy swapped(_view.get(), &QQuickWindow::frameSwapped);
        _view->update();
        QVERIFY(swapped.wait(5000));
        QVERIFY(!screen_awake::held());
    }
};

int main(int argc, char **argv)
{
    // Has to be set before the first window is created; the video frames are drawn through OpenGL.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QGuiApplication app(argc, argv);
    // Must come after the application object, whose constructor takes over the system's locale on
    // Unix. libmpv needs the C format for numbers, with a point and not a comma.
    std::setlocale(LC_NUMERIC, "C");
    TestVideoView t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_video_view.moc"
