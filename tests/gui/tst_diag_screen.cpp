// The diagnostics screen in a real window, on the core prepared as at start
// (host plug-ins, settings store, log opened in the host's folder): it shows
// the summary and the newest 45 lines, its list has the focus, Page Down
// scrolls it through the root key map, Back closes it. Also: toolkit errors
// reach the log as "ERR " lines.

#include "core/config.h"
#include "core/diag.h"
#include "features/diagnostics/diag_screen.h"
#include "app/main.h"
#include "plugins/host_plugins.h"
#include "testenv.h"

#include <QFile>
#include <QFontInfo>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTest>

namespace {

// The screen under the same root key map as the application frame.
const char *harness = R"(
import QtQuick
import Qz.Core
import Qz.Ui
import Qz.Diagnostics
FocusScope {
    id: root
    focus: true
    Keys.onPressed: (event) => { event.accepted = Input.fallback(root, event.key, event.modifiers) }
    DiagScreen { objectName: "screen"; anchors.fill: parent; focus: true }
}
)";

QQuickItem *repeaterItem(QObject *repeater, int i)
{
    QQuickItem *it = nullptr;
    QMetaObject::invokeMethod(repeater, "itemAt", Q_RETURN_ARG(QQuickItem *, it), Q_ARG(int, i));
    return it;
}

} // namespace

class TestDiagScreen : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> _home;
    std::unique_ptr<QQuickView> _view;
    std::unique_ptr<HostPlugins> _plugins;

private slots:
    void initTestCase()
    {
        qputenv("QZ_LOG_URL", "off:");
        _home = qztest::isolateConfig();
        _view = std::make_unique<QQuickView>();
        _view->setResizeMode(QQuickView::SizeRootObjectToView);
        _view->resize(1280, 720);
        _plugins = std::make_unique<HostPlugins>(_view.get());
        QzHostContext ctx;
        ctx.window = _view.get();
        ctx.engine = _view->engine();
        _plugins->registerAll(ctx);
        QVERIFY(qz::prepareCore(&ctx));
    }

    void cleanupTestCase()
    {
        _view.reset();
        _plugins.reset();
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
        QQmlComponent c(_view->engine());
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

        QTemporaryDir dir;
        const QString file = dir.path() + QStringLiteral("/harness.qml");
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(harness);
        }
        _view->setSource(QUrl::fromLocalFile(file));
        QCOMPARE(_view->status(), QQuickView::Ready);
        _view->show();
        QVERIFY(QTest::qWaitForWindowExposed(_view.get()));
        _view->requestActivate();
        Diag::add(QStringLiteral("after the screen was built"));

        QQuickItem *root = _view->rootObject();
        auto *screen = root->findChild<QQuickItem *>(QStringLiteral("screen"));
        auto *list = root->findChild<QQuickItem *>(QStringLiteral("diagList"));
        auto *summary = root->findChild<QObject *>(QStringLiteral("diagSummary"));
        auto *lines = root->findChild<QObject *>(QStringLiteral("diagLines"));
        auto *title = root->findChild<QQuickItem *>(QStringLiteral("diagTitle"));
        QVERIFY(screen && list && summary && lines && title);
        QCOMPARE(title->property("text").toString(), QStringLiteral("Diagnostics"));

        // The list takes the focus.
        QTRY_VERIFY(list->hasActiveFocus());

        // Summary: version, player, the host's memory summary.
        const QStringList gathered = DiagScreenState::gather();
        QCOMPARE(summary->property("count").toInt(), gathered.size());
        QVERIFY(gathered.size() >= 3);
        QVERIFY(repeaterItem(summary, 0)->property("text").toString().startsWith(QStringLiteral("DI Rozuzu 0.9.31 (79) – ")));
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

        QTest::qWait(50);
        _view->grabWindow().save(qztest::shotsDir() + QStringLiteral("/diag_screen.png"));

        // Page Down scrolls by a page, Page Up back.
        QVERIFY(list->property("contentHeight").toDouble() > list->height());
        QCOMPARE(list->property("contentY").toDouble(), 0.0);
        QTest::keyClick(_view.get(), Qt::Key_PageDown);
        QTRY_VERIFY(list->property("contentY").toDouble() > 0);
        QVERIFY(list->hasActiveFocus());
        QTest::keyClick(_view.get(), Qt::Key_PageUp);
        QTRY_COMPARE(list->property("contentY").toDouble(), 0.0);

        // Back closes it, and so does OK on the back arrow above the list.
        QSignalSpy closed(screen, SIGNAL(closed()));
        QTest::keyClick(_view.get(), Qt::Key_Escape);
        QCOMPARE(closed.size(), 1);
        QTest::keyClick(_view.get(), Qt::Key_Up);
        QTRY_VERIFY(root->findChild<QQuickItem *>(QStringLiteral("diagBack"))->hasActiveFocus());
        QTest::keyClick(_view.get(), Qt::Key_Return);
        QCOMPARE(closed.size(), 2);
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
