/*
 * Drives the application's root window by keys and a virtual clock, and reads the outcome from QML
 * items found by object name. init gives each test fresh services; the test then makes its own
 * window on them as a local, so the window is gone before cleanup drops the services. A test that
 * needs more than the splash first advances the clock by 1500 ms. Timers of the application follow
 * that clock, while QML loading, fades and coroutines need the real event loop, so advances are
 * mostly followed by QTRY checks. Tests that need a special screen write its QML to a file and
 * open it through the navigator.
 */
#include "appwindow.h"
#include "core/clock.h"
#include "core/diag.h"
#include "core/i18n.h"
#include "core/store.h"
#include "demopanel.h"
#include "testenv.h"
#include "ui/navigator.h"
#include "ui/shell.h"
#include "ui/theme.h"

#include <QSignalSpy>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <QCoroTask>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTest>

#include <csignal>
#include <sys/resource.h>

using qztest::AppWindow;

// The root in a real window: the splash leads to the decided screen, restart
// builds everything anew from the splash, refresh keeps screens, focus and
// scroll positions.
class TestRoot : public QObject
{
    Q_OBJECT
    std::unique_ptr<qztest::TestServices> _env;

    // Opens a screen made of `qml` (a FocusScope with a screenKey) through
    // the navigator; its key.
    int openScreen(const QString &name, const QByteArray &qml)
    {
        // Each test has its own services directory, and the name makes both the file name and the
        // screen's route, so it must be unique within a test.
        const QString file = _env->dir() + QLatin1Char('/') + name + QStringLiteral(".qml");
        QFile f(file);
        // A short write counts as a failure as well. The result 0 makes the caller's QVERIFY fail,
        // so a failed write is not taken for a screen that does not load.
        if (!f.open(QIODevice::WriteOnly) || f.write(qml) != qml.size())
            return 0;
        // Closing writes out Qt's buffer; the QML engine would otherwise read an empty or cut
        // file.
        f.close();
        Navigator &nav = _env->navigator();
        nav.registerScreen(QStringLiteral("test.") + name, QUrl::fromLocalFile(file));
        nav.open(QStringLiteral("test.") + name);
        // The screen just opened is on top, so this is its key.
        return nav.top();
    }

private slots:
    void init() { _env = std::make_unique<qztest::TestServices>(qztest::TestServices::VirtualClock); }
    void cleanup() { _env.reset(); }

    void splashLeadsToSignInWithoutProfile()
    {
        AppWindow w(_env->services());
        QVERIFY(w.show());
        QCOMPARE(w.view().title(), QStringLiteral("DI Rozuzu"));
        QVERIFY(w.find(QStringLiteral("qzSplash")));
        QCOMPARE(w.find(QStringLiteral("splashName"))->property("text").toString(), QStringLiteral("DI Rozuzu"));
        // One millisecond short of the splash time, then the last one: this pins the limit at
        // exactly 1500 ms.
        Clock::get().advance(1499);
        // Lets events that are already due run, so a screen that came too early would be seen by
        // the next check.
        QCoreApplication::processEvents();
        QVERIFY(!w.find(QStringLiteral("qzLoginScreen")));
        QVERIFY(w.find(QStringLiteral("qzSplash")));
        Clock::get().advance(1);
        QTRY_VERIFY(w.find(QStringLiteral("qzLoginScreen")));
        // The two screens may overlap while one fades into the other, so the end of the splash is
        // awaited separately.
        QTRY_VERIFY(!w.find(QStringLiteral("qzSplash")));
        QTRY_COMPARE(w.find(QStringLiteral("qzLoginScreen"))->opacity(), 1.0); // faded in
        w.shot(QStringLiteral("root-signin"));
    }

