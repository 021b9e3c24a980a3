#include "demopanel.h"
#include "testenv.h"
#include "xwin.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <functional>

#define STEP(call)                                                                                                     \
    do {                                                                                                               \
        call;                                                                                                          \
        if (QTest::currentTestFailed())                                                                                \
            return;                                                                                                    \
    } while (0)

// One evening of a new user with the real qzplayer on the test's X display,
// driven by key presses alone (xdotool, as a remote control would send them)
// against the demo provider. Where the player is, it tells in its log and
// shows in its window; the test waits on those, never on the clock.
class TestEvening : public QObject
{
    Q_OBJECT

    QTemporaryDir _home;
    DemoPanel _panel;
    QProcess _player;
    unsigned long _window = 0;
    QElapsedTimer _run;

    // Every log line read so far, in order, and where the current step began.
    QStringList _lines;
    qsizetype _mark = 0;
    int _shot = 0;

    QString configDir() const { return _home.path() + QStringLiteral("/config"); }
    QString dataDir() const { return _home.path() + QStringLiteral("/data"); }

    // ------------------------------------------------------------ the log

    // Reads the lines the player wrote since the last look. The player
    // writes its log file anew now and then with only its newest lines, so
    // the new lines are those after the last three already read.
    void pull()
    {
        QFile f(dataDir() + QStringLiteral("/qz-diag.log"));
        if (!f.open(QIODevice::ReadOnly))
            return;
        const QString text = QString::fromUtf8(f.readAll());
        QStringList now = text.split(QLatin1Char('\n'));
        // A line still being written waits for the next look.
        now.removeLast();
        qsizetype from = 0;
        if (!_lines.isEmpty()) {
            const qsizetype n = std::min<qsizetype>(3, _lines.size());
            const QStringList tail = _lines.mid(_lines.size() - n);
            from = -1;
            for (qsizetype k = now.size() - n; k >= 0; --k) {
                if (now.mid(k, n) == tail) {
                    from = k + n;
                    break;
                }
            }
            if (from < 0)
                return; // written anew just now: read again next time
        }
        for (qsizetype k = from; k < now.size(); ++k)
            _lines << now.at(k);
    }

    // Whether the run may go on: the player still runs and has logged no error.
    bool healthy(QString *why)
    {
        pull();
        if (_player.state() != QProcess::Running) {
            *why = QStringLiteral("the player ended (exit code %1)").arg(_player.exitCode());
            return false;
        }
        for (const QString &l : std::as_const(_lines)) {
            if (l.contains(QLatin1String("ERR"))) {
                *why = QStringLiteral("the log has an error: ") + l;
                return false;
            }
        }
        return true;
    }

    // From here on, waits look only at lines written after this point.
    void mark()
    {
        pull();
        _mark = _lines.size();
    }

    // Waits for a line written since the mark that contains `text`; the
    // mark moves past it.
    bool logShows(const QString &text, int timeoutMs = 15000, bool quiet = false)
    {
        QElapsedTimer t;
        t.start();
        QString why;
        for (;;) {
            if (!healthy(&why)) {
                qWarning("%s", qPrintable(why));
                return false;
            }
            for (qsizetype k = _mark; k < _lines.size(); ++k) {
                if (_lines.at(k).contains(text)) {
                    _mark = k + 1;
                    return true;
                }
            }
            if (t.elapsed() > timeoutMs) {
                if (quiet)
                    return false;
                qWarning("no log line with \"%s\"; the last lines:\n%s", qPrintable(text),
                         qPrintable(_lines.mid(std::max<qsizetype>(0, _lines.size() - 15)).join(QLatin1Char('\n'))));
                return false;
            }
            QTest::qWait(50);
        }
    }

    // ------------------------------------------------------------ preferences

    QJsonObject prefs() const
    {
        QFile f(configDir() + QStringLiteral("/prefs.json"));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(f.readAll()).object();
    }

    // Waits until the saved preferences satisfy `test`.
    bool prefsShow(const std::function<bool(const QJsonObject &)> &test, int timeoutMs = 10000)
    {
        QElapsedTimer t;
        t.start();
        QString why;
        while (t.elapsed() < timeoutMs) {
            if (!healthy(&why)) {
                qWarning("%s", qPrintable(why));
                return false;
            }
            if (test(prefs()))
                return true;
            QTest::qWait(50);
        }
        return false;
    }

