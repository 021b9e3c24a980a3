// The playback engine's decision tables: the MPEG-TS hint, which libmpv
// messages are errors, fatal or kept out of the log, which subtitles libmpv
// draws, and where the picture and the subtitles go.

#include "playback/engine.h"
#include "playback/engine_rules.h"

#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace engine_rules;

// Qt Test runs each private slot as a test, and one with a matching _data slot once per row, with
// the row's name in the failure message. The names and types given to QFETCH must match the
// addColumn calls, or the test stops at run time. There is no init or cleanup here: the rules are
// called with plain values, and the one test that needs an environment sets it up itself.
class TestEngineRules : public QObject
{
    Q_OBJECT

private slots:
    // The first row meets the three conditions at once and the rows after it break one each: the
    // ending, the hint setting or the live flag. A live address with the hint on is forced only if
    // it ends in lower-case ".ts".
    void mpegTsHint_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("live");
        QTest::addColumn<bool>("hint");
        QTest::addColumn<bool>("forced");
        const QString ts = QStringLiteral("http://h:8080/live/u/p/12.ts");
        QTest::newRow("live .ts") << ts << true << true << true;
        QTest::newRow("upper-case .TS") << QStringLiteral("http://h/live/u/p/12.TS") << true << true << false;
        // The ending is looked for in the whole address, so "12.ts?x" ends in "x" and is not
        // forced, though its path ends in ".ts".
        QTest::newRow(".ts and a query") << QStringLiteral("http://h/live/u/p/12.ts?x") << true << true << false;
        QTest::newRow("hint off") << ts << true << false << false;
        QTest::newRow("not live") << ts << false << true << false;
        QTest::newRow("m3u8") << QStringLiteral("http://h/live/u/p/12.m3u8") << true << true << false;
    }
    void mpegTsHint()
    {
        QFETCH(QString, address);
        QFETCH(bool, live);
        QFETCH(bool, hint);
        QFETCH(bool, forced);
        QCOMPARE(forcesMpegTs(address, live, hint), forced);
    }

    void bitmapSubtitles_data()
    {
        QTest::addColumn<QString>("codec");
        QTest::addColumn<bool>("bitmap");
        for (const char *c : {"dvb_subtitle", "hdmv_pgs_subtitle", "dvd_subtitle", "xsub", "dvb_teletext"})
            QTest::newRow(c) << QString::fromLatin1(c) << true;
        // Surrounding white space is removed before the name is compared, but case is not folded:
        // "DVB_SUBTITLE" in the next list is not a match.
        QTest::newRow("padded") << QStringLiteral(" hdmv_pgs_subtitle\n") << true;
        // The empty codec would give its row an empty name; *c is the terminating zero there, so
        // the row is called "none" instead.
        for (const char *c : {"subrip", "ass", "webvtt", "mov_text", "", "DVB_SUBTITLE"})
            QTest::newRow(*c ? c : "none") << QString::fromLatin1(c) << false;
    }
    void bitmapSubtitles()
    {
        QFETCH(QString, codec);
        QFETCH(bool, bitmap);
        QCOMPARE(isBitmapSubCodec(codec), bitmap);
    }

    // fallbackSub returns the id of the track to switch on, or an empty string when nothing should
    // be switched on. After the id, the rows set the flags in the order selected, forced, default.
    void subtitleFallback_data()
    {
        using engine_rules::SubCandidate;
        QTest::addColumn<QList<SubCandidate>>("subs");
        QTest::addColumn<QString>("chosen");
        const SubCandidate plain1{QStringLiteral("1")}, plain2{QStringLiteral("2")};
        // Qt Test turns a plain C string in a row into a QString, so "1" fits the QString column
        // without a wrapper.
        QTest::newRow("none flagged: the first") << QList<SubCandidate>{plain1, plain2} << "1";
        QTest::newRow("a default one first") << QList<SubCandidate>{plain1, {QStringLiteral("2"), false, false, true}}
                                             << "2";
        // Track 1 is both forced and default. Being forced weighs more, so the unflagged track 2
        // is taken.
        QTest::newRow("forced ones passed over")
            << QList<SubCandidate>{{QStringLiteral("1"), false, true, true}, plain2} << "2";
        // A forced track is not used even as a last resort; the answer is empty rather than "1".
        QTest::newRow("only forced: none") << QList<SubCandidate>{{QStringLiteral("1"), false, true, false}} << "";
        // A track that is already selected ends the search, so the fallback can't override a
        // choice made elsewhere.
        QTest::newRow("one selected already") << QList<SubCandidate>{plain1, {QStringLiteral("2"), true, false, false}}
                                              << "";
        QTest::newRow("no tracks") << QList<SubCandidate>{} << "";
    }
    void subtitleFallback()
    {
        QFETCH(QList<engine_rules::SubCandidate>, subs);
        QFETCH(QString, chosen);
        QCOMPARE(engine_rules::fallbackSub(subs), chosen);
    }

    // A message is an error by its module, level and text together; it is fatal if its text also
    // says that opening or recognising the stream failed. Decoder errors are the middle case:
    // reported, but not fatal.
    void errorsAndFatal_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("level");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("error");
        QTest::addColumn<bool>("fatal");
        QTest::newRow("stream failed to open") << "stream" << "error" << "Failed to open http://x/1.ts." << true << true;
        // The fatal phrases are matched without regard to case.
        QTest::newRow("any case") << "file" << "error" << "FAILED TO OPEN something" << true << true;
        QTest::newRow("opening failed") << "cplayer" << "error" << "Opening failed or was aborted: x" << true << true;
        QTest::newRow("recognize") << "cplayer" << "error" << "Failed to recognize file format." << true << true;
        QTest::newRow("unrecognized") << "stream" << "error" << "Unrecognized file format" << true << true;
        QTest::newRow("broken audio packet") << "ad" << "error" << "Error decoding audio packet." << true << false;
        QTest::newRow("decoder error") << "vd" << "error" << "Could not open codec." << true << false;
        QTest::newRow("ffmpeg tcp") << "ffmpeg" << "error" << "tcp: Connection refused" << true << false;
        // For the module "ffmpeg" the text decides whether it is an error at all: the "tcp:" rows
        // count and the "http:" row does not, although both say "Failed to open". The next row but
        // one shows that "ffmpeg/demuxer" is not taken for "ffmpeg".
        QTest::newRow("ffmpeg tcp failed to open") << "ffmpeg" << "error" << "tcp: Failed to open x" << true << true;
        QTest::newRow("ffmpeg other") << "ffmpeg" << "error" << "http: Failed to open x" << false << false;
        QTest::newRow("ffmpeg sub-module") << "ffmpeg/demuxer" << "error" << "tcp: Failed to open" << false << false;
        QTest::newRow("warning level") << "stream" << "warn" << "Failed to open x" << false << false;
        QTest::newRow("other module") << "vo/gpu" << "error" << "Failed to open x" << false << false;
    }
    void errorsAndFatal()
    {
        QFETCH(QString, prefix);
        QFETCH(QString, level);
        QFETCH(QString, text);
        QFETCH(bool, error);
        QFETCH(bool, fatal);
        QCOMPARE(isErrorMessage(prefix, level, text), error);
        // isFatalText sees the text alone, so it must be asked together with isErrorMessage. In
        // the "warning level" row the text "Failed to open x" is a fatal phrase, yet the level
        // keeps the message from being fatal.
        QCOMPARE(isErrorMessage(prefix, level, text) && isFatalText(text), fatal);
    }

    // Text is dropped when it contains one of the decoder's noise phrases, wherever that stands in
    // the line.
    void logFilter_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("dropped");
        QTest::newRow("no frame") << "h264: no frame!" << true;
        QTest::newRow("sps_id") << "sps_id 32 out of range" << true;
        QTest::newRow("PPS") << "non-existing PPS 0 referenced" << true;
        QTest::newRow("decode_slice") << "decode_slice_header error" << true;
        // This match minds the case, unlike the fatal phrases: "PPS" is noise, "pps" is kept.
        QTest::newRow("pps lower case is kept") << "pps seen" << false;
        QTest::newRow("ordinary") << "Video --vid=1 (mpeg2video 720x576 25fps)" << false;
    }
    void logFilter()
    {
        QFETCH(QString, text);
        QFETCH(bool, dropped);
        QCOMPARE(isDroppedLogText(text), dropped);
    }

    // The arguments come as module, level, text, but the line puts the level before the module.
    // The text is trimmed, so the message's own newline does not end up in the log line.
    void logLineFormat()
    {
        QCOMPARE(logLine(QStringLiteral("ffmpeg"), QStringLiteral("error"), QStringLiteral("  tcp: refused\n")),
                 QStringLiteral("mpv error ffmpeg: tcp: refused"));
    }

    // The view is 1280x720 in each row. Fit takes the smaller of the two scales: for 640x480 that
    // is min(2, 1.5) = 1.5, giving 960x720 with (1280 - 960) / 2 = 160 on the left. Zoom takes the
    // larger, 2, giving 1280x960 with a top of (720 - 960) / 2 = -120.
    void fitRects_data()
    {
        QTest::addColumn<int>("fit");
        QTest::addColumn<QSizeF>("picture");
        QTest::addColumn<QRectF>("rect");
        const QSizeF wide(1920, 1080), tall(1080, 1920), four(640, 480);
        QTest::newRow("fit 4:3 → pillars") << int(FitMode::Fit) << four << QRectF(160, 0, 960, 720);
        // The scale is 720 / 1920 = 0.375, so the width is 405 and the left edge 437.5. The half
        // pixel is kept, not rounded.
        QTest::newRow("fit tall") << int(FitMode::Fit) << tall << QRectF(437.5, 0, 405, 720);
        QTest::newRow("fit same aspect") << int(FitMode::Fit) << wide << QRectF(0, 0, 1280, 720);
        QTest::newRow("zoom 4:3 → cropped") << int(FitMode::Zoom) << four << QRectF(0, -120, 1280, 960);
        QTest::newRow("stretch") << int(FitMode::Stretch) << four << QRectF(0, 0, 1280, 720);
        // A default QSizeF is invalid, with both sides -1. The whole view is returned before such
        // a size can enter the division.
        QTest::newRow("no picture yet") << int(FitMode::Fit) << QSizeF() << QRectF(0, 0, 1280, 720);
    }
    void fitRects()
    {
        QFETCH(int, fit);
        QFETCH(QSizeF, picture);
        QFETCH(QRectF, rect);
        QCOMPARE(fitRect(FitMode::Value(fit), QSizeF(1280, 720), picture), rect);
    }

    // A quarter turn, 90 or 270, swaps width and height; 0 and 180 leave them alone.
    void rotatedSurface()
    {
        QCOMPARE(surfaceSize(1920, 1080, 0), QSize(1920, 1080));
        QCOMPARE(surfaceSize(1920, 1080, 90), QSize(1080, 1920));
        QCOMPARE(surfaceSize(1920, 1080, 180), QSize(1920, 1080));
        QCOMPARE(surfaceSize(1920, 1080, 270), QSize(1080, 1920));
    }

    // Each part is trimmed and empty parts are left out before joining, so a blank first text does
    // not leave an empty line above the second.
    void subtitleTextAndScale()
    {
        QCOMPARE(subtitleText(QStringLiteral("  first line \n"), QStringLiteral("second")),
                 QStringLiteral("first line\nsecond"));
        QCOMPARE(subtitleText(QStringLiteral("   "), QStringLiteral("only")), QStringLiteral("only"));
        QCOMPARE(subtitleText(QString(), QString()), QString());
        QCOMPARE(subtitleScale(1920, 1080), 1.0);
        // The scale stops at 1.0: a surface twice the reference size does not enlarge the text,
        // while half the size, 960x540, halves it.
        QCOMPARE(subtitleScale(3840, 2160), 1.0);
        QCOMPARE(subtitleScale(960, 540), 0.5);
        QCOMPARE(subtitleScale(0, 540), 0.0);
    }

    // Milliseconds become seconds with four fixed decimals: 83250 / 1000 gives "83.2500". The
    // smallest step, 1 ms, stays "0.0010" and never turns into exponent notation, and the sign is
    // kept.
    void seekArgument()
    {
        QCOMPARE(seekSeconds(83'250), QStringLiteral("83.2500"));
        QCOMPARE(seekSeconds(1), QStringLiteral("0.0010"));
        QCOMPARE(seekSeconds(-500), QStringLiteral("-0.5000"));
    }

    void defaultSubtitleStyle()
    {
        const SubtitleStyle s = MpvEngine::defaultSubtitleStyle();
        QCOMPARE(s.color, QColor(Qt::white));
        QCOMPARE(s.fontSize, 32.0);
        // Black with an alpha of 0xAA, 170 of 255, so the picture shows through by about a third.
        QCOMPARE(s.background, QColor(0, 0, 0, 0xAA));
        QCOMPARE(s.lineHeight, 1.4);
        QCOMPARE(s.alignment, int(Qt::AlignHCenter));
        QCOMPARE(QList<double>({s.marginLeft, s.marginTop, s.marginRight, s.marginBottom}),
                 QList<double>({16, 0, 16, 24}));
    }

    // TMPDIR is what Qt reads for the temporary folder on Unix, so the log lands in a folder of
    // the test's own. tmp is declared first and therefore destroyed last.
    void debugLogGoesToTheTemporaryFolder()
    {
        QTemporaryDir tmp;
        const qztest::EnvVar tmpdir("TMPDIR", tmp.path().toUtf8());
        const QString path = tmp.path() + QStringLiteral("/qz-debug.log");
        qzdebug::line(QStringLiteral("QZ deinterlace on"));
        qzdebug::line(QStringLiteral("QZ vf x hwdec no"));
        // Nothing is flushed or closed between writing and reading, so each line must have reached
        // the file by the time line() returns. The second call must also append, not start the
        // file again.
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("QZ deinterlace on\nQZ vf x hwdec no\n"));
    }
};

// QTEST_MAIN creates the application object before the tests run. The .moc file has to be included
// below because a class with Q_OBJECT is declared in this source file.
QTEST_MAIN(TestEngineRules)
#include "tst_engine_rules.moc"