    void splashCountsFromWhenTheWindowShows()
    {
        AppWindow w(_env->services());
        // The host builds the root first and shows the window later.
        QVERIFY(w.load());
        QVERIFY(w.find(QStringLiteral("qzSplash")));
        // Twice the splash time passes while the window is loaded but not shown. If the count
        // began at loading, the sign-in screen would be there by now.
        Clock::get().advance(3000);
        QTest::qWait(100);
        QVERIFY(w.find(QStringLiteral("qzSplash")));
        QVERIFY(!w.find(QStringLiteral("qzLoginScreen")));
        // Still fully transparent: the fade-in has not been spent on a window nobody sees.
        QCOMPARE(w.find(QStringLiteral("splashView"))->opacity(), 0.0);

        QVERIFY(w.show());
        // On screen: the fade-in runs, and from now on the 1500 ms.
        QTRY_VERIFY(w.find(QStringLiteral("splashView"))->opacity() > 0);
        // The 3000 ms from before do not count, so a full 1500 ms is needed again from here.
        Clock::get().advance(1499);
        QTest::qWait(50);
        QVERIFY(w.find(QStringLiteral("qzSplash")));
        QVERIFY(!w.find(QStringLiteral("qzLoginScreen")));
        Clock::get().advance(1);
        QTRY_VERIFY(w.find(QStringLiteral("qzLoginScreen")));
    }

    // Settings that do not reach the disk are said over the screen shown.
    void failedSaveIsShownOverTheScreen()
    {
        AppWindow w(_env->services());
        QVERIFY(w.show());
        Clock::get().advance(1500);
        QTRY_VERIFY(w.find(QStringLiteral("qzLoginScreen")));
        // A file-size limit of one byte fails the write as a full disk does.
        std::signal(SIGXFSZ, SIG_IGN);
        // SIGXFSZ would by default end the process at the first write past the limit. Ignored, it
        // lets the write fail with an error that the store can report.
        rlimit old{};
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit one = old;
        // Only the soft limit is lowered. The hard limit stays, so the old value can be put back
        // without privileges.
        one.rlim_cur = 1;
        setrlimit(RLIMIT_FSIZE, &one);
        // Waits for the save to finish while the limit is in force; restored too early, the write
        // could succeed.
        QCoro::waitFor(_env->store().setText(QStringLiteral("brand_name"), QStringLiteral("Acme TV")));
        // Put back before the checks, as a failed check leaves the function at once and the
        // screenshot below has to write a file itself.
        setrlimit(RLIMIT_FSIZE, &old);
        QQuickItem *bar = w.find(QStringLiteral("qzFrameMessages"));
        QVERIFY(bar);
        QTRY_VERIFY(bar->property("shown").toBool());
        QCOMPARE(w.find(QStringLiteral("qzMessage"))->property("text").toString(), QStringLiteral("Could not save settings."));
        QTest::qWait(200); // the bar fades in
        w.shot(QStringLiteral("root-save-failed"));
        // The message lasts 4000 ms on the virtual clock.
        Clock::get().advance(4000);
        QTRY_VERIFY(!bar->property("shown").toBool());
    }

    void activeProfileLeadsHome()
    {
        Store &s = _env->store();
        Profile p;
        p.name = p.user = QStringLiteral("demo");
        // No panel runs in this test: the stored profile alone has to lead to the home screen,
        // without waiting for a server.
        p.server = QStringLiteral("http://127.0.0.1:1");
        p.pass = QStringLiteral("demo");
        // Saving the profile is enough for the root to choose home; no further call selects it.
        QCoro::waitFor(s.saveProfile(p));
        QCoro::waitFor(s.setText(QStringLiteral("brand_name"), QStringLiteral("Acme TV")));
        AppWindow w(_env->services());
        QVERIFY(w.show());
        // The stored brand name takes the place of the default one on the splash already.
        QCOMPARE(w.find(QStringLiteral("splashName"))->property("text").toString(), QStringLiteral("Acme TV"));
        Clock::get().advance(1500);
        QTRY_VERIFY(w.find(QStringLiteral("qzHomeScreen")));
        // Home is the sole screen on the stack, so no sign-in screen lies beneath it to go back
        // to.
        QCOMPARE(_env->navigator().depth(), 1);
    }

