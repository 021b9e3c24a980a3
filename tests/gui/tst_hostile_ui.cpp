// A provider that misbehaves, met through the player's own screens in a real
// window against the demo provider: signing in by server address with the
// fault on the sign-in request, by operator code with a directory that
// hangs, and a signed-in user's Live TV browser with the fault on its list
// requests. For every fault the UI thread never stops for longer than
// 100 ms, memory grows by less than kGrowthLimit, the user reads the right
// error (within the time the app allows, on the virtual clock), the stored
// preferences keep every value they held, and once the provider behaves
// again the same screen works.
//
// QZ_HOSTILE_LONG=1 runs the same rows at full size: 200 MiB of JSON
// instead of just over the 128 MiB cap, and the time-outs on real time (the
// virtual clock follows the wall clock), so a drip drips for the whole 20 s.
#include "appwindow.h"
#include "core/clock.h"
#include "core/i18n.h"
#include "core/memory.h"
#include "core/prefs_format.h"
#include "core/services.h"
#include "core/store.h"
#include "demopanel.h"
#include "features/live/live_tab.h"
#include "features/signin/activate_screen.h"
#include "features/signin/login_screen.h"
#include "provider/xtream_client.h"
#include "testenv.h"
#include "uigap.h"
#include "wait.h"

#include <QFile>
#include <QTimer>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <algorithm>

using qztest::AppWindow;

namespace {

// The longest the UI thread may be kept from its events while a provider
// misbehaves.
constexpr qint64 kGapLimitUs = 100'000;
// How much the process may grow while it meets a fault: answers are capped at
// 128 MiB (xt::maxAnswerBytes), and the transfer window, the parser and the
// screens add far less than the rest.
constexpr qint64 kGrowthLimit = 300ll << 20;

bool longForm()
{
    return qEnvironmentVariableIntValue("QZ_HOSTILE_LONG") != 0;
}

// A line of /proc/self/status in bytes ("VmHWM:", "VmRSS:").
qint64 statusBytes(const char *field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.simplified().split(' ').value(1).toLongLong() * 1024;
    }
    return 0;
}

// The peak of resident memory starts again from what is resident now.
void resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

enum Where { SignIn, OpCode, Browse };

} // namespace

class TestHostileUi : public QObject
{
    Q_OBJECT
    std::unique_ptr<DemoPanel> _panel;
    std::unique_ptr<qztest::EnvVar> _directory;
    std::unique_ptr<qztest::EnvVar> _logs;
    std::unique_ptr<qztest::TestServices> _env;
    std::unique_ptr<AppWindow> _w;
    // The virtual clock made to follow the wall clock (long form).
    QTimer _follow;
    QElapsedTimer _followWall;
    qint64 _followed = 0;

    QString base() const { return _panel->base(); }
    Store &store() { return _env->store(); }
    QQuickItem *find(const char *name) const { return _w->find(QLatin1String(name)); }
    QString text(const char *name) const
    {
        QQuickItem *it = find(name);
        return it ? it->property("text").toString() : QString();
    }
    QString focused() const { return _w->focused(); }
    template<typename State>
    State *controller(const char *screen) const
    {
        QQuickItem *it = find(screen);
        return it ? it->findChild<State *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    }
    LiveTabState *liveTab() const
    {
        QQuickItem *t = find("liveTab");
        return t ? t->property("tabState").value<LiveTabState *>() : nullptr;
    }
    void key(Qt::Key k) { QTest::keyClick(&_w->view(), k); }
    void type(const QString &s)
    {
        for (QChar c : s)
            QTest::keyClick(&_w->view(), c.toLatin1());
    }
    bool fault(const QString &query)
    {
        bool ok = false;
        _panel->call("POST", QStringLiteral("/_demo/fault?") + query, &ok);
        return ok;
    }

