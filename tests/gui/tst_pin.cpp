// The parental lock in a real window, by keys, against the demo provider's
// accounts: the PIN sources, wrong PINs, the change flow, and what the
// dialog shows. The dialog opens through the navigator over a screen with a
// locked category and a message bar, as the browsing screens will ask.
#include "appwindow.h"
#include "core/clock.h"
#include "core/services.h"
#include "core/diag.h"
#include "core/i18n.h"
#include "core/store.h"
#include "demopanel.h"
#include "features/parental/pin.h"
#include "features/parental/pin_dialog.h"
#include "provider/xtream_client.h"
#include "testenv.h"
#include "ui/controls.h"
#include "ui/navigator.h"
#include "ui/shell.h"
#include "ui/theme.h"

#include <QCoroTask>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

// One object serves all the test functions. Qt Test calls init before and cleanup after each of
// them and each data row, so every run starts with fresh services, a fresh window and a fresh
// screen. Only the panel and the two lists read from it live through the whole run.
class TestPinGui : public QObject
{
    Q_OBJECT

    DemoPanel _panel;
    // Set before the services are built and dropped after them, so the lock has a fallback PIN for
    // as long as it exists.
    std::unique_ptr<qztest::EnvVar> _fallback;
    // The services run on a virtual clock: delays of the dialog and of the message bar pass only
    // when a test advances it.
    std::unique_ptr<qztest::TestServices> _env;
    std::unique_ptr<qztest::AppWindow> _w;
    // The work of the screen that asks: it stops when that screen goes.
    std::unique_ptr<qz::TaskScope> _screenWork;
    // Borrowed from _env, as is _pin below. Both pointers are stale between cleanup and the next
    // init.
    Store *_store = nullptr;
    Pin *_pin = nullptr;
    // Read once in initTestCase and not changed afterwards. The channels serve as the full list
    // against which the filtered ones are counted.
    QList<Category> _cats;
    QList<LiveChannel> _channels;

    QQuickView *view() const { return &_w->view(); }
    // Looked up anew at each call, so after a restart it gives null and not a pointer to a
    // destroyed item.
    QQuickItem *screen() const { return find(QStringLiteral("pinScreen")); }
    QzMessages *messages() const { return QzMessages::of(screen()); }
    // The screen asks, with its message bar and its work.
    Pin::Asker asker() const { return {messages(), _screenWork->token()}; }
    QQuickItem *find(const QString &name) const { return findIn(view()->contentItem(), name); }
    // Depth first, the item before its children. isVisible() is false as well when a parent is
    // hidden, so a null result means "not on screen" and not "does not exist"; the checks with
    // !find(...) rest on that.
    static QQuickItem *findIn(QQuickItem *it, const QString &name)
    {
        if (it->objectName() == name && it->isVisible())
            return it;
        for (QQuickItem *c : it->childItems()) {
            if (QQuickItem *f = findIn(c, name))
                return f;
        }
        return nullptr;
    }
    QString focusName() const { return view()->activeFocusItem() ? view()->activeFocusItem()->objectName() : QString(); }
    // The first category marked adult. Without one it gives an empty Category whose adult flag
    // initTestCase checks, so no later test works on an empty one.
    Category adult() const
    {
        for (const Category &c : _cats) {
            if (c.adult)
                return c;
        }
        return {};
    }
    // The demo accounts use the user name as password too. The callback puts a PIN from the panel
    // into the store and holds a bare Store pointer, so the client must be gone before cleanup
    // drops the services; the tests keep it as a local for that reason.
    std::unique_ptr<XtreamClient> client(const QString &user)
    {
        Store *store = _store;
        return std::make_unique<XtreamClient>(_panel.base(), user, user, nullptr,
                                              [store](QString a, QString p) { return store->setPanelPin(a, p); });
    }

