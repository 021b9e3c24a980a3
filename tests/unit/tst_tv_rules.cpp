// The live player's pure rules: timeshift addresses and provider time stamps,
// archive windows, preview frames, audio labels, details and track chips.

#include "features/player/tv_state.h"

#include <QDateTime>
#include <QTimeZone>
#include <QtTest>

// The tests call static functions of TvState with plain values, so no player or stream takes part,
// and the current hour is passed in as a flag instead of being read from a clock.
class TestTvRules : public QObject
{
    Q_OBJECT

    static qint64 utc(int y, int mo, int d, int h, int mi, int s = 0)
    {
        // Built in UTC so that the results don't depend on the time zone of the machine. The value
        // is in milliseconds, while the offsets passed along with it are in seconds.
        return QDateTime(QDate(y, mo, d), QTime(h, mi, s), QTimeZone::utc()).toMSecsSinceEpoch();
    }

private slots:
    void timeshiftAddressInProviderTime()
    {
        // The user and password parts are already percent-encoded and must come out unchanged, not
        // encoded a second time.
        const QString base = QStringLiteral("http://p.example:8080/timeshift/us%20er/p%40ss");
        // 19:37 true time on a panel whose clock runs an hour ahead.
        QCOMPARE(TvState::tsUrlOf(base, 1003, utc(2024, 3, 10, 19, 37), 47, 3600),
                 base + QStringLiteral("/47/2024-03-10:20-37/1003.ts"));
        // Across midnight and the year behind the panel's clock.
        QCOMPARE(TvState::tsUrlOf(base, 7, utc(2024, 1, 1, 0, 5), 2, -3600),
                 base + QStringLiteral("/2/2023-12-31:23-05/7.ts"));
    }

    void providerStamps_data()
    {
        QTest::addColumn<qint64>("t");
        // QTest matches column types exactly, which is why the rows wrap the offset in qint64.
        QTest::addColumn<qint64>("offset");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("stamp");
        QTest::newRow("hour") << utc(2024, 3, 10, 19, 37, 25) << qint64(3600) << "h" << "20240310-20";
        QTest::newRow("minute") << utc(2024, 3, 10, 19, 37, 25) << qint64(3600) << "m" << "2024-03-10:20-37";
        // 23:45 plus 1800 s is 00:15 the next day, so both the day and the hour move on.
        QTest::newRow("half-hour zone") << utc(2024, 3, 10, 23, 45) << qint64(1800) << "h" << "20240311-00";
    }
    void providerStamps()
    {
        QFETCH(qint64, t);
        QFETCH(qint64, offset);
        QFETCH(QString, kind);
        QFETCH(QString, stamp);
        QCOMPARE(TvState::fmtSrvOf(t, offset, kind), stamp);
    }