    // --- Getting there by keys ---------------------------------------------
    bool show()
    {
        _w = std::make_unique<AppWindow>(_env->services());
        if (!_w->show())
            return false;
        Clock::get().advance(1500); // the splash
        return true;
    }
    bool signInShown()
    {
        return qztest::waitFor([&] {
            return find("qzLoginScreen") && !find("qzSplash") && find("qzLoginScreen")->opacity() == 1.0;
        });
    }
    bool pageOpen()
    {
        return qztest::waitFor([&] { return focused() == QLatin1String("qzInputField"); });
    }
    // From the first saved profile up to the server field, and the text in.
    bool enterServer(const QString &s)
    {
        if (!qztest::waitFor([&] { return focused() == QLatin1String("qzProfile0"); }))
            return false;
        key(Qt::Key_Up);
        key(Qt::Key_Up);
        if (!qztest::waitFor([&] { return focused() == QLatin1String("qzServerField"); }))
            return false;
        key(Qt::Key_Return);
        if (!pageOpen())
            return false;
        type(s);
        key(Qt::Key_Return);
        return true;
    }
    // Username and password pages of the pairing screen, up to the password
    // typed; Enter then signs in.
    bool userPassUpToEnter()
    {
        if (!qztest::waitFor([&] { return focused() == QLatin1String("qzUserPass"); }, 10000))
            return false;
        key(Qt::Key_Return);
        if (!pageOpen())
            return false;
        if (text("qzInputField") != QLatin1String("demo")) // filled in on a second round
            type(QStringLiteral("demo"));
        key(Qt::Key_Return);
        if (!qztest::waitFor([&] { return text("qzInputTitle") == QLatin1String("Password"); }) || !pageOpen())
            return false;
        type(QStringLiteral("demo"));
        return true;
    }
    bool landsHome()
    {
        if (!qztest::waitFor([&] { return find("qzSplash") != nullptr || find("qzHomeScreen") != nullptr; }, 10000))
            return false;
        Clock::get().advance(1500);
        return qztest::waitFor([&] { return find("qzHomeScreen") && !find("qzSplash"); }, 10000);
    }
    bool listShown()
    {
        return qztest::waitFor([&] { return liveTab() && liveTab()->shownOnce() && find("liveBrowser"); }, 20000);
    }

    // --- What the user gets -------------------------------------------------
    // The error the screen shows once the attempt is over, "" while it runs
    // (and when it ended well).
    QString shownError(Where where) const
    {
        switch (where) {
        case SignIn: {
            auto *s = controller<ActivateScreenState>("qzActivateScreen");
            return s && !s->signingIn() ? text("qzSignInError") : QString();
        }
        case OpCode: {
            auto *s = controller<LoginScreenState>("qzLoginScreen");
            return s && !s->busy() ? s->error() : QString();
        }
        case Browse: {
            LiveTabState *t = liveTab();
            return t && t->load()->status() == QzLoad::Failed ? t->load()->error() : QString();
        }
        }
        return {};
    }
    bool succeeded(Where where) const
    {
        switch (where) {
        case SignIn:
            return find("qzHomeScreen") || find("qzSplash");
        case OpCode:
            return find("qzActivateScreen") != nullptr;
        case Browse:
            return liveTab() && liveTab()->shownOnce();
        }
        return false;
    }
    bool over(Where where) const { return succeeded(where) || !shownError(where).isEmpty(); }

    // The virtual clock runs with the wall clock from now on.
    void followWallClock()
    {
        _followWall.start();
        _followed = 0;
        _follow.start();
    }