    // The dialog opens 350 ms after it is asked for, with the focus in its field.
    bool dialogOpens()
    {
        // The advance makes the opening due, but loading the QML and moving the focus need the
        // real event loop, hence the wait after it. Keys sent before the field has the focus would
        // go to the screen below.
        Clock::get().advance(PinDialogState::openDelayMs);
        if (!QTest::qWaitFor([&] { return find(QStringLiteral("qzPinField")) && focusName() == QLatin1String("qzPinField"); })) {
            qWarning("no dialog with the focus in its field: field %s, focus on \"%s\"",
                     find(QStringLiteral("qzPinField")) ? "shown" : "absent", qPrintable(focusName()));
            return false;
        }
        // Moves past the dialog's second focus step as well, so it is not still pending while a
        // test types or tabs to a button.
        Clock::get().advance(PinDialogState::focusAgainMs);
        return true;
    }
    // Keys into the window: digits and letters as typed; \n OK, \x1b Back,
    // \b Backspace, \t Tab, '#' a click beside the card.
    void press(const QString &keys)
    {
        // Characters are sent one by one in order, so "5174\b\n" types four digits, erases the 4
        // and confirms 517. The keys go to the window and not to the field: the current focus
        // decides who gets them.
        for (QChar c : keys) {
            if (c == QLatin1Char('\n'))
                QTest::keyClick(view(), Qt::Key_Return);
            else if (c == QChar(0x1b))
                QTest::keyClick(view(), Qt::Key_Escape);
            else if (c == QLatin1Char('\b'))
                QTest::keyClick(view(), Qt::Key_Backspace);
            else if (c == QLatin1Char('\t'))
                QTest::keyClick(view(), Qt::Key_Tab);
            else if (c == QLatin1Char('#'))
                QTest::mouseClick(view(), Qt::LeftButton, {}, QPoint(10, 10));
            else
                QTest::keyClick(view(), c.toLatin1());
        }
    }
    // Runs a flow of the lock to its end and gives its value.
    struct Outcome {
        // Empty while the flow still runs. This keeps "no answer yet" apart from the answer false,
        // which the tests for refused PINs need.
        std::optional<bool> value;
    };
    // Starts the flow at once and returns at its first suspension, so a flow that needs no dialog
    // has its value already on return. The caller polls the outcome with QTRY_VERIFY while the
    // event loop runs.
    static std::shared_ptr<Outcome> run(qz::Job<bool> job)
    {
        // Shared with the coroutine: a test that fails returns early, and the flow may still write
        // its value afterwards.
        auto out = std::make_shared<Outcome>();
        // Job and outcome are passed as parameters, not captured. Parameters live in the
        // coroutine's frame, while captures would die with the temporary lambda at the end of this
        // statement.
        [](qz::Job<bool> j, std::shared_ptr<Outcome> o) -> QCoro::Task<> {
            o->value = co_await std::move(j);
        }(std::move(job), out);
        return out;
    }
    // Runs the change flow; the flag turns true when it ended.
    static std::shared_ptr<bool> run(qz::Job<> job)
    {
        // Same scheme as above for a flow without a value: the flag stays false while any of its
        // dialogs is still to be answered.
        auto ended = std::make_shared<bool>(false);
        [](qz::Job<> j, std::shared_ptr<bool> e) -> QCoro::Task<> {
            co_await std::move(j);
            *e = true;
        }(std::move(job), ended);
        return ended;
    }
    // Enters a PIN in a dialog that is about to open.
    void enter(const QString &keys)
    {
        // A failed QVERIFY leaves only this helper, not the calling test. The keys are then not
        // sent, and the test goes on to its next check with the failure already recorded.
        QVERIFY(dialogOpens());
        press(keys);
    }
    // The text counts only while the bar is shown; a bar that has gone gives an empty string,
    // whatever text it still holds.
    QString shown() const { return messages()->shown() ? messages()->text() : QString(); }

private slots:
    void initTestCase()
    {
        QVERIFY(_panel.start());
        // The categories and channels of the demo account, as the browser has them.
        auto c = std::make_unique<XtreamClient>(_panel.base(), QStringLiteral("demo"), QStringLiteral("demo"));
        // waitFor runs an event loop until the reply is in, so both lists are complete before the
        // first test. This client gets no PIN callback, as no store exists yet.
        _cats = QCoro::waitFor(c->liveCategories());
        _channels = QCoro::waitFor(c->liveStreams());
        QVERIFY(adult().adult);
    }

