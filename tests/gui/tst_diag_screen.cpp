// The diagnostics screen in the app's frame in a real window, on the core
// prepared as at start (host plug-ins, settings store, log opened in the
// host's folder), opened through the navigator: it shows the summary and the
// newest 45 lines, its list has the focus, Page Down scrolls it through the
// root key map, Back and the back arrow close it. Also: toolkit errors reach
// the log as "ERR " lines.

#include "appwindow.h"
#include "core/clock.h"
#include "core/config.h"
#include "core/diag.h"
#include "features/diagnostics/diag_screen.h"
#include "features/diagnostics/screens.h"
#include "items.h"
#include "testenv.h"
#include "ui/navigator.h"
#include "wait.h"

#include <QFile>
#include <QFontInfo>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTest>

using qztest::repeaterItem;

class TestDiagScreen : public QObject
{
    Q_OBJECT

    std::unique_ptr<qztest::EnvVar> _logUrl;
    std::unique_ptr<qztest::TestServices> _env;
    std::unique_ptr<qztest::AppWindow> _w;

    // The diagnostics screen opened over the sign-in screen; its key.
    int openScreen()
    {
        Navigator &nav = _env->navigator();
        nav.open(diagnostics::diagScreen);
        const int key = nav.top();
        return qztest::waitFor([&] { return _w->find(QStringLiteral("qzDiagScreen")) != nullptr; }) ? key : 0;
    }

private slots:
    void init()
    {
        _logUrl = std::make_unique<qztest::EnvVar>("QZ_LOG_URL", "off:");
        _env = std::make_unique<qztest::TestServices>(qztest::TestServices::VirtualClock);
        _w = std::make_unique<qztest::AppWindow>(_env->services());
        QVERIFY(_w->show());
        Clock::get().advance(1500);
        QTRY_VERIFY(_w->find(QStringLiteral("qzLoginScreen")));
    }

    void cleanup()
    {
        _w.reset();
        _env.reset();
        _logUrl.reset();
    }

    void logOpensInTheHostsFolder()
    {
        QTRY_VERIFY(!Diag::deviceId().isEmpty()); // init has run through
        QCOMPARE(Diag::logFile(), Config::get().dataDir + QStringLiteral("/qz-diag.log"));
        Diag::sync(); // the writer thread has caught up
        QFile f(Diag::logFile());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.readAll().contains(" --- старт "));
    }

    void toolkitErrorsAreLogged()
    {
        QQmlComponent c(_w->view().engine());
        c.setData("import QtQuick\nItem { property int value: nothingHere.y }\n", QUrl(QStringLiteral("file:///broken.qml")));
        QVERIFY2(c.isReady(), qPrintable(c.errorString()));
        std::unique_ptr<QObject> o(c.create());
        QVERIFY(o);
        const QStringList lines = Diag::tail(5);
        bool found = false;
        for (const QString &l : lines)
            found = found || (l.mid(9).startsWith(QStringLiteral("ERR ")) && l.contains(QStringLiteral("nothingHere")));
        QVERIFY2(found, qPrintable(lines.join(QLatin1Char('\n'))));
    }

    void showsSummaryAndLast45LinesAndScrolls()
    {
        for (int i = 0; i < 80; ++i)
            Diag::add(QStringLiteral("gui line %1 http://h/live/alice/pw%1/1.ts").arg(i));
        const QStringList expected = Diag::tail(45);

        const int key = openScreen();
        QVERIFY(key);
        Diag::add(QStringLiteral("after the screen was built"));

        QQuickItem *list = _w->find(QStringLiteral("diagList"));
        QQuickItem *title = _w->find(QStringLiteral("diagTitle"));
        auto *summary = _w->root()->findChild<QObject *>(QStringLiteral("diagSummary"));
        auto *lines = _w->root()->findChild<QObject *>(QStringLiteral("diagLines"));
        QVERIFY(list && summary && lines && title);
        QCOMPARE(title->property("text").toString(), QStringLiteral("Diagnostics"));

        // The list takes the focus.
        QTRY_VERIFY(list->hasActiveFocus());

        // Summary: version, player, the host's memory summary.
        // The host of this system gives no exits, so three lines.
        QCOMPARE(summary->property("count").toInt(), 3);
        QVERIFY(repeaterItem(summary, 0)->property("text").toString().startsWith(
            QStringLiteral("DI Rozuzu %1 (%2) – ").arg(Diag::versionName()).arg(Diag::buildNumber())));
        QCOMPARE(repeaterItem(summary, 1)->property("text").toString(), QStringLiteral("Player: native"));
        QVERIFY(repeaterItem(summary, 2)->property("text").toString().contains(QStringLiteral("VmRSS")));

        // The newest 45 lines as they were, masked, in a 12-pixel fixed-width font.
        QCOMPARE(lines->property("count").toInt(), 45);
        for (int i = 0; i < 45; ++i)
            QCOMPARE(repeaterItem(lines, i)->property("text").toString(), expected.at(i));
        QVERIFY(expected.last().contains(QStringLiteral("gui line 79 http://h/live/alice/***/1.ts")));
        const QFont font = repeaterItem(lines, 0)->property("font").value<QFont>();
        QCOMPARE(font.pixelSize(), 12);
        QVERIFY(QFontInfo(font).fixedPitch());

        QTRY_COMPARE(_w->find(QStringLiteral("qzDiagScreen"))->opacity(), 1.0); // faded in
        _w->shot(QStringLiteral("diag_screen"));

        // Page Down scrolls by a page, Page Up back.
        QVERIFY(list->property("contentHeight").toDouble() > list->height());
        QCOMPARE(list->property("contentY").toDouble(), 0.0);
        QTest::keyClick(&_w->view(), Qt::Key_PageDown);
        QTRY_VERIFY(list->property("contentY").toDouble() > 0);
        QVERIFY(list->hasActiveFocus());
        QTest::keyClick(&_w->view(), Qt::Key_PageUp);
        QTRY_COMPARE(list->property("contentY").toDouble(), 0.0);

        // Back closes it, and so does OK on the back arrow above the list.
        Navigator &nav = _env->navigator();
        QTest::keyClick(&_w->view(), Qt::Key_Escape);
        QVERIFY(!nav.isOpen(key));
        QTRY_VERIFY(!_w->find(QStringLiteral("qzDiagScreen")));
        const int again = openScreen();
        QVERIFY(again);
        QTRY_VERIFY(_w->find(QStringLiteral("diagList"))->hasActiveFocus());
        QTest::keyClick(&_w->view(), Qt::Key_Up);
        QTRY_COMPARE(_w->focused(), QStringLiteral("diagBack"));
        QTest::keyClick(&_w->view(), Qt::Key_Return);
        QVERIFY(!nav.isOpen(again));
        QTRY_VERIFY(!_w->find(QStringLiteral("qzDiagScreen")));
    }
};

int main(int argc, char **argv)
{
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QGuiApplication app(argc, argv);
    TestDiagScreen t;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&t, argc, argv);
}

#include "tst_diag_screen.moc"