    // What the test prepared in the preferences, as the file holds it.
    prefs::Values storedValues()
    {
        QCoro::waitFor(store().flush());
        QFile f(_env->prefsFile());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return prefs::decode(f.readAll()).value_or(prefs::Values{});
    }

private slots:
    void initTestCase()
    {
        qz::keepMemoryReturnable(); // as the player does at start
        _panel = std::make_unique<DemoPanel>();
        QVERIFY(_panel->start());
        _directory = std::make_unique<qztest::EnvVar>("QZ_DIRECTORY_URL", base().toUtf8());
        _logs = std::make_unique<qztest::EnvVar>("QZ_LOG_URL", base().toUtf8());
        _follow.setInterval(20);
        connect(&_follow, &QTimer::timeout, this, [this] {
            const qint64 now = _followWall.elapsed();
            Clock::get().advance(now - _followed);
            _followed = now;
        });
        if (longForm())
            qInfo("long form: full sizes, time-outs on real time");
        // The first request of a process starts the network thread and its
        // client; that is start-up work, not a fault's, so it happens here.
        qztest::TestServices env;
        XtreamClient warm(base(), QStringLiteral("demo"), QStringLiteral("demo"), nullptr,
                          [](QString, QString) -> QCoro::Task<> { co_return; });
        QVERIFY(qztest::run(warm.liveCategories()).size() > 0);
    }
    void init()
    {
        _panel->call("POST", QStringLiteral("/_demo/reset"));
        // The demo guide runs on true time: the virtual clock starts now.
        _env = std::make_unique<qztest::TestServices>(qztest::TestServices::VirtualClock,
                                                      QDateTime::currentMSecsSinceEpoch());
    }
    void cleanup()
    {
        _follow.stop();
        if (QTest::currentTestFailed() && _w)
            _w->shot(QStringLiteral("hostile-failed-") + QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-'));
        _w.reset();
        _env.reset();
        _panel->call("POST", QStringLiteral("/_demo/reset"));
    }

    void faultOnScreen_data()
    {
        QTest::addColumn<int>("where");
        QTest::addColumn<QString>("faultShort"); // kind=K&switches
        QTest::addColumn<QString>("faultLong");  // the same at full size ("" for as short)
        QTest::addColumn<qint64>("limitMs");     // the time-out that ends it, 0: it ends by itself
        QTest::addColumn<QString>("error");      // the text key shown, "" when the screen just works

        const qint64 api = XtreamClient::apiTimeoutMs;
        const qint64 dir = XtreamClient::directoryTimeoutMs;
        const QString none;
        // One row per fault, each where a user meets it first: signing in
        // by server address (the sign-in request), an operator code (the
        // directory), or the Live TV browser of a signed-in user (its lists).
        QTest::newRow("drip, sign-in") << int(SignIn) << "kind=login&drip=1" << none << api << "err_net";
        QTest::newRow("endless body, sign-in") << int(SignIn) << "kind=login&endless=1" << none << 0ll << "err_format";
        QTest::newRow("gzip bomb, sign-in") << int(SignIn) << "kind=login&gzip_bomb=1024" << none << 0ll << "err_net";
        QTest::newRow("1 GB announced, sign-in") << int(SignIn) << "kind=login&lie_length=1" << none << 0ll << "err_net";
        // Just over the 128 MiB cap; at full size 200 MiB.
        QTest::newRow("huge JSON, sign-in") << int(SignIn) << "kind=login&huge=130" << "kind=login&huge=200" << 0ll
                                            << "err_format";
        QTest::newRow("100 000 deep, sign-in") << int(SignIn) << "kind=login&deep=100000" << none << 0ll << "err_format";
        QTest::newRow("invalid UTF-8, sign-in") << int(SignIn) << "kind=login&bad_utf8=1" << none << 0ll << "err_format";
        QTest::newRow("redirect loop, sign-in") << int(SignIn) << "kind=login&redirect=loop" << none << 0ll << "err_net";
        // A redirect to another host name is followed, as a panel behind a
        // balancer needs.
        QTest::newRow("redirect to another host, sign-in") << int(SignIn) << "kind=login&redirect=host&count=1" << none
                                                           << 0ll << "";
        QTest::newRow("HTML, sign-in") << int(SignIn) << "kind=login&html=1" << none << 0ll << "err_format";
        QTest::newRow("never answered, sign-in") << int(SignIn) << "kind=login&hang=1" << none << api << "err_net";
        QTest::newRow("reset mid-body, sign-in") << int(SignIn) << "kind=login&reset=1" << none << 0ll << "err_net";
        QTest::newRow("directory hangs, operator code") << int(OpCode) << "kind=dir&hang=1" << none << dir << "err_net";
        // The same faults on the channel list a signed-in user's browser
        // loads (the home screen asks for it too; both meet the fault).
        const QString list = QStringLiteral("kind=get_live_streams&");
        QTest::newRow("drip, browse") << int(Browse) << list + "drip=1" << none << api << "err_net";
        QTest::newRow("endless body, browse") << int(Browse) << list + "endless=1" << none << 0ll << "err_format";
        QTest::newRow("gzip bomb, browse") << int(Browse) << list + "gzip_bomb=1024" << none << 0ll << "err_net";
        QTest::newRow("1 GB announced, browse") << int(Browse) << list + "lie_length=1" << none << 0ll << "err_net";
        QTest::newRow("huge JSON, browse") << int(Browse) << list + "huge=130" << list + "huge=200" << 0ll
                                           << "err_format";
        QTest::newRow("100 000 deep, browse") << int(Browse) << list + "deep=100000" << none << 0ll << "err_format";
        QTest::newRow("invalid UTF-8, browse") << int(Browse) << list + "bad_utf8=1" << none << 0ll << "err_format";
        QTest::newRow("HTML, browse") << int(Browse) << list + "html=1" << none << 0ll << "err_format";
        QTest::newRow("never answered, browse") << int(Browse) << list + "hang=1" << none << api << "err_net";
        QTest::newRow("reset mid-body, browse") << int(Browse) << list + "reset=1" << none << 0ll << "err_net";
        // Every API request waits for the one before it: slower, no error.
        QTest::newRow("one line, browse") << int(Browse) << "kind=api&one_line=1" << none << 0ll << "";
    }
    // A slow machine can hold the UI thread now and then: a row whose only
    // fault is a gap over the limit gets up to three tries, in fresh
    // surroundings each; a stall of the code shows in every one.
    void faultOnScreen()
    {
        qint64 gapUs = 0;
        for (int t = 0; t < 3; ++t) {
            if (t > 0) {
                cleanup();
                init();
            }
            gapUs = runRow();
            if (QTest::currentTestFailed() || gapUs < kGapLimitUs)
                break;
            qInfo("try %d: longest UI-thread gap %.1f ms", t + 1, gapUs / 1000.0);
        }
        QVERIFY2(gapUs < kGapLimitUs, qPrintable(QString::number(gapUs / 1000.0)));
    }

private:
    // One row; the longest UI-thread gap (own time) while the fault was met.
    qint64 runRow()
    {
        QFETCH(int, where);
        QFETCH(QString, faultShort);
        QFETCH(QString, faultLong);
        QFETCH(qint64, limitMs);
        QFETCH(QString, error);
        qint64 gapUs = -1;
        [&] {
        const Where at = Where(where);
        const QString query = longForm() && !faultLong.isEmpty() ? faultLong : faultShort;
        const bool realTime = longForm() && limitMs > 0;

        // What a user has stored: another saved profile with favourites and
        // settings of its own, and for browsing the signed-in demo account.
        Profile other;
        other.name = other.user = QStringLiteral("other");
        other.pass = QStringLiteral("other-secret");
        other.server = QStringLiteral("http://127.0.0.1:9");
        QCoro::waitFor(store().saveProfile(other));
        QCoro::waitFor(store().toggleFavorite(other.key(), 1003));
        QCoro::waitFor(store().toggleFavorite(other.key(), 1006));
        QCoro::waitFor(store().addRecent(other.key(), 1009));
        QCoro::waitFor(store().setSubLang(QStringLiteral("deu")));
        if (at == Browse) {
            Profile demo;
            demo.name = demo.user = demo.pass = QStringLiteral("demo");
            demo.server = base();
            QCoro::waitFor(store().saveProfile(demo));
            QCoro::waitFor(store().toggleFavorite(demo.key(), 1027));
            // The browser is the first section; no last channel, so it stays.
            QCoro::waitFor(store().setAutostart(true));
        } else {
            QCoro::waitFor(store().logout());
            QCoro::waitFor(store().setAutostart(false));
        }
        const prefs::Values before = storedValues();
        QVERIFY(!before.isEmpty());

        UiGapMeter meter;
        QVERIFY(meter.hasRunQueueWait());
        qint64 resident = 0;
        auto startMeasuring = [&] {
            QTest::qWait(50); // what was drawn up to here settles first
            resident = statusBytes("VmRSS:");
            resetPeak();
            meter.start();
        };

        // Up to the request that meets the fault. A signed-in user's home
        // screen asks for the lists as it opens: the fault is there first.
        if (at == Browse)
            QVERIFY(fault(query));
        QVERIFY(show());
        switch (at) {
        case SignIn:
            QVERIFY(signInShown());
            QVERIFY(enterServer(base()));
            QVERIFY(qztest::waitFor([&] { return !text("qzCode").isEmpty(); }, 10000));
            QVERIFY(userPassUpToEnter());
            QVERIFY(fault(query));
            startMeasuring();
            key(Qt::Key_Return);
            QVERIFY(controller<ActivateScreenState>("qzActivateScreen")->signingIn() || over(at));
            break;
        case OpCode:
            QVERIFY(signInShown());
            QVERIFY(fault(query));
            startMeasuring();
            QVERIFY(enterServer(QStringLiteral("DEMO01")));
            QVERIFY(controller<LoginScreenState>("qzLoginScreen")->busy() || over(at));
            break;
        case Browse:
            // Signed in, the home screen opens on the browser, whose load
            // starts with it.
            QVERIFY(qztest::waitFor([&] { return find("qzHomeScreen") && !find("qzSplash"); }, 10000));
            QVERIFY(qztest::waitFor([&] { return liveTab() != nullptr; }));
            startMeasuring(); // from the screen on, its load under way
            break;
        }

        // The attempt ends by itself, or once the time the app allows has
        // passed, not before.
        QElapsedTimer wall;
        wall.start();
        if (realTime) {
            followWallClock();
            QVERIFY(qztest::waitFor([&] { return over(at); }, int(limitMs) + 10000));
            qInfo("over after %lld ms of real time", wall.elapsed());
            QVERIFY2(wall.elapsed() >= limitMs - 1000, qPrintable(QString::number(wall.elapsed())));
        } else if (limitMs > 0) {
            QTest::qWait(300);
            QVERIFY2(!over(at), qPrintable(shownError(at)));
            Clock::get().advance(limitMs - 1);
            QTest::qWait(100);
            QVERIFY2(!over(at), qPrintable(shownError(at)));
            Clock::get().advance(1);
            QVERIFY(qztest::waitFor([&] { return over(at); }, 2000));
        } else {
            QVERIFY(qztest::waitFor([&] { return over(at); }, 60000));
        }
        const qint64 endedAfter = wall.elapsed();
        if (error.isEmpty()) {
            QVERIFY2(succeeded(at), qPrintable(shownError(at)));
        } else {
            QCOMPARE(shownError(at), I18n::get().t(error));
            QVERIFY(!succeeded(at));
        }
        // A moment on screen with the error, still measured.
        QTest::qWait(200);
        meter.stop();
        const qint64 growth = statusBytes("VmHWM:") - resident;
        _follow.stop();
        qInfo("%s: %s after %lld ms; longest UI-thread gap %.1f ms (%.1f ms by the wall clock); peak growth %lld MiB",
              QTest::currentDataTag(), error.isEmpty() ? "works" : qPrintable(error), endedAfter,
              meter.longestOwnUs() / 1000.0, meter.longestWallUs() / 1000.0, growth >> 20);
        _w->shot(QStringLiteral("hostile-") + QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-'));
        gapUs = meter.longestOwnUs();
        QVERIFY2(growth < kGrowthLimit, qPrintable(QString::number(growth >> 20)));

        // Nothing stored was lost or changed.
        const prefs::Values after = storedValues();
        for (auto it = before.cbegin(); it != before.cend(); ++it) {
            // A sign-in that went through adds its profile to the list.
            if (error.isEmpty() && at == SignIn && it.key() == QLatin1String("profiles"))
                continue;
            QVERIFY2(after.value(it.key()) == it.value(), qPrintable(it.key()));
        }
        Store reread(_env->prefsFile()); // as the next run of the player reads it
        reread.init();
        QCOMPARE(reread.password(other), std::optional<QString>(other.pass));
        if (error.isEmpty())
            return;

        // The provider behaves again: the same screen works.
        const QString kind = query.section(QLatin1Char('&'), 0, 0);
        QVERIFY(fault(kind + QStringLiteral("&clear=1")));
        switch (at) {
        case SignIn:
            QVERIFY(userPassUpToEnter());
            key(Qt::Key_Return);
            QVERIFY(landsHome());
            QVERIFY(store().active());
            QCOMPARE(store().active()->key(), base() + QStringLiteral("|demo"));
            break;
        case OpCode:
            QTRY_COMPARE(focused(), QStringLiteral("qzContinue"));
            key(Qt::Key_Return);
            QVERIFY(qztest::waitFor([&] { return find("qzActivateScreen") && !text("qzCode").isEmpty(); }, 10000));
            break;
        case Browse:
            QTRY_COMPARE(focused(), QStringLiteral("qzRetry"));
            key(Qt::Key_Return);
            QVERIFY(listShown());
            QVERIFY(liveTab()->sectionSize() > 0);
            break;
        }
        const QList<Profile> profiles = store().profiles();
        QVERIFY(std::any_of(profiles.cbegin(), profiles.cend(), [&](const Profile &p) { return p.key() == other.key(); }));
        QList<qint64> favourites = store().favorites(other.key());
        std::sort(favourites.begin(), favourites.end());
        QCOMPARE(favourites, (QList<qint64>{1003, 1006}));
        }();
        return gapUs;
    }
};

int main(int argc, char **argv)
{
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QGuiApplication app(argc, argv);
    TestHostileUi t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_hostile_ui.moc"