    // The order matters: environment, services, categories, window, then the screen. A failed
    // check in here makes Qt Test skip the test function.
    void init()
    {
        _fallback = std::make_unique<qztest::EnvVar>("QZ_FALLBACK_PIN", QByteArray("5174"));
        _env = std::make_unique<qztest::TestServices>(qztest::TestServices::VirtualClock);
        _store = &_env->store();
        _pin = &_env->services().get<Pin>();
        // The lock learns from this list which category ids are adult. Without it, a locked
        // category could not be told from an open one.
        _pin->registerCategories(_cats);
        _w = std::make_unique<qztest::AppWindow>(_env->services());
        QVERIFY(_w->show());
        // Passes the splash, so that the sign-in screen is up before the scene is opened over it.
        Clock::get().advance(1500);
        QTRY_VERIFY(_w->find(QStringLiteral("qzLoginScreen")));
        Navigator &nav = _env->navigator();
        nav.registerScreen(QStringLiteral("test.pin"),
                           QUrl::fromLocalFile(qztest::sourceDir() + QStringLiteral("/tests/gui/tst_pin/Scene.qml")));
        nav.open(QStringLiteral("test.pin"));
        // This row is where the focus has to return when a dialog closes, so it must have it
        // before any dialog is asked for.
        QTRY_COMPARE(focusName(), QStringLiteral("lockedRow"));
        QVERIFY(messages());
        _screenWork = std::make_unique<qz::TaskScope>();
    }

    void cleanup()
    {
        // The picture is taken while the window still exists, and cleanup runs after a failed test
        // too.
        if (QTest::currentTestFailed() && _w)
            _w->shot(QStringLiteral("pin-failed-") + QString::fromLatin1(QTest::currentTestFunction()));
        // Tears down in the reverse order of init: first the work of the screen, then the window,
        // then the services the window uses, last the variable.
        _screenWork.reset();
        _w.reset();
        _env.reset();
        _fallback.reset();
    }

    void fallbackPinOpensALockedCategory()
    {
        auto multi = client(QStringLiteral("multi")); // the panel hands out no PIN for it
        QCoro::waitFor(multi->login());
        const Category cat = adult();
        QVERIFY(_pin->lockedId(cat.id));
        // Counts the channels of the locked category in a list, to compare the full list with the
        // filtered ones.
        const auto inCategory = [&cat](const QList<LiveChannel> &l) {
            return std::count_if(l.begin(), l.end(), [&cat](const LiveChannel &c) { return c.categoryId == cat.id; });
        };
        // Without channels in this category the zero on the next line would hold even if nothing
        // were filtered.
        QVERIFY(inCategory(_channels) > 0);
        QCOMPARE(inCategory(_pin->visibleAll(_channels)), 0);

        auto opened = run(_pin->unlock(multi.get(), cat, asker()));
        enter(QStringLiteral("5174\n"));
        QTRY_VERIFY(opened->value);
        QVERIFY(*opened->value);
        QVERIFY(!_pin->lockedId(cat.id));
        QCOMPARE(inCategory(_pin->visibleAll(_channels)), inCategory(_channels));
        QCOMPARE(inCategory(_pin->visible(_cats, _channels)), inCategory(_channels));
        // A movie category with the same id is open too, and asking again
        // shows no dialog.
        Category movies = cat;
        movies.name = QStringLiteral("Adult movies");
        QVERIFY(!_pin->locked(movies));
        // Read without waiting: the flow has to finish inside the call. If it suspended for a
        // dialog, the value would still be empty and the check would fail.
        auto again = run(_pin->unlock(multi.get(), movies, asker()));
        QVERIFY(again->value && *again->value);
        // The focus is back where it was, the dialog goes a second later.
        QTRY_COMPARE(focusName(), QStringLiteral("lockedRow"));
        QVERIFY(!find(QStringLiteral("qzPinField")));
        QCOMPARE(shown(), QString());
    }