    // The values of the saved list `key`, whatever form the store gives it.
    static QStringList listOf(const QJsonObject &prefs, const QString &key)
    {
        QStringList out;
        const QJsonValue v = prefs.value(key);
        if (v.isArray()) {
            for (const QJsonValue &e : v.toArray())
                out << e.toVariant().toString();
        } else if (v.isString()) {
            const QJsonDocument d = QJsonDocument::fromJson(v.toString().toUtf8());
            for (const QJsonValue &e : d.array())
                out << e.toVariant().toString();
        }
        return out;
    }

    // ------------------------------------------------------------ keys and pixels

    void keys(const QStringList &names)
    {
        QStringList args{QStringLiteral("key"), QStringLiteral("--window"), QString::number(_window),
                         QStringLiteral("--delay"), QStringLiteral("80")};
        QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), args + names), 0);
    }
    void key(const QString &name) { keys({name}); }
    void keyDown(const QString &name)
    {
        QCOMPARE(QProcess::execute(QStringLiteral("xdotool"),
                                   {QStringLiteral("keydown"), QStringLiteral("--window"), QString::number(_window), name}),
                 0);
    }
    void keyUp(const QString &name)
    {
        QCOMPARE(QProcess::execute(QStringLiteral("xdotool"),
                                   {QStringLiteral("keyup"), QStringLiteral("--window"), QString::number(_window), name}),
                 0);
    }

    QImage grab() const { return qztest::xwin::grab(_window); }

    // Whether two pictures differ by more than a blinking text cursor.
    static bool differ(const QImage &a, const QImage &b)
    {
        if (a.size() != b.size())
            return true;
        int changed = 0;
        for (int y = 0; y < a.height(); ++y) {
            const auto *la = reinterpret_cast<const QRgb *>(a.constScanLine(y));
            const auto *lb = reinterpret_cast<const QRgb *>(b.constScanLine(y));
            for (int x = 0; x < a.width(); ++x) {
                if (la[x] != lb[x] && ++changed > 400)
                    return true;
            }
        }
        return false;
    }

    // Waits until the window has drawn the same picture for a while (focus
    // moves and section changes ride on short animations and timers).
    bool settle(int quietMs = 600, int timeoutMs = 8000)
    {
        QElapsedTimer t;
        t.start();
        QImage last = grab();
        QElapsedTimer quiet;
        quiet.start();
        QString why;
        while (t.elapsed() < timeoutMs) {
            QTest::qWait(100);
            if (!healthy(&why)) {
                qWarning("%s", qPrintable(why));
                return false;
            }
            const QImage now = grab();
            if (differ(now, last)) {
                last = now;
                quiet.restart();
            } else if (quiet.elapsed() >= quietMs) {
                return true;
            }
        }
        qWarning("the window never came to rest");
        return false;
    }

    void shot(const QString &name)
    {
        const QString dir = qEnvironmentVariable("QZ_SHOTS_DIR", qztest::buildDir() + QStringLiteral("/shots"));
        QDir().mkpath(dir);
        const QImage img = grab();
        QVERIFY2(!img.isNull(), "the window could not be read");
        QVERIFY(img.save(dir + QStringLiteral("/evening-%1-%2.png").arg(++_shot, 2, 10, QLatin1Char('0')).arg(name)));
    }

    // Video that plays changes the picture within a second.
    void videoMoves(const char *what)
    {
        const QImage a = grab();
        QTest::qWait(1000);
        const QImage b = grab();
        QVERIFY2(!a.isNull() && !b.isNull(), what);
        QVERIFY2(differ(a, b), qPrintable(QStringLiteral("the picture stood still: ") + QLatin1String(what)));
        QString why;
        QVERIFY2(healthy(&why), qPrintable(why));
    }

    // Waits until the picture differs from `before` (the video came).
    bool pictureChangesFrom(const QImage &before, int timeoutMs = 10000)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < timeoutMs) {
            if (differ(grab(), before))
                return true;
            QTest::qWait(100);
        }
        return false;
    }

    void startPlayer()
    {
        auto e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("QZ_CONFIG_DIR"), configDir());
        e.insert(QStringLiteral("QZ_DATA_DIR"), dataDir());
        e.insert(QStringLiteral("QZ_CACHE_DIR"), _home.path() + QStringLiteral("/cache"));
        e.insert(QStringLiteral("QZ_DIRECTORY_URL"), _panel.base());
        e.insert(QStringLiteral("QZ_LOG_URL"), _panel.base());
        e.insert(QStringLiteral("QZ_UPDATE_URL"), _panel.base());
        e.insert(QStringLiteral("QZ_UPDATE_HTTP_HOSTS"), QStringLiteral("127.0.0.1"));
        e.insert(QStringLiteral("QZ_COVER_HTTP_HOSTS"), QStringLiteral("127.0.0.1"));
        e.insert(QStringLiteral("QZ_LOGO_MD5"), _panel.info().value(QStringLiteral("logo_placeholder_md5")).toString());
        e.remove(QStringLiteral("QT_QPA_PLATFORM"));
        _player.setProcessEnvironment(e);
        _player.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        _player.start(qztest::buildDir() + QStringLiteral("/qzplayer"), {});
        QVERIFY(_player.waitForStarted());
        QElapsedTimer t;
        t.start();
        while (!_window && t.elapsed() < 60000) {
            _window = qztest::xwin::find(QStringLiteral("DI Rozuzu"));
            if (!_window)
                QTest::qWait(100);
        }
        QVERIFY2(_window, "no window titled DI Rozuzu");
    }

    // Back closes what is over the picture (the channel list, the info
    // bar) one at a time, then the player.
    bool backOutOfPlayer()
    {
        for (int k = 0; k < 4; ++k) {
            key(QStringLiteral("Escape"));
            if (logShows(QStringLiteral("win close"), 1500, true))
                return true;
            QString why;
            if (!healthy(&why)) {
                qWarning("%s", qPrintable(why));
                return false;
            }
        }
        qWarning("Back did not leave the player");
        return false;
    }

    // ------------------------------------------------------------ the steps

    // The operator code leads to the provider; the pairing screen shows a
    // code, which the provider's staff confirm in their panel, and the
    // player signs in by itself.
    void pairIn()
    {
        QVERIFY(logShows(QStringLiteral("app screen login"), 30000));
        QVERIFY(settle());
        STEP(shot(QStringLiteral("login")));
        STEP(toPairing());
        shot(QStringLiteral("pairing"));
        STEP(confirmPairing());
        QVERIFY(logShows(QStringLiteral("act confirmed")));
        QVERIFY(logShows(QStringLiteral("act login ok ") + _panel.base()));
        QVERIFY(logShows(QStringLiteral("app screen home")));
        // A new profile starts on Live TV.
        QVERIFY(logShows(QStringLiteral("home open live")));
    }

    // From the server field of the sign-in screen, by the operator code, to
    // the pairing screen with its code.
    void toPairing()
    {
        key(QStringLiteral("Return")); // the server field opens its input page
        QVERIFY(settle());
        keys({QStringLiteral("D"), QStringLiteral("E"), QStringLiteral("M"), QStringLiteral("O"), QStringLiteral("0"),
              QStringLiteral("1")});
        QVERIFY(settle());
        shot(QStringLiteral("operator-code"));
        key(QStringLiteral("Return"));
        QVERIFY(logShows(QStringLiteral("act code valid")));
        QVERIFY(settle());
    }

    // What the provider's staff do with the code the customer reads out:
    // confirm it in the panel for the customer's account.
    void confirmPairing()
    {
        bool ok = false;
        const QJsonArray codes =
            QJsonDocument::fromJson(_panel.call("GET", QStringLiteral("/_demo/activate/codes"), &ok)).array();
        QVERIFY(ok);
        QStringList waiting;
        for (const QJsonValue &c : codes) {
            if (!c.toObject().value(QStringLiteral("confirmed")).toBool())
                waiting << c.toObject().value(QStringLiteral("code")).toVariant().toString();
        }
        QCOMPARE(waiting.size(), 1);
        _panel.call("POST",
                    QStringLiteral("/_demo/activate/confirm?code=%1&username=demo&password=demo")
                        .arg(QString::fromLatin1(QUrl::toPercentEncoding(waiting.first()))),
                    &ok);
        QVERIFY(ok);
    }

    // Signed out, the saved profile has the focus; the account is typed in
    // this time, past the pairing screen.
    void signInTyped()
    {
        // From the saved profile past Continue to the server field.
        key(QStringLiteral("Up"));
        QVERIFY(settle(300));
        key(QStringLiteral("Up"));
        QVERIFY(settle(300));
        shot(QStringLiteral("server-field"));
        STEP(toPairing());
        key(QStringLiteral("Return")); // "sign in with user name and password"
        QVERIFY(settle());
        keys({QStringLiteral("d"), QStringLiteral("e"), QStringLiteral("m"), QStringLiteral("o"), QStringLiteral("Return")});
        QVERIFY(settle());
        keys({QStringLiteral("d"), QStringLiteral("e"), QStringLiteral("m"), QStringLiteral("o")});
        QVERIFY(settle());
        shot(QStringLiteral("password"));
        key(QStringLiteral("Return"));
        QVERIFY(logShows(QStringLiteral("login ok ") + _panel.base()));
        QVERIFY(logShows(QStringLiteral("app screen home")));
        QVERIFY(logShows(QStringLiteral("home open ")));
        // The home screen, or the channel last watched when it starts by itself.
        if (logShows(QStringLiteral("win play "), 3000, true))
            videoMoves("the channel last watched");
        else
            QVERIFY(settle());
        shot(QStringLiteral("signed-in-again"));
    }

    // A new profile starts in the live browser: holding OK on the first
    // channel makes it a favourite; the search narrows the list.
    void favouriteAndSearch()
    {
        QVERIFY(settle());
        shot(QStringLiteral("live-browser"));
        const auto favourites = [](const QJsonObject &p) {
            QStringList all;
            for (auto it = p.begin(); it != p.end(); ++it) {
                if (it.key().startsWith(QLatin1String("fav:")))
                    all << listOf(p, it.key());
            }
            return all;
        };
        QVERIFY(favourites(prefs()).isEmpty());
        keyDown(QStringLiteral("Return"));
        const bool held = prefsShow([&](const QJsonObject &p) { return !favourites(p).isEmpty(); });
        keyUp(QStringLiteral("Return"));
        QVERIFY2(held, "holding OK made no favourite");
        QCOMPARE(favourites(prefs()), QStringList{QStringLiteral("1003")});
        QVERIFY(settle());
        shot(QStringLiteral("favourite"));

        key(QStringLiteral("Up")); // from the first row to the search box
        QVERIFY(settle(300));
        key(QStringLiteral("Return"));
        QVERIFY(settle());
        keys({QStringLiteral("n"), QStringLiteral("e"), QStringLiteral("w"), QStringLiteral("s")});
        QVERIFY(settle());
        shot(QStringLiteral("search"));
        key(QStringLiteral("Return"));
        QVERIFY(settle());
        shot(QStringLiteral("search-result"));
    }

    // A channel found full screen, zapping by arrows and by number, the
    // channel list over the picture and Back from it.
    void liveTv()
    {
        key(QStringLiteral("Down")); // from the search box to the first channel found
        QVERIFY(settle(300));
        const QImage before = grab();
        key(QStringLiteral("Return"));
        QVERIFY(logShows(QStringLiteral("win play 1003 Demo News")));
        QVERIFY(pictureChangesFrom(before));
        videoMoves("Demo News");
        shot(QStringLiteral("news"));

        key(QStringLiteral("Down"));
        QVERIFY(logShows(QStringLiteral("win play 1039 Demo World News")));
        videoMoves("Demo World News after a zap down");
        shot(QStringLiteral("zap-down"));
        key(QStringLiteral("Up"));
        QVERIFY(logShows(QStringLiteral("win play 1003 Demo News")));
        videoMoves("Demo News after a zap up");
    }

    // Back presses until the player plays `channel` live again: the first
    // may only hide the info bar.
    bool backToLive(const QString &channel)
    {
        for (int k = 0; k < 3; ++k) {
            key(QStringLiteral("Escape"));
            if (logShows(QStringLiteral("win play ") + channel, 1500, true))
                return true;
            QString why;
            if (!healthy(&why)) {
                qWarning("%s", qPrintable(why));
                return false;
            }
        }
        qWarning("Back did not return to live");
        return false;
    }

    // News keeps an archive: three presses of Left go three minutes back,
    // opened once the presses have rested; Back returns to live.
    void timeshift()
    {
        mark();
        keys({QStringLiteral("Left"), QStringLiteral("Left"), QStringLiteral("Left")});
        QVERIFY(logShows(QStringLiteral("win shift to ")));
        // The shifted stream's own picture, not the live one before it.
        QVERIFY(logShows(QStringLiteral("mpv video ")));
        videoMoves("Demo News three minutes back");
        shot(QStringLiteral("shifted"));
        QVERIFY(backToLive(QStringLiteral("1003 Demo News")));
        QVERIFY(logShows(QStringLiteral("mpv video ")));
        videoMoves("Demo News live again");
        shot(QStringLiteral("live-again"));
    }

    void numberAndList()
    {
        // Number 10, Demo Kids, is not among those found: it comes from all channels.
        keys({QStringLiteral("1"), QStringLiteral("0")});
        QVERIFY(logShows(QStringLiteral("win play 1027 Demo Kids")));
        videoMoves("Demo Kids chosen by number");
        shot(QStringLiteral("by-number"));

        QImage full = grab();
        key(QStringLiteral("Return")); // the channel list over the picture
        QVERIFY(pictureChangesFrom(full));
        QTest::qWait(400); // its slide in
        shot(QStringLiteral("channel-list"));
        videoMoves("the picture behind the channel list");
        full = grab();
        key(QStringLiteral("Escape"));
        QVERIFY(pictureChangesFrom(full));
        QTest::qWait(400);
        videoMoves("the picture after the channel list went");
        shot(QStringLiteral("list-closed"));
    }

    // In the channel list's guide of Demo Kids (an archive of a day), the
    // programme before the running one has ended: it plays from the archive.
    void catchUp()
    {
        mark();
        key(QStringLiteral("Return"));
        QVERIFY(logShows(QStringLiteral("win guide 1027: ")));
        key(QStringLiteral("Right")); // into the guide, on the programme running
        key(QStringLiteral("Up"));
        QTest::qWait(300);
        shot(QStringLiteral("guide"));
        key(QStringLiteral("Return"));
        QVERIFY(logShows(QStringLiteral("win archive 1027 ")));
        QVERIFY(logShows(QStringLiteral("mpv video ")));
        videoMoves("the programme from the archive");
        key(QStringLiteral("i"));
        QTest::qWait(300);
        shot(QStringLiteral("catch-up"));
    }

    // Waits until the side menu's dark panel stands at the right edge of the
    // window, over the bright picture.
    bool menuDrawn(int timeoutMs = 5000)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < timeoutMs) {
            const QImage img = grab();
            int dark = 0;
            int all = 0;
            for (int y = 100; y < 300 && y < img.height(); y += 4) {
                for (int x = img.width() - 400; x < img.width() - 40; x += 4) {
                    const QRgb c = img.pixel(x, y);
                    ++all;
                    if (qRed(c) < 64 && qGreen(c) < 64 && qBlue(c) < 72)
                        ++dark;
                }
            }
            if (all > 0 && dark * 10 > all * 8)
                return true;
            QTest::qWait(50);
        }
        return false;
    }

    // The remembered audio track of the channel, read from the saved
    // preferences.
    static QString rememberedAudio(const QJsonObject &p, const QString &channel)
    {
        for (auto it = p.begin(); it != p.end(); ++it) {
            if (!it.key().startsWith(QLatin1String("trk:")))
                continue;
            const QJsonValue v = it.value();
            const QJsonObject all = v.isObject() ? v.toObject() : QJsonDocument::fromJson(v.toString().toUtf8()).object();
            return all.value(channel).toObject().value(QStringLiteral("a")).toString();
        }
        return {};
    }

    // Demo Multi Audio by number (English, German, French): German from
    // the track menu, taken by the engine and kept for the channel.
    void audioTrack()
    {
        mark();
        key(QStringLiteral("6"));
        QVERIFY(logShows(QStringLiteral("win play 1015 Demo Multi Audio")));
        QVERIFY(logShows(QStringLiteral("mpv audio 1 eng ")));
        videoMoves("Demo Multi Audio");
        QCOMPARE(rememberedAudio(prefs(), QStringLiteral("1015")), QString());
        key(QStringLiteral("m"));
        // The menu takes the keys once it is drawn; before, any key closes it.
        QVERIFY2(menuDrawn(), "the track menu did not come");
        // Past "Add to favourites" and the first track.
        keys({QStringLiteral("Down"), QStringLiteral("Down")});
        QTest::qWait(300);
        shot(QStringLiteral("track-menu"));
        key(QStringLiteral("Return"));
        QVERIFY(logShows(QStringLiteral("mpv audio 2 deu ")));
        QVERIFY2(prefsShow([](const QJsonObject &p) { return rememberedAudio(p, QStringLiteral("1015")) == QLatin1String("l:deu"); }),
                 "the chosen track was not kept for the channel");
        key(QStringLiteral("i"));
        QTest::qWait(300);
        shot(QStringLiteral("audio-german"));
    }

    // A station of the Radio section: its song and the song's cover.
    void radio()
    {
        STEP(leavePlayerFor(1, QStringLiteral("radio")));
        shot(QStringLiteral("radio"));
        key(QStringLiteral("Return"));
        QVERIFY(logShows(QStringLiteral("win play 1009 RA: Demo Radio One")));
        QVERIFY(logShows(QStringLiteral("win song 1009 ")));
        // Songs change every ten seconds and the panel has covers for four
        // of its six: two songs in a row may come without one.
        QVERIFY(logShows(QStringLiteral("win cover shown"), 40000));
        QTest::qWait(300);
        shot(QStringLiteral("radio-song"));
    }

    // The player is the main screen: the other sections are in the first
    // column of its channel list.
    void leavePlayerFor(int downs, const QString &section)
    {
        mark();
        key(QStringLiteral("Return"));
        QTest::qWait(400);
        keys({QStringLiteral("Left"), QStringLiteral("Left")});
        for (int k = 0; k < 8; ++k)
            key(QStringLiteral("Up"));
        for (int k = 0; k < downs; ++k)
            key(QStringLiteral("Down"));
        QTest::qWait(300);
        shot(QStringLiteral("to-") + section);
        key(QStringLiteral("Return"));
        QVERIFY(logShows(QStringLiteral("win close ") + section));
        QVERIFY(logShows(QStringLiteral("home section ") + section));
        QVERIFY(settle());
    }

    // The rail of sections is reached sideways; its focus lands on the
    // section shown, and Down walks on to `downs` sections below it.
    void toSection(int downs, const QString &section)
    {
        key(QStringLiteral("Left"));
        QVERIFY(settle(300));
        for (int k = 0; k < downs; ++k)
            key(QStringLiteral("Down"));
        key(QStringLiteral("Return"));
        QVERIFY(logShows(QStringLiteral("home section ") + section));
        QVERIFY(settle());
    }

    // A movie, a seek, out of it and in again where it was left.
    void movie()
    {
        STEP(leavePlayerFor(2, QStringLiteral("movies"))); // past Live TV and Radio
        shot(QStringLiteral("movies"));
        // From the categories into the posters (a second Down, should the
        // first come while the focus still moved in, picks a poster below).
        key(QStringLiteral("Down"));
        QVERIFY(settle(300));
        key(QStringLiteral("Down"));
        QVERIFY(settle(300));
        shot(QStringLiteral("poster"));
        const QImage before = grab();
        key(QStringLiteral("Return"));
        QVERIFY(logShows(QStringLiteral("win vod ")));
        QVERIFY(pictureChangesFrom(before));
        videoMoves("the movie");
        key(QStringLiteral("Right")); // ten seconds on
        QTest::qWait(300);
        videoMoves("the movie after a seek");
        shot(QStringLiteral("movie-seek"));
        const auto kept = [](const QJsonObject &p) {
            for (auto it = p.begin(); it != p.end(); ++it) {
                if (it.key().startsWith(QLatin1String("vodpos:")) && !listOf(p, it.key()).isEmpty())
                    return true;
            }
            return false;
        };
        key(QStringLiteral("Escape")); // the bar goes
        key(QStringLiteral("Escape")); // and the player
        QVERIFY2(prefsShow(kept), "leaving the movie kept no position");
        QVERIFY(settle());

        key(QStringLiteral("Return"));
        QVERIFY(logShows(QStringLiteral("win vod ")));
        QVERIFY(settle(400));
        shot(QStringLiteral("resume-asked"));
        key(QStringLiteral("Return")); // "Resume"
        QTest::qWait(500);
        videoMoves("the resumed movie");
        shot(QStringLiteral("movie-resumed"));
        key(QStringLiteral("Escape"));
        key(QStringLiteral("Escape"));
        QVERIFY(settle());
    }

    // Another colour scheme and another language, then signing out.
    void settingsAndSignOut()
    {
        STEP(toSection(2, QStringLiteral("settings"))); // past Series
        shot(QStringLiteral("settings"));
        // Player is the last of the five groups; the schemes follow its
        // three switches and actions, the current one first.
        for (int k = 0; k < 4; ++k)
            key(QStringLiteral("Down"));
        key(QStringLiteral("Right"));
        QVERIFY(settle(300));
        for (int k = 0; k < 4; ++k)
            key(QStringLiteral("Down"));
        QVERIFY(settle(300));
        shot(QStringLiteral("schemes"));
        key(QStringLiteral("Return"));
        QVERIFY2(prefsShow([](const QJsonObject &p) { return p.value(QStringLiteral("scheme")).toString() == QLatin1String("midnight"); }),
                 qPrintable(QStringLiteral("scheme is ") + prefs().value(QStringLiteral("scheme")).toString()));
        QVERIFY(settle());
        shot(QStringLiteral("scheme-midnight"));

        key(QStringLiteral("Left"));
        for (int k = 0; k < 3; ++k)
            key(QStringLiteral("Up"));
        key(QStringLiteral("Right"));
        QVERIFY(settle(300));
        for (int k = 0; k < 4; ++k) // past "System default", Bulgarian, English, Russian
            key(QStringLiteral("Down"));
        key(QStringLiteral("Return"));
        QVERIFY(logShows(QStringLiteral("settings lang de")));
        QVERIFY(logShows(QStringLiteral("app screen home")));
        // All screens are built anew, in German, on the live browser.
        QVERIFY(logShows(QStringLiteral("home open live")));
        QVERIFY(settle());
        shot(QStringLiteral("german"));

        // Left twice: past the groups onto the rail, then down to Settings
        // past Radio, Movies and Series.
        key(QStringLiteral("Left"));
        QVERIFY(settle(300));
        key(QStringLiteral("Left"));
        QVERIFY(settle(300));
        keys({QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down")});
        key(QStringLiteral("Return"));
        QVERIFY(logShows(QStringLiteral("home section settings")));
        QVERIFY(settle());
        key(QStringLiteral("Right"));
        QVERIFY(settle(300));
        keys({QStringLiteral("Down"), QStringLiteral("Down")}); // past the update check and the diagnostics
        QVERIFY(settle(300));
        shot(QStringLiteral("sign-out"));
        key(QStringLiteral("Return"));
        QVERIFY(logShows(QStringLiteral("settings logout")));
        QVERIFY(logShows(QStringLiteral("app screen login")));
        QVERIFY(settle());
        shot(QStringLiteral("signed-out"));
    }

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QSKIP("needs an X display (./qz test runs this under Xvfb)");
        QVERIFY(_home.isValid());
        QVERIFY(_panel.start());
        // The player's own version is the newest: no update offer comes in between.
        bool ok = false;
        _panel.call("POST", QStringLiteral("/_demo/mode?update_code=79"), &ok);
        QVERIFY(ok);
    }

    void cleanupTestCase()
    {
        if (_player.state() != QProcess::NotRunning) {
            if (_window)
                qztest::xwin::requestClose(_window);
            if (!_player.waitForFinished(10000)) {
                _player.kill();
                _player.waitForFinished(5000);
            }
        }
        _panel.stop();
    }

    void anEvening()
    {
        _run.start();
        startPlayer();
        if (QTest::currentTestFailed())
            return;
        for (auto step : {&TestEvening::pairIn, &TestEvening::favouriteAndSearch, &TestEvening::liveTv,
                          &TestEvening::timeshift, &TestEvening::numberAndList, &TestEvening::catchUp,
                          &TestEvening::audioTrack, &TestEvening::radio, &TestEvening::movie,
                          &TestEvening::settingsAndSignOut, &TestEvening::signInTyped}) {
            (this->*step)();
            if (QTest::currentTestFailed())
                return;
        }
        qInfo("the evening took %lld ms", qint64(_run.elapsed()));
        QVERIFY(qztest::xwin::requestClose(_window));
        QVERIFY(_player.waitForFinished(20000));
        QCOMPARE(_player.exitStatus(), QProcess::NormalExit);
        QCOMPARE(_player.exitCode(), 0);
        QString why;
        pull();
        for (const QString &l : std::as_const(_lines))
            QVERIFY2(!l.contains(QLatin1String("ERR")), qPrintable(l));
    }
};

QTEST_GUILESS_MAIN(TestEvening)
#include "tst_evening.moc"
