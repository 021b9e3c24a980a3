// The common controls in a real window, driven by keys.
#include "core/clock.h"
#include "core/i18n.h"
#include "items.h"
#include "testenv.h"
#include "ui/loader.h"
#include "ui/qz_dialog.h"
#include "ui/theme.h"

#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickView>
#include <QtTest>

class TestControlsGui : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void askOpensOnFirstFocusAndAnswers();
    void askKeepsFocusInsideAndDismissesOnBackdrop();
    void tileAtTheBottomIsCentred();
    void tileWithoutActionIsSkipped();
    void rowsJustBuiltAreNavigable();
    void holdingOkLongPresses();
    void failingLoaderShowsErrorAndRetries();
    void schemeAndLanguageChangeInPlace();

private:
    QQuickItem *find(const char *name) const { return qztest::findItem(_view->contentItem(), QLatin1String(name)); }
    QQuickItem *focused() const { return _view->activeFocusItem(); }
    // Press and release are delivered before this returns, so a plain check on the next line sees
    // what the handlers did at once; effects that come later need a QTRY_ check.
    void key(int k) { QTest::keyClick(_view.get(), Qt::Key(k)); }
    std::unique_ptr<QQuickView> _view;
};

void TestControlsGui::init()
{
    I18n::get().setLang(QStringLiteral("en"));
    qzSetScheme(QStringLiteral("midnight"));
    _view = std::make_unique<QQuickView>();
    // Needed before setSource(), which resolves the scene's imports.
    _view->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    _view->setSource(QUrl::fromLocalFile(qztest::sourceDir() + QStringLiteral("/tests/gui/tst_controls/Scene.qml")));
    // The error list may be empty even when the status is not Ready, so first() is guarded.
    QVERIFY2(_view->status() == QQuickView::Ready, qPrintable(_view->errors().isEmpty() ? QString()
                                                                : _view->errors().first().toString()));
    _view->show();
    _view->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(_view.get()));
    QTRY_COMPARE(focused() ? focused()->objectName() : QString(), QStringLiteral("opener"));
}

void TestControlsGui::cleanup()
{
    if (QTest::currentTestFailed() && _view)
        _view->grabWindow().save(qztest::shotsDir() + QStringLiteral("/controls-") +
                                 QString::fromLatin1(QTest::currentTestFunction()) + QStringLiteral(".png"));
    _view.reset();
    // Done here and not in the tests that use virtual time, because a failed check returns from
    // its test early and the next test would inherit the virtual clock.
    Clock::get().setReal();
}

void TestControlsGui::askOpensOnFirstFocusAndAnswers()
{
    // Outer empty: no answer yet. Outer set, inner empty: the dialog was dismissed. Both set: the
    // index of the chosen option.
    std::optional<std::optional<int>> answer;
    auto ask = [&] {
        // Forget the answer of the round before, or the checks after the next key could pass on
        // it.
        answer.reset();
        // The body text is empty, and 1 is the option that starts with the focus, so Return
        // without moving picks Cancel.
        QVERIFY(qzAskThen(_view->rootObject(), qz::t(QStringLiteral("exit_q")),
                          {qz::t(QStringLiteral("exit")), qz::t(QStringLiteral("cancel"))}, {}, 1,
                          [&](std::optional<int> r) { answer = r; }));
    };
    ask();
    QCOMPARE(QzDialogs::get().openCount(), 1);
    QTRY_VERIFY(focused());
    QCOMPARE(focused()->objectName(), QStringLiteral("qzAskOption1"));
    QCOMPARE(focused()->property("text").toString(), QStringLiteral("Cancel"));
    key(Qt::Key_Return);
    QVERIFY(answer.has_value());
    QCOMPARE(*answer, std::optional<int>(1));
    // The focus is back where it was.
    QTRY_COMPARE(focused()->objectName(), QStringLiteral("opener"));

    ask();
    QTRY_COMPARE(focused()->objectName(), QStringLiteral("qzAskOption1"));
    key(Qt::Key_Escape);
    QVERIFY(answer.has_value());
    QCOMPARE(*answer, std::optional<int>());
    // The next round starts only after this dialog has left the count.
    QTRY_COMPARE(QzDialogs::get().openCount(), 0);

    // Enter on the other option, reached with the arrow key.
    ask();
    QTRY_COMPARE(focused()->objectName(), QStringLiteral("qzAskOption1"));
    key(Qt::Key_Left);
    QCOMPARE(focused()->objectName(), QStringLiteral("qzAskOption0"));
    // Space answers just as Return did in the first round.
    key(Qt::Key_Space);
    QCOMPARE(*answer, std::optional<int>(0));
}