    // A row types its keys into one dialog. With message true the dialog was confirmed with a
    // wrong PIN and the bar must say so; with false it was closed without an answer, which has to
    // stay silent.
    void wrongPinsNeverUnlock_data()
    {
        QTest::addColumn<QString>("ownPin");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<bool>("message");
        QTest::newRow("OK on an empty field") << "" << "\n" << true;
        QTest::newRow("three digits") << "" << "517\n" << true;
        // The field takes no letters, so OK meets an empty field as in the first row.
        QTest::newRow("letters enter nothing") << "" << "abcd\n" << true;
        QTest::newRow("a ninth digit is refused") << "" << "517451745\n" << true;
        QTest::newRow("one digit off") << "" << "5175\n" << true;
        // Backspace leaves 517, so the right digits typed earlier do not count.
        QTest::newRow("erased to a wrong one") << "" << "5174\b\n" << true;
        // The fallback is a stand-by: with 24680 stored as own PIN, 5174 is refused.
        QTest::newRow("the fallback once an own PIN is set") << "24680" << "5174\n" << true;
        QTest::newRow("Back") << "" << "5174\x1b" << false;
        // One Tab from the field reaches Cancel, so Return closes the dialog although the right
        // PIN stands in the field. OK is two Tabs away, as rightPinThroughTheOkButton shows.
        QTest::newRow("Cancel by keys") << "" << "5174\t\n" << false;
        QTest::newRow("a click beside the card") << "" << "5174#" << false;
    }
    void wrongPinsNeverUnlock()
    {
        QFETCH(QString, ownPin);
        QFETCH(QString, keys);
        QFETCH(bool, message);
        auto multi = client(QStringLiteral("multi"));
        // Stored under the client's key before the lock is asked, so the PIN belongs to this
        // account when the dialog is answered.
        if (!ownPin.isEmpty())
            QCoro::waitFor(_store->setUserPin(multi->key(), ownPin));
        const Category cat = adult();
        auto opened = run(_pin->unlock(multi.get(), cat, asker()));
        enter(keys);
        QTRY_VERIFY(opened->value);
        QVERIFY(!*opened->value);
        QVERIFY(_pin->lockedId(cat.id));
        QVERIFY(_pin->locked(cat));
        // Both filters have to hide the same number of channels while the category is locked.
        QCOMPARE(_pin->visibleAll(_channels).size(), _pin->visible(_cats, _channels).size());
        QTRY_COMPARE(focusName(), QStringLiteral("lockedRow"));
        QCOMPARE(shown(), message ? QStringLiteral("Wrong PIN") : QString());
        // The bar hides within the advance itself, so the next line can check without waiting.
        Clock::get().advance(QzMessages::durationMs);
        QCOMPARE(shown(), QString());
    }

    void rightPinThroughTheOkButton()
    {
        auto multi = client(QStringLiteral("multi"));
        // ask() only compares the PIN and takes a free title; no category is involved.
        auto ok = run(_pin->ask(multi.get(), QStringLiteral("Night"), asker()));
        QVERIFY(dialogOpens());
        QCOMPARE(find(QStringLiteral("qzPinTitle"))->property("text").toString(), QStringLiteral("Night"));
        // The hint stands in for an empty field and is hidden as soon as digits are in.
        QVERIFY(find(QStringLiteral("qzPinHint")));
        press(QStringLiteral("5174"));
        QVERIFY(!find(QStringLiteral("qzPinHint")));
        press(QStringLiteral("\t\t"));
        QCOMPARE(focusName(), QStringLiteral("qzPinOk"));
        press(QStringLiteral("\n"));
        QTRY_VERIFY(ok->value);
        QVERIFY(*ok->value);
    }

    void ownPinReplacesThePanelPin()
    {
        auto demo = client(QStringLiteral("demo"));
        QCoro::waitFor(demo->login()); // the panel hands out 1234
        // The lock takes the own PIN first, then the one from the panel, then the fallback. Here
        // the login has stored 1234, which wins over 5174; after the change below, 24680 wins over
        // both.
        QCOMPARE(_pin->code(*demo), QStringLiteral("1234"));

        // The change flow: current, new, new again.
        auto changed = run(_pin->change(demo.get(), asker()));
        enter(QStringLiteral("1234\n"));
        // Waits until the first field has gone. Otherwise dialogOpens() could find the old field
        // still focused, and the keys would go to the wrong question.
        QTRY_VERIFY(!find(QStringLiteral("qzPinField")));
        QVERIFY(dialogOpens());
        QCOMPARE(find(QStringLiteral("qzPinHint"))->property("text").toString(), QStringLiteral("New PIN (4–8 digits)"));
        press(QStringLiteral("24680\n"));
        QTRY_VERIFY(!find(QStringLiteral("qzPinField")));
        enter(QStringLiteral("24680\n"));
        QTRY_VERIFY(*changed);
        QCOMPARE(shown(), QStringLiteral("The PIN is changed"));
        QCOMPARE(_pin->code(*demo), QStringLiteral("24680"));

        // Only the own PIN opens now.
        const Category cat = adult();
        // The PIN the panel gave out opened this account before the change; now it must be refused
        // like any wrong one.
        auto refused = run(_pin->unlock(demo.get(), cat, asker()));
        enter(QStringLiteral("1234\n"));
        QTRY_VERIFY(refused->value);
        QVERIFY(!*refused->value);
        QCOMPARE(shown(), QStringLiteral("Wrong PIN"));
        auto opened = run(_pin->unlock(demo.get(), cat, asker()));
        enter(QStringLiteral("24680\n"));
        QTRY_VERIFY(opened->value);
        QVERIFY(*opened->value);

        // Kept protected: neither PIN is in the file in clear.
        QCoro::waitFor(_store->flush());
        QFile f(_store->file());
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray file = f.readAll();
        // Shows that a record of the own PIN was written. Without this, the absence of the digits
        // could just mean that nothing was saved.
        QVERIFY(file.contains("upin|"));
        QVERIFY(!file.contains("24680"));
        QVERIFY(!file.contains("1234"));
    }

