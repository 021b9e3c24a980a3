// The libmpv engine with the real libmpv against the demo provider and a
// paced local stream: ready, stalls, completion, fatal texts, the MPEG-TS
// hint, tracks, the User-Agent and teardown while a stream loads.

#include "demopanel.h"
#include "engineclip.h"
#include "pacedserver.h"
#include "testenv.h"

#include "core/diag.h"
#include "playback/engine.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <memory>

using qztest::makeClip;
using qztest::makeEngine;

class TestEngine : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<qztest::TestServices> _env;
    QTemporaryDir _tmp;
    DemoPanel _panel;
    QJsonObject _special;
    QByteArray _clip;

    QString live(const char *key, const QString &ext = QStringLiteral(".ts")) const
    {
        return _panel.base() + QStringLiteral("/live/demo/demo/") + QString::number(_special[QLatin1String(key)].toInteger())
               + ext;
    }
    QString movie(const char *key, const QString &ext) const
    {
        return _panel.base() + QStringLiteral("/movie/demo/demo/") + QString::number(_special[QLatin1String(key)].toInteger())
               + ext;
    }

private slots:
    void initTestCase()
    {
        _env = std::make_unique<qztest::TestServices>();
        QVERIFY(_panel.start());
        _special = _panel.info()[QLatin1String("special")].toObject();
        QVERIFY(!_special.isEmpty());
        _clip = makeClip(_tmp.path());
        QVERIFY(!_clip.isEmpty());
    }
    // What a test reads from the log, it logged itself.
    void init() { Diag::reset(); }

    void createsWithItsOptions()
    {
        auto e = makeEngine();
        QCOMPARE(e->name(), QStringLiteral("mpv/auto"));
        QVERIFY(e->tsHint());
        QTRY_COMPARE(e->prop(QStringLiteral("demuxer-max-back-bytes")), QStringLiteral("2097152"));
        QTRY_COMPARE(e->prop(QStringLiteral("demuxer-readahead-secs")), QStringLiteral("20.000000"));
        QCOMPARE(e->prop(QStringLiteral("vid")), QStringLiteral("no"));
        QCOMPARE(e->prop(QStringLiteral("sub-visibility")), QStringLiteral("no"));
        QCOMPARE(e->prop(QStringLiteral("keep-open")), QStringLiteral("yes"));
        QCOMPARE(e->prop(QStringLiteral("network-timeout")), QStringLiteral("5.000000"));
        QVERIFY(e->prop(QStringLiteral("demuxer-lavf-o")).contains(QStringLiteral("protocol_whitelist")));
        QCOMPARE(e->prop(QStringLiteral("no-such-property")), QString());
        QCOMPARE(e->audioTrack().id, QStringLiteral("auto"));
        QCOMPARE(e->subTrack().id, QStringLiteral("auto"));
        // An option this libmpv does not know is named in the log.
        const bool known = !e->prop(QStringLiteral("option-info/subs-fallback/name")).isEmpty();
        const QStringList lines = Diag::lines();
        const bool logged = std::any_of(lines.begin(), lines.end(), [](const QString &l) {
            return l.contains(QLatin1String("mpv option subs-fallback=yes refused"));
        });
        QCOMPARE(logged, !known);
    }

    void mpegTsHint_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<bool>("live");
        QTest::addColumn<bool>("hint");
        QTest::addColumn<QString>("format");
        QTest::newRow("live .ts, hint on") << ".ts" << true << true << "mpegts";
        QTest::newRow("upper-case .TS") << ".TS" << true << true << "";
        QTest::newRow(".ts with a query") << ".ts?x=1" << true << true << "";
        QTest::newRow("hint off (radio)") << ".ts" << true << false << "";
        QTest::newRow("not live") << ".ts" << false << true << "";
        QTest::newRow("live .m3u8") << ".m3u8" << true << true << "";
    }
    void mpegTsHint()
    {
        QFETCH(QString, suffix);
        QFETCH(bool, live);
        QFETCH(bool, hint);
        QFETCH(QString, format);
        auto e = makeEngine();
        e->setTsHint(hint);
        e->open(live ? this->live("news", suffix) : movie("movie", suffix), live);
        QTRY_COMPARE(e->prop(QStringLiteral("demuxer-lavf-format")), format);
    }

    void readyWhenLivePlaysAndUserAgent()
    {
        PacedServer server(_clip, _clip.size() / 6, _clip.size() / 6);
        QVERIFY(server.start());
        auto e = makeEngine();
        QSignalSpy ready(e.get(), &PlayEngine::ready);
        QSignalSpy fatal(e.get(), &PlayEngine::fatal);
        QSignalSpy position(e.get(), &PlayEngine::position);
        e->open(server.url(), true);
        QVERIFY(ready.wait(15000));
        QVERIFY(e->playing());
        QVERIFY(position.wait(5000));
        QCOMPARE(fatal.count(), 0);
        QVERIFY(!server.userAgents().isEmpty());
        QCOMPARE(server.userAgents().first(), QStringLiteral("QZPlayer"));
    }

    void noReadyBeforeAStreamPlays()
    {
        // Opened as soon as it is made, as a player does: libmpv's first
        // word on the properties the engine watches comes after the stream
        // has begun to open, and must not pass for its start. A server that
        // never sends a byte keeps the stream from starting at all.
        PacedServer server(_clip, _clip.size() / 6, _clip.size() / 12);
        server.setHeld(true);
        QVERIFY(server.start());
        for (int round = 0; round < 5; ++round) {
            auto e = makeEngine();
            QSignalSpy ready(e.get(), &PlayEngine::ready);
            e->open(server.url(), true);
            QTRY_VERIFY(e->buffering());
            QTest::qWait(300);
            QCOMPARE(ready.count(), 0);
            QVERIFY(e->buffering());
        }
    }

    void audioTrackDoesNotCarryOverToTheNextStream()
    {
        // A track asked for while a stream still opens (a remembered one)
        // is no choice for the next stream: one with a single audio track
        // plays it, it is not left silent. libmpv carries out a request that
        // waits before those that do not, so which comes first is a race:
        // a few rounds give it the chance to show.
        auto e = makeEngine();
        for (int round = 0; round < 4; ++round) {
            e->open(live("multi_audio"), true);
            e->setAudio(TrackInfo{QStringLiteral("2")});
            e->open(live("news"), true);
            QTRY_VERIFY_WITH_TIMEOUT(!e->audioTracks().isEmpty(), 15000);
            QTRY_COMPARE_WITH_TIMEOUT(e->prop(QStringLiteral("current-tracks/audio/id")), QStringLiteral("1"), 10000);
            QCOMPARE(e->audioTrack().id, QStringLiteral("auto"));
        }
    }

    void pauseRightAfterTheOpenHolds()
    {
        // A movie paused while it still opens (the user pressed pause at
        // once) starts paused: the open's own start does not undo it.
        PacedServer server(_clip, _clip.size() / 6, _clip.size() / 12);
        server.setHeld(true);
        QVERIFY(server.start());
        auto e = makeEngine();
        e->open(server.url(), false);
        e->pause();
        server.setHeld(false);
        QTRY_VERIFY_WITH_TIMEOUT(!e->prop(QStringLiteral("time-pos")).isEmpty(), 15000);
        QCOMPARE(e->prop(QStringLiteral("pause")), QStringLiteral("yes"));
        QTRY_VERIFY(!e->playing());
        e->play();
        QTRY_VERIFY(e->playing());
        QTRY_COMPARE(e->prop(QStringLiteral("pause")), QStringLiteral("no"));
    }

    void readyAgainAfterStall_data()
    {
        QTest::addColumn<bool>("pausedDuringStall");
        QTest::newRow("playing") << false;
        QTest::newRow("paused") << true;
    }
    void readyAgainAfterStall()
    {
        QFETCH(bool, pausedDuringStall);
        // A small burst, then real time: little is read ahead, so holding the
        // stream back runs the cache dry soon.
        PacedServer server(_clip, _clip.size() / 6, _clip.size() / 12);
        QVERIFY(server.start());
        auto e = makeEngine();
        QSignalSpy ready(e.get(), &PlayEngine::ready);
        e->open(server.url(), true);
        QVERIFY(ready.wait(15000));

        server.setHeld(true);
        QTRY_VERIFY_WITH_TIMEOUT(e->buffering() && e->prop(QStringLiteral("paused-for-cache")) == QLatin1String("yes"),
                                 20000);
        if (pausedDuringStall) {
            e->pause();
            QTRY_VERIFY(!e->playing());
        }
        const int before = ready.count();
        server.setHeld(false);
        if (pausedDuringStall) {
            QTRY_VERIFY_WITH_TIMEOUT(!e->buffering(), 20000);
            QTest::qWait(200);
            QCOMPARE(ready.count(), before);
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(ready.count(), before + 1, 20000);
            QVERIFY(!e->buffering());
        }
    }

    void movieEndSendsCompleted()
    {
        auto e = makeEngine();
        QSignalSpy ready(e.get(), &PlayEngine::ready);
        QSignalSpy fatal(e.get(), &PlayEngine::fatal);
        e->open(movie("movie", QStringLiteral(".mp4")), false);
        QVERIFY(ready.wait(15000));
        QTRY_VERIFY(e->duration() > 0);
        e->seekTo(e->duration() - 1500);
        QTRY_VERIFY_WITH_TIMEOUT(!fatal.isEmpty(), 15000);
        QCoreApplication::processEvents();
        QCOMPARE(fatal.count(), 1);
        QCOMPARE(fatal.first().first().toString(), QStringLiteral("completed"));
        QVERIFY(e->completed());
        QVERIFY(!e->playing());
        QVERIFY(e->audioTracks().isEmpty());
        // The next stream plays.
        ready.clear();
        e->open(live("news"), true);
        QVERIFY(ready.wait(15000));
        QVERIFY(e->playing());
        QVERIFY(!e->completed());
    }

    void missingAddressIsFatal_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("unknown channel") << QStringLiteral("/live/demo/demo/987654321.ts");
        QTest::newRow("no such file") << QStringLiteral("file:///nonexistent/dir/clip.ts");
        QTest::newRow("nobody listening") << QStringLiteral("http://127.0.0.1:1/live.ts");
    }
    void missingAddressIsFatal()
    {
        QFETCH(QString, address);
        if (address.startsWith(QLatin1Char('/')))
            address = _panel.base() + address;
        auto e = makeEngine();
        QSignalSpy fatal(e.get(), &PlayEngine::fatal);
        QSignalSpy ready(e.get(), &PlayEngine::ready);
        e->open(address, true);
        QVERIFY(fatal.wait(15000));
        // A stream that never opened has not started: no ready after it.
        QTRY_VERIFY(!e->buffering());
        QCoreApplication::processEvents();
        QCOMPARE(ready.count(), 0);
        const QString text = fatal.first().first().toString();
        QVERIFY2(text != QLatin1String("completed"), qPrintable(text));
        QVERIFY2(text.toLower().contains(QLatin1String("fail")) || text.toLower().contains(QLatin1String("format")),
                 qPrintable(text));
        // The account's password in the address is not shown.
        QVERIFY2(!text.contains(QLatin1String("/demo/demo/")), qPrintable(text));
    }

    void brokenPacketsAreNotFatal()
    {
        QByteArray broken = _clip;
        // Garbage in the payload of the packets (their headers stay) over a
        // stretch in the middle of the stream: the audio (what this engine
        // decodes without a video output) loses its frame headers there.
        const qsizetype from = broken.size() / 3 / 188 * 188;
        for (qsizetype p = from; p < from + 188 * 400 && p + 188 <= broken.size(); p += 188) {
            const int pid = ((uchar(broken[p + 1]) & 0x1f) << 8) | uchar(broken[p + 2]);
            if (pid == 0 || pid == 0x11 || pid == 0x1000) // the tables stay readable
                continue;
            for (int i = 4; i < 188; ++i)
                broken[p + i] = char(broken[p + i] ^ 0x5a);
        }
        PacedServer server(broken, broken.size() / 6, broken.size());
        QVERIFY(server.start());
        auto e = makeEngine();
        QSignalSpy ready(e.get(), &PlayEngine::ready);
        QSignalSpy fatal(e.get(), &PlayEngine::fatal);
        e->open(server.url(), true);
        QVERIFY(ready.wait(15000));
        QTRY_VERIFY_WITH_TIMEOUT(e->pos() > 4000, 15000);
        QCOMPARE(fatal.count(), 0);
        // libmpv did notice the damage.
        const QStringList lines = Diag::lines();
        QVERIFY2(std::any_of(lines.begin(), lines.end(), [](const QString &l) {
                     return l.contains(QLatin1String("corrupt")) || l.contains(QLatin1String("mpv error"));
                 }),
                 qPrintable(lines.join(QLatin1Char('\n'))));
    }

    void tracksWithoutPseudoTracks()
    {
        auto e = makeEngine();
        QSignalSpy tracks(e.get(), &MpvEngine::tracksStream);
        e->open(live("multi_audio"), true);
        QTRY_COMPARE_WITH_TIMEOUT(e->audioTracks().size(), 3, 15000);
        QStringList langs;
        for (const TrackInfo &t : e->audioTracks()) {
            QVERIFY(t.id != QLatin1String("auto") && t.id != QLatin1String("no"));
            langs << t.language;
        }
        QCOMPARE(langs, (QStringList{QStringLiteral("eng"), QStringLiteral("deu"), QStringLiteral("fra")}));
        QCOMPARE(e->audioTracks().at(2).codec, QStringLiteral("ac3"));
        e->setAudio(e->audioTracks().at(1));
        QCOMPARE(e->audioTrack().language, QStringLiteral("deu"));
        QTRY_COMPARE(e->prop(QStringLiteral("aid")), e->audioTracks().at(1).id);

        // Zapping: the lists empty and the choices are "auto" again.
        e->open(live("news"), true);
        QCOMPARE(e->audioTrack().id, QStringLiteral("auto"));
        QVERIFY(e->audioTracks().isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(e->audioTracks().size(), 1, 15000);
    }

    void textSubtitlesAreTheAppsToDraw()
    {
        auto e = makeEngine();
        e->open(movie("movie_subtitles", QStringLiteral(".mkv")), false);
        QTRY_COMPARE_WITH_TIMEOUT(e->subTracks().size(), 3, 15000);
        const TrackInfo srt = e->subTracks().first();
        QCOMPARE(srt.codec, QStringLiteral("subrip"));
        QCOMPARE(srt.language, QStringLiteral("eng"));
        e->setSub(srt);
        QCOMPARE(e->subTrack(), srt);
        QCOMPARE(e->prop(QStringLiteral("sub-visibility")), QStringLiteral("no"));
        QVERIFY(Diag::lines().last().endsWith(QStringLiteral("mpv subs codec=subrip bitmap=false")));
        QTRY_VERIFY_WITH_TIMEOUT(e->subtitleText().startsWith(QStringLiteral("Subtitle number")), 15000);

        e->setSub(TrackInfo{QStringLiteral("no")});
        QCOMPARE(e->prop(QStringLiteral("sub-visibility")), QStringLiteral("no"));
        QTRY_COMPARE(e->subtitleText(), QString());
    }

    void subtitleFallback_data()
    {
        QTest::addColumn<QString>("chosen"); // what the caller chose right after the open; "" nothing
        QTest::addColumn<QString>("shown");  // the subtitle track libmpv shows then; "" none
        QTest::addColumn<QString>("text");   // how its cues begin
        // No track is flagged default and no language is asked for: libmpv
        // alone shows none; the first full track is shown, as subs-fallback does.
        QTest::newRow("nothing chosen") << "" << "1" << "Subtitle number";
        QTest::newRow("switched off") << "no" << "" << "";
        QTest::newRow("another track chosen") << "3" << "3" << "Sous-titre";
    }
    void subtitleFallback()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, shown);
        QFETCH(QString, text);
        auto e = makeEngine();
        QSignalSpy ready(e.get(), &PlayEngine::ready);
        e->open(movie("movie_subtitles", QStringLiteral(".mkv")), false);
        if (!chosen.isEmpty())
            e->setSub(TrackInfo{chosen});
        QVERIFY(ready.wait(15000));
        QCOMPARE(e->subTracks().size(), 3);
        QTRY_COMPARE(e->prop(QStringLiteral("current-tracks/sub/id")), shown);
        // The engine's own choice stays what the caller made of it.
        QCOMPARE(e->subTrack().id, chosen.isEmpty() ? QStringLiteral("auto") : chosen);
        if (text.isEmpty()) {
            QTRY_VERIFY_WITH_TIMEOUT(e->pos() > 6000, 15000); // past the first two cues
            QCOMPARE(e->subtitleText(), QString());
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(e->subtitleText().startsWith(text), 15000);
        }
        QCOMPARE(e->prop(QStringLiteral("sub-visibility")), QStringLiteral("no"));

        // A choice does not carry over to the next open: the same movie again
        // without a choice shows the first full track.
        e->open(movie("movie_subtitles", QStringLiteral(".mkv")), false);
        QCOMPARE(e->subTrack().id, QStringLiteral("auto"));
        QVERIFY(ready.wait(15000));
        QTRY_COMPARE(e->prop(QStringLiteral("current-tracks/sub/id")), QStringLiteral("1"));
    }

    void subtitleVisibilityFollowsEveryTrackChange()
    {
        auto e = makeEngine();
        e->open(movie("movie_subtitles", QStringLiteral(".mkv")), false);
        QTRY_COMPARE_WITH_TIMEOUT(e->prop(QStringLiteral("current-tracks/sub/id")), QStringLiteral("1"), 15000);
        // The lines the visibility rule wrote since a mark, oldest first.
        auto subsSince = [](const QString &mark) {
            QStringList out;
            for (const QString &l : Diag::lines()) {
                if (l.mid(9) == mark)
                    out.clear();
                else if (l.mid(9).startsWith(QLatin1String("mpv subs codec=")))
                    out << l.mid(9);
            }
            return out;
        };
        const QString mark = QStringLiteral("test: tracks change");
        QTest::qWait(300);
        Diag::add(mark);
        // libmpv itself moves to another track of the same codec (not through setSub).
        QVERIFY(e->setProp(QStringLiteral("sid"), QStringLiteral("3")));
        QTRY_COMPARE(subsSince(mark), QStringList{QStringLiteral("mpv subs codec=subrip bitmap=false")});
        QTRY_VERIFY_WITH_TIMEOUT(e->subtitleText().startsWith(QStringLiteral("Sous-titre")), 15000);
        // And to the ASS track; an audio change runs it too.
        QVERIFY(e->setProp(QStringLiteral("sid"), QStringLiteral("2")));
        QTRY_COMPARE(subsSince(mark).size(), 2);
        QCOMPARE(subsSince(mark).last(), QStringLiteral("mpv subs codec=ass bitmap=false"));
        QVERIFY(e->setProp(QStringLiteral("aid"), QStringLiteral("no")));
        QTRY_COMPARE(subsSince(mark).size(), 3);
    }

    void logsThroughTheDiagnosticLog()
    {
        auto e = makeEngine();
        QSignalSpy ready(e.get(), &PlayEngine::ready);
        e->open(live("news"), true);
        QVERIFY(ready.wait(15000));
        const QStringList lines = Diag::lines();
        bool mpvLine = false;
        for (const QString &l : lines) {
            const QString text = l.mid(9); // after "HH:mm:ss "
            if (text.startsWith(QLatin1String("mpv info ")) || text.startsWith(QLatin1String("mpv warn ")))
                mpvLine = true;
            QVERIFY2(!text.contains(QLatin1String("no frame")) && !text.contains(QLatin1String("sps_id")),
                     qPrintable(text));
        }
        QVERIFY(mpvLine);
    }

    void teardownWhileLoading_data()
    {
        QTest::addColumn<int>("zaps");
        QTest::addColumn<bool>("dispose");
        QTest::newRow("open then dispose") << 1 << true;
        QTest::newRow("five quick zaps then dispose") << 5 << true;
        QTest::newRow("open then destroyed without dispose") << 1 << false;
    }
    void teardownWhileLoading()
    {
        QFETCH(int, zaps);
        QFETCH(bool, dispose);
        const char *keys[] = {"news", "sport_1080p", "sd_576i", "multi_audio", "kids"};
        auto e = makeEngine();
        QSignalSpy fatal(e.get(), &PlayEngine::fatal);
        for (int i = 0; i < zaps; ++i)
            e->open(live(keys[i % 5]), true);
        if (dispose) {
            e->dispose();
            QVERIFY(e->isDisposed());
            QCOMPARE(e->prop(QStringLiteral("pause")), QString());
            e->play(); // nothing happens after dispose
            QCoreApplication::processEvents();
        }
        e.reset();
        QCoreApplication::processEvents();
        // Going while a stream loads is no failure of the stream.
        QCOMPARE(fatal.count(), 0);
    }
};

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    TestEngine t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_engine.moc"