    // The same panel serves both rows; they differ in whether the image exists there.
    void brandLogoLoadsThroughTheAppClientOrFallsBackToTheIcon_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("loads");
        QTest::newRow("logo") << "/images/logo/7.png" << true;
        QTest::newRow("missing") << "/images/logo/missing-7.png" << false;
    }
    void brandLogoLoadsThroughTheAppClientOrFallsBackToTheIcon()
    {
        QFETCH(QString, path);
        QFETCH(bool, loads);
        DemoPanel panel;
        QVERIFY(panel.start());
        // Stored before the window is made, so the splash starts with this logo.
        QCoro::waitFor(_env->store().setText(QStringLiteral("brand_logo"), panel.base() + path));
        AppWindow w(_env->services());
        QVERIFY(w.show());
        QQuickItem *logo = w.find(QStringLiteral("splashLogo"));
        QQuickItem *icon = w.find(QStringLiteral("splashTvIcon"));
        // Both items exist in either case; which one is visible tells the outcome.
        QVERIFY(logo && icon);
        if (loads) {
            QTRY_VERIFY(logo->isVisible());
            QVERIFY(!icon->isVisible());
            // The panel's logo is 120 × 80: drawn 120 high, in proportion.
            QCOMPARE(logo->height(), 120.0);
            // 120 × 80 scaled to a height of 120 gives 120 × 120 / 80 = 180 wide. The painted size
            // below equals the item's size, so the image fills it without empty edges.
            QCOMPARE(logo->width(), 180.0);
            QCOMPARE(logo->property("paintedWidth").toReal(), 180.0);
            QCOMPARE(logo->property("paintedHeight").toReal(), 120.0);
            const QJsonArray reqs = panel.requests(20);
            bool seen = false;
            for (const auto &r : reqs) {
                if (r.toObject().value(QStringLiteral("path")).toString() == path) {
                    // The user agent shows that the request came through the application's own
                    // client and not through the QML engine's default network access.
                    QCOMPARE(r.toObject().value(QStringLiteral("user_agent")).toString(), QStringLiteral("QZPlayer"));
                    seen = true;
                }
            }
            // The loop compares nothing if no request matches, so the request itself has to be
            // proved too.
            QVERIFY(seen);
        } else {
            QTRY_VERIFY(icon->isVisible());
            QVERIFY(!logo->isVisible());
            // The stand-in is the normal path: no error in the log.
            QTest::qWait(100);
            // The first nine characters of a log line stand before its level. Only an error that
            // also names this path fails the test; other errors do not matter here.
            for (const QString &line : Diag::lines())
                QVERIFY2(!line.mid(9).startsWith(QLatin1String("ERR ")) || !line.contains(path), qPrintable(line));
        }
        // Fade and zoom must be over before the picture is taken.
        QTRY_COMPARE(w.find(QStringLiteral("splashView"))->opacity(), 1.0);
        QTRY_COMPARE(w.find(QStringLiteral("splashView"))->scale(), 1.0);
        w.shot(QStringLiteral("root-splash-") + QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')));
    }

    void realQmlErrorsAreLogged()
    {
        AppWindow w(_env->services());
        QVERIFY(w.show());
        Clock::get().advance(1500);
        QTRY_VERIFY(w.find(QStringLiteral("qzLoginScreen")));
        // The unknown name fails when the binding is evaluated, not when the file is loaded. The
        // screen therefore still appears, and the log is the place where the error shows.
        QVERIFY(openScreen(QStringLiteral("Broken"), R"(
            import QtQuick
            FocusScope {
                objectName: "broken"
                property int screenKey: 0
                width: noSuchThing.width
            })"));
        QTRY_VERIFY(w.find(QStringLiteral("broken")));
        // Fetches the log anew at each call, since QTRY_VERIFY repeats it until the line is there.
        auto logged = [] {
            const QStringList lines = Diag::lines();
            return std::any_of(lines.begin(), lines.end(), [](const QString &l) {
                return l.mid(9).startsWith(QLatin1String("ERR ")) && l.contains(QLatin1String("noSuchThing"));
            });
        };
        QTRY_VERIFY(logged());
    }

    void refreshKeepsScreenFocusAndScroll()
    {
        AppWindow w(_env->services());
        QVERIFY(w.show());
        Clock::get().advance(1500);
        QTRY_VERIFY(w.find(QStringLiteral("qzLoginScreen")));
        // The list jumps to its current row without an animation, so contentY is settled once a
        // key is handled and can be compared exactly. The range keeps the current row between 100
        // and 300 pixels from the top.
        QVERIFY(openScreen(QStringLiteral("Scroll"), R"(
            import QtQuick
            FocusScope {
                objectName: "testScreen"
                property int screenKey: 0
                ListView {
                    id: list
                    objectName: "testList"
                    anchors.fill: parent
                    focus: true
                    model: 200
                    highlightMoveDuration: 0
                    highlightRangeMode: ListView.ApplyRange
                    preferredHighlightBegin: 100; preferredHighlightEnd: 300
                    delegate: Rectangle {
                        required property int index
                        objectName: "row" + index
                        width: 400; height: 40
                        activeFocusOnTab: true
                        color: activeFocus ? "orange" : "gray"
                    }
                }
            })"));
        QTRY_VERIFY(w.find(QStringLiteral("testList")));
        QQuickItem *screen = w.find(QStringLiteral("testScreen"));
        QQuickItem *list = w.find(QStringLiteral("testList"));
        // The arrow keys below must reach the list, so its focus is awaited first.
        QTRY_VERIFY2(list->hasActiveFocus(), qPrintable(QDebug::toString(w.view().activeFocusItem())));
        for (int i = 0; i < 30; ++i)
            QTest::keyClick(&w.view(), Qt::Key_Down);
        // Thirty rows of 40 pixels put the current one at 1200, far below the 300 pixel mark, so
        // the list must have scrolled. At a position of 0 a lost scroll position would go
        // unnoticed.
        QTRY_VERIFY(list->property("contentY").toDouble() > 0);
        const double y = list->property("contentY").toDouble();
        QQuickItem *focused = w.view().activeFocusItem();
        const int generation = QZApp::get().generation();

        // The spies are connected before the refresh, which emits both signals inside the call;
        // that is why they are counted right after it.
        QSignalSpy recolour(&Theme::get(), &Theme::changed);
        QSignalSpy retext(&I18n::get(), &I18n::langChanged);
        QZApp::get().refresh();
        QCOMPARE(recolour.count(), 1);
        QCOMPARE(retext.count(), 1);
        // Gives deletions and updates that the refresh may have queued a chance to run before the
        // state is compared.
        QCoreApplication::processEvents();
        // The same pointer as before: the screen was kept and not replaced by an equal one.
        QCOMPARE(w.find(QStringLiteral("testScreen")), screen);
        QCOMPARE(w.view().activeFocusItem(), focused);
        QCOMPARE(list->property("contentY").toDouble(), y);
        QCOMPARE(QZApp::get().generation(), generation);

        // The counterpart to refresh: the stack is empty at once, and the new splash follows
        // through the event loop. The item pointers taken above must not be used from here on.
        QZApp::get().restart();
        QCOMPARE(_env->navigator().depth(), 0);
        QTRY_VERIFY(w.find(QStringLiteral("qzSplash")));
        QVERIFY(!w.find(QStringLiteral("testScreen")));
        Clock::get().advance(1500);
        QTRY_VERIFY(w.find(QStringLiteral("qzLoginScreen")));
    }

    void dialogOfTheNavigatorAnswersByKeys()
    {
        AppWindow w(_env->services());
        QVERIFY(w.show());
        Clock::get().advance(1500);
        QTRY_VERIFY(w.find(QStringLiteral("qzLoginScreen")));
        // The outer optional tells whether an answer came, the inner one which option it was. An
        // answer without an option reads as -1 below and so differs from option 0.
        std::optional<std::optional<int>> got;
        // The last argument sets the option that has the focus at the start, here "No". The
        // callback writes to a local, so the test waits for the answer before it goes on.
        qz::whenDone(_env->navigator().ask(QStringLiteral("Leave?"), {QStringLiteral("Yes"), QStringLiteral("No")}, {}, 1),
                     [&](std::optional<int> v) { got = v; });
        QTRY_COMPARE(w.focused(), QStringLiteral("qzAskOption1"));
        QTest::keyClick(&w.view(), Qt::Key_Left);
        // The focus moves while the key is handled, so no wait is needed.
        QCOMPARE(w.focused(), QStringLiteral("qzAskOption0"));
        QTest::keyClick(&w.view(), Qt::Key_Return);
        QTRY_VERIFY(got);
        QCOMPARE(got->value_or(-1), 0);
        QTRY_VERIFY(!w.find(QStringLiteral("qzAsk")));
        QVERIFY(_env->navigator().dialogs().isEmpty());
    }

    void arrowsMoveFocusBetweenControls()
    {
        AppWindow w(_env->services());
        QVERIFY(w.show());
        Clock::get().advance(1500);
        QTRY_VERIFY(w.find(QStringLiteral("qzLoginScreen")));
        // Four cells in two columns: 0 at (0, 0), 1 at (200, 0), 2 at (0, 100) and 3 at (200,
        // 100). The one with the focus reports its activation through the screen's activated
        // property.
        QVERIFY(openScreen(QStringLiteral("Grid"), R"(
            import QtQuick
            FocusScope {
                objectName: "grid"
                property int screenKey: 0
                property int activated: -1
                Repeater {
                    model: 4
                    Rectangle {
                        required property int index
                        objectName: "cell" + index
                        x: (index % 2) * 200; y: Math.floor(index / 2) * 100
                        width: 150; height: 80
                        activeFocusOnTab: true
                        focus: index === 0
                        function activate() { parent.activated = index }
                    }
                }
            })"));
        QTRY_VERIFY(w.find(QStringLiteral("grid")));
        QQuickItem *grid = w.find(QStringLiteral("grid"));
        auto cell = [&](int i) { return w.find(QStringLiteral("cell%1").arg(i)); };
        QTRY_VERIFY(cell(0)->hasActiveFocus());
        // Right, Down and Left go from 0 to 1, 3 and 2, so each step has one clear neighbour in
        // its direction.
        QTest::keyClick(&w.view(), Qt::Key_Right);
        QVERIFY(cell(1)->hasActiveFocus());
        QTest::keyClick(&w.view(), Qt::Key_Down);
        QVERIFY(cell(3)->hasActiveFocus());
        QTest::keyClick(&w.view(), Qt::Key_Left);
        QVERIFY(cell(2)->hasActiveFocus());
        QTest::keyClick(&w.view(), Qt::Key_Right); // nothing further right than 3
        // The first Right went from 2 to 3. This one finds no cell and must leave the focus there,
        // without wrapping round to another row.
        QTest::keyClick(&w.view(), Qt::Key_Right);
        QVERIFY(cell(3)->hasActiveFocus());
        // OK in all its forms activates the focused control.
        for (int key : {int(Qt::Key_Return), int(Qt::Key_Enter), int(Qt::Key_Space), int(Qt::Key_Select)}) {
            // Reset before each key, so a 3 left by the key before cannot pass for this one.
            grid->setProperty("activated", -1);
            QTest::keyClick(&w.view(), Qt::Key(key));
            QCOMPARE(grid->property("activated").toInt(), 3);
        }
        // Tab only has to leave the cell; which control comes next is left open. Shift+Tab must
        // lead back to the same cell.
        QTest::keyClick(&w.view(), Qt::Key_Tab);
        QVERIFY(!cell(3)->hasActiveFocus());
        QTest::keyClick(&w.view(), Qt::Key_Tab, Qt::ShiftModifier);
        QVERIFY(cell(3)->hasActiveFocus());
    }
};

int main(int argc, char **argv)
{
    // Has to come before the first window is created, or Qt does not apply the choice.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QGuiApplication app(argc, argv);
    TestRoot t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_root.moc"