    // Each row lists the keys for its dialogs in order, so the length of the list also fixes how
    // many questions the flow may ask before it ends.
    void changeRefusesBadNewPins_data()
    {
        QTest::addColumn<QStringList>("answers"); // one per dialog
        QTest::addColumn<QString>("message");
        QTest::newRow("wrong current PIN") << QStringList{QStringLiteral("1111\n")} << "Wrong PIN";
        // 123 is refused right after it is entered; the flow does not ask for it a second time.
        QTest::newRow("three digits") << QStringList{QStringLiteral("5174\n"), QStringLiteral("123\n")}
                                      << "The PIN has 4 to 8 digits";
        // Both new PINs have a valid length, so the difference between them is the sole reason for
        // the refusal.
        QTest::newRow("two different PINs")
            << QStringList{QStringLiteral("5174\n"), QStringLiteral("2468\n"), QStringLiteral("1357\n")}
            << "The two PINs do not match";
        // Back comes when the new PIN is to be repeated. A flow closed by the user ends without a
        // message.
        QTest::newRow("closed at the second question")
            << QStringList{QStringLiteral("5174\n"), QStringLiteral("2468\n"), QStringLiteral("\x1b")} << "";
    }
    void changeRefusesBadNewPins()
    {
        QFETCH(QStringList, answers);
        QFETCH(QString, message);
        auto multi = client(QStringLiteral("multi"));
        auto ended = run(_pin->change(multi.get(), asker()));
        for (const QString &a : answers) {
            // The flow must still be waiting before each answer; if it ended too early, the
            // remaining keys would have no dialog.
            QVERIFY(!*ended);
            enter(a);
            QTRY_VERIFY(!find(QStringLiteral("qzPinField")));
        }
        QTRY_VERIFY(*ended);
        // A further dialog would open only after this delay, so without the advance its absence
        // would prove nothing.
        Clock::get().advance(PinDialogState::openDelayMs);
        QVERIFY(!find(QStringLiteral("qzPinField"))); // no further question
        QCOMPARE(shown(), message);
        // Nothing was stored, so the fallback is still the PIN in force.
        QCOMPARE(_store->userPin(multi->key()), std::nullopt);
        QCOMPARE(_pin->code(*multi), QStringLiteral("5174"));
    }