void TestControlsGui::askKeepsFocusInsideAndDismissesOnBackdrop()
{
    std::optional<std::optional<int>> answer;
    QVERIFY(qzAskThen(_view->rootObject(), QStringLiteral("Title"), {QStringLiteral("A"), QStringLiteral("B")},
                      QStringLiteral("Body"), 0, [&](std::optional<int> r) { answer = r; }));
    QTRY_COMPARE(focused()->objectName(), QStringLiteral("qzAskOption0"));
    // The screen's controls lie to the right and below, yet the focus stays in the dialog.
    key(Qt::Key_Down);
    key(Qt::Key_Left);
    QCOMPARE(focused()->objectName(), QStringLiteral("qzAskOption0"));
    // There are two options, so the second press has nowhere to go and must leave the focus on
    // option 1.
    key(Qt::Key_Right);
    key(Qt::Key_Right);
    QCOMPARE(focused()->objectName(), QStringLiteral("qzAskOption1"));
    QVERIFY(!answer);
    // A point near the window's corner, outside the dialog's panel. The click gives the same empty
    // answer as Escape.
    QTest::mouseClick(_view.get(), Qt::LeftButton, {}, QPoint(5, 5));
    QVERIFY(answer.has_value());
    QCOMPARE(*answer, std::optional<int>());
}

void TestControlsGui::tileAtTheBottomIsCentred()
{
    QQuickItem *list = find("list");
    QQuickItem *tile = find("tile7");
    QVERIFY(list && tile);
    QCOMPARE(list->property("contentY").toReal(), 0.0);
    // Row 7 (350–400) is the last visible one; the button lines up with it.
    key(Qt::Key_Right);
    QCOMPARE(focused(), tile);
    // Row 7 has its centre at 375; scrolled by 175 it lies at 200, half of the list's height of
    // 400.
    QTRY_COMPARE(list->property("contentY").toReal(), 175.0);
    const QPointF centre = tile->mapToItem(list, QPointF(tile->width() / 2, tile->height() / 2));
    QCOMPARE(centre.y(), list->height() / 2);
    // Near the top the list cannot scroll further than its start.
    for (int i = 0; i < 6; ++i)
        key(Qt::Key_Up);
    // Six presses cover seven rows because the disabled tile3 is skipped: 7, 6, 5, 4, 2, 1, 0.
    QCOMPARE(focused(), find("tile0"));
    // Centring row 0 (centre 25) would need 25 - 200 = -175, which is held at 0.
    QTRY_COMPARE(list->property("contentY").toReal(), 0.0);
}

void TestControlsGui::tileWithoutActionIsSkipped()
{
    QQuickItem *root = _view->rootObject();
    QVERIFY(!find("tile3")->isEnabled());
    find("tile2")->forceActiveFocus();
    key(Qt::Key_Down);
    QCOMPARE(focused(), find("tile4"));
    key(Qt::Key_Return);
    QCOMPARE(root->property("activations").toInt(), 1);
    QCOMPARE(root->property("lastTile").toString(), QStringLiteral("tile4"));
    key(Qt::Key_Up);
    QCOMPARE(focused(), find("tile2"));
}

// A list built again (a new section, a redraw) lays its rows out only before
// the next frame; a key pressed before that frame still moves to the next row,
// not past the list.
void TestControlsGui::rowsJustBuiltAreNavigable()
{
    QQuickItem *root = _view->rootObject();
    root->setProperty("rows", 12);
    // Looked up after the row count has changed, so that this is a tile of the new list.
    QQuickItem *first = find("tile0");
    QVERIFY(first);
    first->forceActiveFocus();
    key(Qt::Key_Down);
    // Compared at once: a wait could let the next frame lay the rows out, and the case under test
    // would be gone.
    QCOMPARE(focused(), find("tile1"));
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    QCOMPARE(focused(), find("tile4")); // row 3 has no action
}