    // One number carries two units: up to 31 it is days, from 32 it is hours. 72 / 24 gives 3, and
    // 50 / 24 = 2.08 is cut to 2.
    void archiveWindow_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("days");
        QTest::newRow("days") << 3 << 3;
        QTest::newRow("31 is days") << 31 << 31;
        QTest::newRow("hours from 32") << 72 << 3;
        QTest::newRow("hours, cut to whole days") << 50 << 2;
    }
    void archiveWindow()
    {
        QFETCH(int, value);
        QFETCH(int, days);
        LiveChannel c;
        c.archive = true;
        c.archiveDays = value;
        QCOMPARE(TvState::archiveWindowDays(c), days);
    }

    // A frame covers 12 seconds, so a full hour has 300. lead is the first frame that exists and n
    // the count, and -1 means there is no picture to show.
    void previewFrame_data()
    {
        QTest::addColumn<int>("minute");
        QTest::addColumn<int>("second");
        QTest::addColumn<bool>("current");
        QTest::addColumn<int>("lead");
        QTest::addColumn<int>("n");
        QTest::addColumn<int>("frame");
        // 37 × 60 + 25 = 2245 s, 2245 / 12 = 187: sheet 3, cell 37.
        QTest::newRow("20:37:25") << 37 << 25 << false << 0 << 300 << 187;
        // 59:40 is 3580 s, and 3580 / 12 gives frame 298. With 295 frames the last is 294, close
        // enough to stand in.
        QTest::newRow("past hour missing its end: its last frame") << 59 << 40 << false << 0 << 295 << 294;
        // The same gap in the current hour gives nothing, as the missing frames may still arrive.
        QTest::newRow("current hour: not there yet") << 59 << 40 << true << 0 << 295 << -1;
        // Frame 298 is too far from the last one, 199, for that to stand in.
        QTest::newRow("past hour with few frames: none") << 59 << 40 << false << 0 << 200 << -1;
        // 240 / 12 = 20 comes before lead; the next row reaches 300 / 12 = 25 exactly and is
        // accepted.
        QTest::newRow("before lead") << 4 << 0 << false << 25 << 300 << -1;
        QTest::newRow("at lead") << 5 << 0 << false << 25 << 300 << 25;
        QTest::newRow("first frame") << 0 << 11 << true << 0 << 1 << 0;
    }
    void previewFrame()
    {
        QFETCH(int, minute);
        QFETCH(int, second);
        QFETCH(bool, current);
        QFETCH(int, lead);
        QFETCH(int, n);
        QFETCH(int, frame);
        QCOMPARE(TvState::thumbFrameOf(minute, second, current, lead, n), frame);
        // A sheet holds 50 frames, ten across. 187 / 50 is sheet 3 with 37 left over: column 7,
        // row 3, each counted from zero.
        if (frame == 187) {
            QCOMPARE(frame / 50, 3);
            QCOMPARE((frame % 50) % 10, 7);
            QCOMPARE((frame % 50) / 10, 3);
        }
    }

    // Known codecs get a short label, and the description can refine it, as with HE-AAC. Other
    // names are put in capitals, and the text "null" counts as no name.
    void audioLabel_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("label");
        QTest::newRow("mp3") << "mp3float" << "MP3 (MPEG audio layer 3)" << "MP3";
        QTest::newRow("mp2") << "mp2" << "" << "MP2";
        QTest::newRow("aac") << "aac" << "AAC (Advanced Audio Coding)" << "AAC";
        QTest::newRow("he-aac") << "aac_latm" << "AAC LATM (HE-AAC)" << "HE-AAC";
        QTest::newRow("opus") << "opus" << "" << "OPUS";
        QTest::newRow("vorbis") << "vorbis" << "" << "OGG";
        QTest::newRow("flac") << "FLAC" << "" << "FLAC";
        QTest::newRow("eac3") << "eac3" << "" << "EAC3";
        QTest::newRow("other") << "pcm_s16le" << "" << "PCM_S16LE";
        QTest::newRow("null") << "null" << "" << "";
        QTest::newRow("none") << "" << "" << "";
    }
    void audioLabel()
    {
        QFETCH(QString, name);
        QFETCH(QString, description);
        QFETCH(QString, label);
        QCOMPARE(TvState::audioLabel(name, description), label);
    }

    void audioDetails_data()
    {
        QTest::addColumn<QString>("icyBr");
        QTest::addColumn<QString>("bitrate");
        QTest::addColumn<QString>("rate");
        QTest::addColumn<QString>("channels");
        QTest::addColumn<QString>("details");
        QTest::newRow("44.1 kHz stereo") << "" << "128000" << "44100" << "2" << "128 kbps  \u00B7  44.1 kHz  \u00B7  stereo";
        QTest::newRow("48 kHz mono") << "" << "" << "48000" << "1" << "48 kHz  \u00B7  mono";
        // 447999 is rounded to 448, where cutting would give 447. From the third channel on, the
        // count replaces a word.
        QTest::newRow("six channels") << "" << "447999" << "48000" << "6" << "448 kbps  \u00B7  48 kHz  \u00B7  6 ch";
        // The stream's own value is already in kbps and may be a list, of which the first number
        // is used. The decoder's value is in bits per second.
        QTest::newRow("stream's own bit rate first") << "96,96" << "128000" << "32000" << "2"
                                                      << "96 kbps  \u00B7  32 kHz  \u00B7  stereo";
        // A zero from the stream counts as unknown, so 64000 is used; the empty rate and channels
        // leave no separators behind.
        QTest::newRow("zero stream rate: the decoder's") << "0" << "64000" << "" << "" << "64 kbps";
        QTest::newRow("nothing readable") << "" << "" << "" << "" << "";
    }
    void audioDetails()
    {
        QFETCH(QString, icyBr);
        QFETCH(QString, bitrate);
        QFETCH(QString, rate);
        QFETCH(QString, channels);
        QFETCH(QString, details);
        QCOMPARE(TvState::audioDetails(icyBr, bitrate, rate, channels), details);
    }

    void chips_data()
    {
        using Chips = QList<TvState::Chip>;
        QTest::addColumn<QList<TrackInfo>>("tracks");
        QTest::addColumn<QString>("current");
        QTest::addColumn<Chips>("chips");
        // The fields go by position: id, title, language, codec. Track 4 has a title but no
        // language, and track 5 has only a codec.
        const QList<TrackInfo> five{{QStringLiteral("1"), {}, QStringLiteral("eng"), QStringLiteral("mp2")},
                                    {QStringLiteral("2"), {}, QStringLiteral("deu"), QStringLiteral("ac3")},
                                    {QStringLiteral("3"), {}, QStringLiteral("fra"), QStringLiteral("eac3")},
                                    {QStringLiteral("4"), QStringLiteral("Italiano"), {}, QStringLiteral("aac")},
                                    {QStringLiteral("5"), {}, {}, QStringLiteral("opus")}};
        // Three chips at most, with the active track moved to the front. Five tracks less three
        // leaves "+2", which is never active.
        QTest::newRow("five, the second active")
            << five << "2"
            << Chips{{"DEU \u00B7 AC3", true}, {"ENG \u00B7 MP2", false}, {"FRA \u00B7 E-AC3", false}, {"+2", false}};
        // These are tracks 3 to 5. With "auto" the first counts as active, and the title Italiano,
        // standing in for the missing language, is cut to ITA.
        QTest::newRow("three: all, in order")
            << five.mid(2) << "auto"
            << Chips{{"FRA \u00B7 E-AC3", true}, {"ITA \u00B7 AAC", false}, {"OPUS", false}};
        // The silent first track is dropped before the active mark is given out, so with "auto"
        // the mark goes to track 2.
        QTest::newRow("a track without anything to say has no chip")
            << QList<TrackInfo>{{QStringLiteral("1"), {}, {}, {}}, {QStringLiteral("2"), {}, QStringLiteral("eng"), QStringLiteral("mp3float")}}
            << "auto" << Chips{{"ENG \u00B7 MP3", true}};
    }
    void chips()
    {
        using Chips = QList<TvState::Chip>;
        QFETCH(QList<TrackInfo>, tracks);
        QFETCH(QString, current);
        QFETCH(Chips, chips);
        // Compares text, active flag and order together.
        QCOMPARE(TvState::chipsOf(tracks, current), chips);
    }
};

QTEST_MAIN(TestTvRules)
#include "tst_tv_rules.moc"