    void dialogEndsWithItsScreen()
    {
        auto multi = client(QStringLiteral("multi"));
        // Gone before the dialog shows: no dialog, no answer.
        auto early = std::make_unique<qz::TaskScope>();
        // Uses a work scope of its own in place of the screen's, so the scope can end while window
        // and message bar stay.
        auto none = run(_pin->ask(multi.get(), QStringLiteral("x"), {messages(), early->token()}));
        early.reset();
        Clock::get().advance(PinDialogState::openDelayMs);
        QTRY_VERIFY(none->value);
        // The caller gets false and is not left waiting, so its flow can finish.
        QVERIFY(!*none->value);
        QVERIFY(!find(QStringLiteral("qzPinField")));
        QVERIFY(_env->navigator().dialogs().isEmpty());

        // Gone while the dialog is open: the answer still comes back, and no
        // message goes anywhere.
        auto part = std::make_unique<qz::TaskScope>();
        auto late = run(_pin->ask(multi.get(), QStringLiteral("x"), {messages(), part->token()}));
        QVERIFY(dialogOpens());
        // The scope has ended but the bar still exists. A wrong PIN would normally show a message
        // there; that none appears is due to the ended scope.
        part.reset();
        press(QStringLiteral("0000\n"));
        QTRY_VERIFY(late->value);
        QVERIFY(!*late->value);
        QCOMPARE(shown(), QString());
        auto right = std::make_unique<qz::TaskScope>();
        // The same with the right PIN: the end of the scope silences messages, but does not turn a
        // right answer into a wrong one.
        auto answered = run(_pin->ask(multi.get(), QStringLiteral("x"), {messages(), right->token()}));
        QVERIFY(dialogOpens());
        right.reset();
        press(QStringLiteral("5174\n"));
        QTRY_VERIFY(answered->value);
        QVERIFY(*answered->value);

        // A restart throws the dialog away, and the screens with it.
        QPointer<QzMessages> bar = messages();
        auto restarted = run(_pin->ask(multi.get(), QStringLiteral("x"), asker()));
        QVERIFY(dialogOpens());
        QZApp::get().restart();
        QTRY_VERIFY(restarted->value);
        QVERIFY(!*restarted->value);
        QVERIFY(!bar || !bar->shown());
        QVERIFY(_env->navigator().dialogs().isEmpty());
    }

    void pinIsNeverShownOrLogged()
    {
        auto demo = client(QStringLiteral("demo"));
        QCoro::waitFor(demo->login());
        auto ok = run(_pin->unlock(demo.get(), adult(), asker()));
        QVERIFY(dialogOpens());
        press(QStringLiteral("12"));
        press(QStringLiteral("34"));
        // Only dots on the screen.
        QCOMPARE(find(QStringLiteral("qzPinDots"))->property("text").toString(), QStringLiteral("••••"));
        // Walks all items below the dialog. One without a text property gives an empty string and
        // passes.
        const QList<QQuickItem *> all = find(QStringLiteral("qzPinDialog"))->findChildren<QQuickItem *>();
        for (QQuickItem *it : all) {
            const QString text = it->property("text").toString();
            // Looks for the two halves and not for the whole PIN, so an item that shows just a
            // part of it is found too.
            QVERIFY2(!text.contains(QLatin1String("12")) && !text.contains(QLatin1String("34")), qPrintable(text));
        }
        press(QStringLiteral("\n"));
        QTRY_VERIFY(ok->value && *ok->value);
        // The log covers the login as well, where the same PIN arrived from the panel.
        for (const QString &line : Diag::lines())
            QVERIFY2(!line.contains(QLatin1String("1234")), qPrintable(line));
    }

    // The rows mix colours and languages with an empty, a partly filled and a full field, so the
    // hint and the dots both appear in the pictures.
    void screenshots_data()
    {
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("typed");
        QTest::newRow("base en") << "base" << "en" << "";
        QTest::newRow("base de") << "base" << "de" << "517";
        QTest::newRow("amber en") << "amber" << "en" << "5174";
        QTest::newRow("amber de") << "amber" << "de" << "";
    }
    void screenshots()
    {
        QFETCH(QString, scheme);
        QFETCH(QString, lang);
        QFETCH(QString, typed);
        // Set before the dialog is asked for, so it is built in this scheme and language.
        Theme::get().setScheme(scheme);
        I18n::get().setLang(lang);
        auto multi = client(QStringLiteral("multi"));
        auto ok = run(_pin->unlock(multi.get(), adult(), asker()));
        QVERIFY(dialogOpens());
        press(typed);
        QTest::qWait(200); // the focus frame's animation
        const QString file = qztest::shotsDir() + QStringLiteral("/pin-dialog-%1-%2.png").arg(scheme, lang);
        // The pictures are for the eye: the test fails if one cannot be saved, not if it looks
        // different.
        QVERIFY(view()->grabWindow().save(file));
        press(QStringLiteral("\x1b"));
        // The flow uses the client, so it has to end before the client goes out of scope.
        QTRY_VERIFY(ok->value);
    }
};

int main(int argc, char **argv)
{
    // Qt needs the graphics API chosen before the first window is made, so this stands ahead of
    // everything else. The macro for a test's main would leave no room for it.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QGuiApplication app(argc, argv);
    TestPinGui t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_pin.moc"