void TestControlsGui::holdingOkLongPresses()
{
    QQuickItem *root = _view->rootObject();
    // Virtual before the first key goes down, so that the hold is timed by advance() and not by
    // real time.
    Clock::get().setVirtual(1'700'000'000'000);
    find("tile5")->forceActiveFocus();
    // A short OK activates.
    key(Qt::Key_Return);
    QCOMPARE(root->property("activations").toInt(), 1);
    QCOMPARE(root->property("longPresses").toInt(), 0);
    // Holding OK long-presses; the release then does nothing more.
    QTest::keyPress(_view.get(), Qt::Key_Return);
    Clock::get().advance(600);
    // The long press fires inside advance(), while the key is still down.
    QCOMPARE(root->property("longPresses").toInt(), 1);
    QTest::keyRelease(_view.get(), Qt::Key_Return);
    QCOMPARE(root->property("activations").toInt(), 1);
}

void TestControlsGui::failingLoaderShowsErrorAndRetries()
{
    Clock::get().setVirtual(1'700'000'000'000);
    QzLoad load;
    int calls = 0;
    _view->rootObject()->setProperty("load", QVariant::fromValue(&load));
    load.run(
        [&calls]() -> QCoro::Task<QVariant> {
            // Counted before the wait, so the first run sees 1 and fails after its sleep, and the
            // second sees 2 and returns 7.
            ++calls;
            co_await Clock::get().sleep(200);
            if (calls == 1)
                throw QzFailure{QStringLiteral("net"), {}};
            co_return QVariant(7);
        },
        true);
    // The task is suspended in its sleep until the clock is advanced, so the loading text is bound
    // to be showing here.
    QQuickItem *loading = find("qzLoading");
    QVERIFY(loading && loading->isVisible());
    QCOMPARE(loading->property("text").toString(), QStringLiteral("Loading…"));
    Clock::get().advance(200);
    QQuickItem *error = find("qzError");
    QQuickItem *retry = find("qzRetry");
    QVERIFY(error && retry);
    QVERIFY(error->isVisible() && retry->isVisible());
    QCOMPARE(error->property("text").toString(),
             QStringLiteral("The server does not answer. Check the address and the connection."));
    QCOMPARE(retry->property("text").toString(), QStringLiteral("Retry"));

    // Down from the button reaches Retry; OK runs the operation again.
    key(Qt::Key_Down);
    QCOMPARE(focused(), retry);
    key(Qt::Key_Return);
    // Retry calls the same function again at once; it is back in its sleep, and the loading text
    // is visible again.
    QCOMPARE(calls, 2);
    QVERIFY(loading->isVisible());
    Clock::get().advance(200);
    QTRY_VERIFY(find("loaded"));
    QCOMPARE(find("loaded")->property("text").toString(), QStringLiteral("Loaded 7"));
    // The scene holds a pointer to the local load, so it is taken away before load is destroyed at
    // the end of the function.
    _view->rootObject()->setProperty("load", QVariant());
}

void TestControlsGui::schemeAndLanguageChangeInPlace()
{
    QzLoad load;
    _view->rootObject()->setProperty("load", QVariant::fromValue(&load));
    // Puts the load into its error state without running anything, which brings up the Retry
    // button.
    load.fail(QStringLiteral("net"));
    QQuickItem *retry = find("qzRetry");
    QQuickItem *opener = focused();
    QCOMPARE(_view->grabWindow().pixelColor(5, 5), QColor(0x0F, 0x15, 0x22));
    qzSetScheme(QStringLiteral("amber"));
    // Each try grabs a new picture, so the check waits for a frame drawn in the new colours.
    QTRY_COMPARE(_view->grabWindow().pixelColor(5, 5), QColor(0x17, 0x14, 0x0F));
    // Nothing was rebuilt: the same items, the same focus.
    QCOMPARE(find("qzRetry"), retry);
    QCOMPARE(focused(), opener);
    I18n::get().setLang(QStringLiteral("de"));
    QCOMPARE(retry->property("text").toString(), QStringLiteral("Erneut versuchen"));
    I18n::get().setLang(QStringLiteral("en"));
    _view->rootObject()->setProperty("load", QVariant());
}

int main(int argc, char **argv)
{
    // The graphics API has to be chosen before the first Quick window is made, and the style below
    // before any Controls are loaded.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    TestControlsGui t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_controls.moc"
