#include "appwindow.h"
#include "core/clock.h"
#include "core/config.h"
#include "app/startup.h"
#include "ui/shell.h"
#include "core/store.h"
#include "testenv.h"
#include "core/i18n.h"
#include "ui/theme.h"

#include <QSignalSpy>
#include "demopanel.h"
#include "core/qzhttp.h"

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
    std::unique_ptr<QTemporaryDir> _home;

    static QQuickItem *pushScrollScreen(AppWindow &w)
    {
        QQuickItem *stack = w.find(QStringLiteral("qzStack"));
        auto *c = new QQmlComponent(w.view().engine(), stack);
        c->setData(R"(
            import QtQuick
            FocusScope {
                objectName: "testScreen"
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
            })", QUrl(QStringLiteral("qrc:/test/Scroll.qml")));
        if (c->isError())
            qWarning() << c->errors();
        QVariant item;
        QMetaObject::invokeMethod(w.find(QStringLiteral("qzAppFrame")), "pushScreen", Q_RETURN_ARG(QVariant, item),
                                  Q_ARG(QVariant, QVariant::fromValue(c)), Q_ARG(QVariant, QVariant()));
        return qvariant_cast<QQuickItem *>(item);
    }

private slots:
    void init()
    {
        _home = qztest::isolateConfig();
        Clock::get().setVirtual(1'700'000'000'000);
    }
    void cleanup() { Clock::get().setReal(); }

    void splashLeadsToSignInWithoutProfile()
    {
        AppWindow w;
        QVERIFY(w.show());
        QCOMPARE(w.view().title(), QStringLiteral("DI Rozuzu"));
        QVERIFY(w.find(QStringLiteral("qzSplash")));
        QCOMPARE(w.find(QStringLiteral("splashName"))->property("text").toString(), QStringLiteral("DI Rozuzu"));
        Clock::get().advance(1499);
        QTest::qWait(50);
        QVERIFY(!w.find(QStringLiteral("qzLoginScreen")));
        Clock::get().advance(1);
        QTRY_VERIFY(w.find(QStringLiteral("qzLoginScreen")));
        QTRY_VERIFY(!w.find(QStringLiteral("qzSplash")));
        w.shot(QStringLiteral("root-signin"));
    }

    // Settings that do not reach the disk are said over the screen shown.
    void failedSaveIsShownOverTheScreen()
    {
        AppWindow w;
        QVERIFY(w.show());
        Clock::get().advance(1500);
        QTRY_VERIFY(w.find(QStringLiteral("qzLoginScreen")));
        // A file-size limit of one byte fails the write as a full disk does.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit old{};
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit one = old;
        one.rlim_cur = 1;
        setrlimit(RLIMIT_FSIZE, &one);
        QCoro::waitFor(Store::get().setText(QStringLiteral("brand_name"), QStringLiteral("Acme TV")));
        setrlimit(RLIMIT_FSIZE, &old);
        QQuickItem *bar = w.find(QStringLiteral("qzFrameMessages"));
        QVERIFY(bar);
        QTRY_VERIFY(bar->property("shown").toBool());
        QCOMPARE(w.find(QStringLiteral("qzMessage"))->property("text").toString(), QStringLiteral("Could not save settings."));
        QTest::qWait(200); // the bar fades in
        w.shot(QStringLiteral("root-save-failed"));
        Clock::get().advance(4000);
        QTRY_VERIFY(!bar->property("shown").toBool());
    }

    void activeProfileLeadsHome()
    {
        {
            Store s(Config::get().configDir + QStringLiteral("/prefs.json"));
            s.init();
            Profile p;
            p.name = p.user = QStringLiteral("demo");
            p.server = QStringLiteral("http://127.0.0.1:1");
            p.pass = QStringLiteral("demo");
            QCoro::waitFor(s.saveProfile(p));
            QCoro::waitFor(s.setText(QStringLiteral("brand_name"), QStringLiteral("Acme TV")));
        }
        AppWindow w;
        QVERIFY(w.show());
        QCOMPARE(w.find(QStringLiteral("splashName"))->property("text").toString(), QStringLiteral("Acme TV"));
        Clock::get().advance(1500);
        QTRY_VERIFY(w.find(QStringLiteral("qzHomeScreen")));
    }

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
        {
            Store s(Config::get().configDir + QStringLiteral("/prefs.json"));
            s.init();
            QCoro::waitFor(s.setText(QStringLiteral("brand_logo"), panel.base() + path));
        }
        AppWindow w;
        QVERIFY(w.show());
        QQuickItem *logo = w.find(QStringLiteral("splashLogo"));
        QQuickItem *icon = w.find(QStringLiteral("splashTvIcon"));
        QVERIFY(logo && icon);
        if (loads) {
            QTRY_VERIFY(logo->isVisible());
            QVERIFY(!icon->isVisible());
            QCOMPARE(logo->height(), 120.0);
            const QJsonArray reqs = panel.requests(20);
            bool seen = false;
            for (const auto &r : reqs) {
                if (r.toObject().value(QStringLiteral("path")).toString() == path) {
                    QCOMPARE(r.toObject().value(QStringLiteral("user_agent")).toString(), QStringLiteral("QZPlayer"));
                    seen = true;
                }
            }
            QVERIFY(seen);
        } else {
            QTRY_VERIFY(icon->isVisible());
            QVERIFY(!logo->isVisible());
        }
    }

    void refreshKeepsScreenFocusAndScroll()
    {
        AppWindow w;
        QVERIFY(w.show());
        Clock::get().advance(1500);
        QTRY_VERIFY(w.find(QStringLiteral("qzLoginScreen")));
        QQuickItem *screen = pushScrollScreen(w);
        QVERIFY(screen);
        QQuickItem *list = w.find(QStringLiteral("testList"));
        QVERIFY(list);
        QTRY_VERIFY2(list->hasActiveFocus(), qPrintable(QDebug::toString(w.view().activeFocusItem())));
        for (int i = 0; i < 30; ++i)
            QTest::keyClick(&w.view(), Qt::Key_Down);
        QTRY_VERIFY(list->property("contentY").toDouble() > 0);
        const double y = list->property("contentY").toDouble();
        QQuickItem *focused = w.view().activeFocusItem();
        const int generation = QZApp::get().generation();

        QSignalSpy recolour(&Theme::get(), &Theme::changed);
        QSignalSpy retext(&I18n::get(), &I18n::langChanged);
        QZApp::get().refresh();
        QCOMPARE(recolour.count(), 1);
        QCOMPARE(retext.count(), 1);
        QTest::qWait(50);
        QCOMPARE(w.find(QStringLiteral("testScreen")), screen);
        QCOMPARE(w.view().activeFocusItem(), focused);
        QCOMPARE(list->property("contentY").toDouble(), y);
        QCOMPARE(QZApp::get().generation(), generation);

        QZApp::get().restart();
        QTRY_VERIFY(w.find(QStringLiteral("qzSplash")));
        QVERIFY(!w.find(QStringLiteral("testScreen")));
        Clock::get().advance(1500);
        QTRY_VERIFY(w.find(QStringLiteral("qzLoginScreen")));
    }

    void arrowsMoveFocusBetweenControls()
    {
        AppWindow w;
        QVERIFY(w.show());
        Clock::get().advance(1500);
        QTRY_VERIFY(w.find(QStringLiteral("qzLoginScreen")));
        QQuickItem *stack = w.find(QStringLiteral("qzStack"));
        auto *c = new QQmlComponent(w.view().engine(), stack);
        c->setData(R"(
            import QtQuick
            FocusScope {
                objectName: "grid"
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
            })", QUrl(QStringLiteral("qrc:/test/Grid.qml")));
        QVariant item;
        QMetaObject::invokeMethod(w.find(QStringLiteral("qzAppFrame")), "pushScreen", Q_RETURN_ARG(QVariant, item),
                                  Q_ARG(QVariant, QVariant::fromValue(c)), Q_ARG(QVariant, QVariant()));
        auto *grid = qvariant_cast<QQuickItem *>(item);
        QVERIFY(grid);
        auto cell = [&](int i) { return w.find(QStringLiteral("cell%1").arg(i)); };
        QTRY_VERIFY(cell(0)->hasActiveFocus());
        QTest::keyClick(&w.view(), Qt::Key_Right);
        QVERIFY(cell(1)->hasActiveFocus());
        QTest::keyClick(&w.view(), Qt::Key_Down);
        QVERIFY(cell(3)->hasActiveFocus());
        QTest::keyClick(&w.view(), Qt::Key_Left);
        QVERIFY(cell(2)->hasActiveFocus());
        QTest::keyClick(&w.view(), Qt::Key_Right); // nothing further right than 3
        QTest::keyClick(&w.view(), Qt::Key_Right);
        QVERIFY(cell(3)->hasActiveFocus());
        // OK in all its forms activates the focused control.
        for (int key : {int(Qt::Key_Return), int(Qt::Key_Enter), int(Qt::Key_Space), int(Qt::Key_Select)}) {
            grid->setProperty("activated", -1);
            QTest::keyClick(&w.view(), Qt::Key(key));
            QCOMPARE(grid->property("activated").toInt(), 3);
        }
        QTest::keyClick(&w.view(), Qt::Key_Tab);
        QVERIFY(!cell(3)->hasActiveFocus());
        QTest::keyClick(&w.view(), Qt::Key_Tab, Qt::ShiftModifier);
        QVERIFY(cell(3)->hasActiveFocus());
    }
};

int main(int argc, char **argv)
{
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QGuiApplication app(argc, argv);
    TestRoot t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_root.moc"
