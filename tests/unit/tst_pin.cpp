// The parental lock's rules without a window: which PIN is in force, which
// categories and channels are locked, and the PIN field's keys.
#include "core/clock.h"
#include "core/services.h"
#include "core/store.h"
#include "features/parental/pin.h"
#include "features/parental/pin_dialog.h"
#include "testenv.h"
#include "ui/navigator.h"

#include <QCoroTask>
#include <QSignalSpy>
#include <QTest>

namespace {

// Without a name the category is called after its id: "9" gives "Cat 9", which the lookups by id
// below compare with.
Category cat(const QString &id, bool adult, const QString &name = {})
{
    Category c;
    c.id = id;
    c.name = name.isEmpty() ? QStringLiteral("Cat ") + id : name;
    c.adult = adult;
    return c;
}

// An empty category gives a channel that belongs to none; the filter tests use this.
LiveChannel ch(qint64 id, const QString &category)
{
    LiveChannel c;
    c.streamId = id;
    c.name = QStringLiteral("Ch %1").arg(id);
    c.categoryId = category;
    return c;
}

// Keeps order and duplicates, so comparing the ids also checks the order of the channels.
QList<qint64> ids(const QList<LiveChannel> &l)
{
    QList<qint64> out;
    for (const auto &c : l)
        out << c.streamId;
    return out;
}

// Server and user joined by "|", the key under which the PINs of an account are stored and looked
// up.
const QString kAccount = QStringLiteral("http://panel.example|alice");

} // namespace

class TestPin : public QObject
{
    Q_OBJECT

    std::unique_ptr<qztest::EnvVar> _fallback;
    // Declared after _fallback, so that even without cleanup() the services are destroyed before
    // the environment variable is put back.
    std::unique_ptr<qztest::TestServices> _env;
    Store *_store = nullptr;
    Pin *_pin = nullptr;

    // Opening without the dialog (the dialog's own paths are the gui test's).
    void open(const QString &id) { _pin->open(id); }

private slots:
    // The fallback PIN is set before the services are built, so Pin finds it whenever it reads the
    // variable. On the virtual clock, delays pass only when a test calls advance().
    void init()
    {
        _fallback = std::make_unique<qztest::EnvVar>("QZ_FALLBACK_PIN", QByteArray("5174"));
        _env = std::make_unique<qztest::TestServices>(qztest::TestServices::VirtualClock);
        _store = &_env->store();
        _pin = &_env->services().get<Pin>();
    }
    void cleanup()
    {
        // The reverse of init(): the services go while the variable they may read is still set.
        _env.reset();
        _fallback.reset();
    }

    // The order of the sources is the user's own PIN, then the panel's, then the fallback. An
    // invalid variant in a column means that nothing is stored there.
    void codeComesFromTheFirstStoredSource_data()
    {
        QTest::addColumn<QVariant>("user");
        QTest::addColumn<QVariant>("panel");
        QTest::addColumn<QString>("code");
        const QVariant none;
        QTest::newRow("nothing stored: fallback") << none << none << "5174";
        QTest::newRow("panel only") << none << QVariant(QStringLiteral("1234")) << "1234";
        QTest::newRow("own replaces panel") << QVariant(QStringLiteral("2468")) << QVariant(QStringLiteral("1234"))
                                            << "2468";
        QTest::newRow("own only") << QVariant(QStringLiteral("99887766")) << none << "99887766";
        // Spaces and letters are kept: " 12ab " comes back with both spaces, although the PIN
        // field itself takes digits only.
        QTest::newRow("stored values used unchanged") << none << QVariant(QStringLiteral(" 12ab ")) << " 12ab ";
    }
    void codeComesFromTheFirstStoredSource()
    {
        QFETCH(QVariant, user);
        QFETCH(QVariant, panel);
        QFETCH(QString, code);
        // The setters are asynchronous, so each is waited for before the code is read.
        if (panel.isValid())
            QCoro::waitFor(_store->setPanelPin(kAccount, panel.toString()));
        if (user.isValid())
            QCoro::waitFor(_store->setUserPin(kAccount, user.toString()));
        // With both stored, as in the third row, "2468" is returned and not the panel's "1234".
        QCOMPARE(_pin->codeFor(kAccount), code);
        // Another account has none of them.
        QCOMPARE(_pin->codeFor(QStringLiteral("http://panel.example|bob")), QStringLiteral("5174"));
    }

    void pinsAreNotInTheFileInClear()
    {
        QCoro::waitFor(_store->setPanelPin(kAccount, QStringLiteral("86420")));
        QCoro::waitFor(_store->setUserPin(kAccount, QStringLiteral("97531")));
        // The writes must have reached the disk before the file is read from outside the store.
        QCoro::waitFor(_store->flush());
        QFile f(_store->file());
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        // Shows that the user's PIN record is in the file. Without this check, the two that follow
        // would also pass on an empty file.
        QVERIFY(bytes.contains("upin|"));
        QVERIFY(!bytes.contains("86420"));
        QVERIFY(!bytes.contains("97531"));
        // The own PIN still comes back unchanged through the store, so what was written can be
        // turned back into the PIN.
        QCOMPARE(_pin->codeFor(kAccount), QStringLiteral("97531"));
    }

    void lockedUntilOpenedByIdForEveryKindOfCategory()
    {
        // Live and movie categories can carry the same id. These two differ in name alone, and the
        // lock goes by id.
        const Category live = cat(QStringLiteral("7"), true);
        const Category movies = cat(QStringLiteral("7"), true, QStringLiteral("Movies for adults"));
        const Category plain = cat(QStringLiteral("8"), false);
        QVERIFY(_pin->locked(live));
        QVERIFY(_pin->locked(movies));
        QVERIFY(!_pin->locked(plain));
        QSignalSpy opened(_pin, &Pin::opened);
        open(QStringLiteral("7"));
        QCOMPARE(opened.count(), 1);
        // A single open() for "7" has unlocked both, since no kind is recorded with the id.
        QVERIFY(!_pin->locked(live));
        QVERIFY(!_pin->locked(movies));
        QVERIFY(_pin->isOpen(QStringLiteral("7")));
    }

    void lockedIdAndById()
    {
        // An id nobody has registered counts as not locked, and byId() gives null for it.
        QVERIFY(!_pin->lockedId(QStringLiteral("9")));
        QVERIFY(!_pin->byId(QStringLiteral("9")));
        _pin->registerCategories({cat(QStringLiteral("9"), true), cat(QStringLiteral("1"), false)});
        QVERIFY(_pin->lockedId(QStringLiteral("9")));
        QVERIFY(!_pin->lockedId(QStringLiteral("1")));
        QCOMPARE(_pin->byId(QStringLiteral("9"))->name, QStringLiteral("Cat 9"));
        // Registered again: replaced, never removed.
        _pin->registerCategories({cat(QStringLiteral("9"), false, QStringLiteral("Night"))});
        // The new entry for "9" is no longer adult, so the lock is gone without a PIN.
        QVERIFY(!_pin->lockedId(QStringLiteral("9")));
        QCOMPARE(_pin->byId(QStringLiteral("9"))->name, QStringLiteral("Night"));
        // The second registration did not mention "1", and it is still known.
        QVERIFY(_pin->byId(QStringLiteral("1")));
        _pin->registerCategories({cat(QStringLiteral("9"), true)});
        // Adult again and never opened, so it is locked again. Opening it below is what lifts the
        // lock while the category stays adult.
        QVERIFY(_pin->lockedId(QStringLiteral("9")));
        open(QStringLiteral("9"));
        QVERIFY(!_pin->lockedId(QStringLiteral("9")));
    }

    void lockedIdsOfAList()
    {
        const QList<Category> cats{cat(QStringLiteral("1"), false), cat(QStringLiteral("9"), true),
                                   cat(QStringLiteral("10"), true)};
        // The answer comes from the list passed in: none of these categories has been registered.
        QCOMPARE(_pin->lockedIds(cats), QSet<QString>({QStringLiteral("9"), QStringLiteral("10")}));
        open(QStringLiteral("10"));
        QCOMPARE(_pin->lockedIds(cats), QSet<QString>({QStringLiteral("9")}));
        // An empty list has no locked ids, even with "9" still locked above.
        QVERIFY(_pin->lockedIds({}).isEmpty());
    }

    void visibleLeavesOutLockedCategoriesInOrder()
    {
        const QList<Category> cats{cat(QStringLiteral("1"), false), cat(QStringLiteral("9"), true)};
        // Channel 4 has no category and channel 6 names one that is not in cats; both must stay
        // visible. Channels 1 and 3 are in the locked "9" and drop out, which leaves 2, 4, 5, 6.
        const QList<LiveChannel> list{ch(1, QStringLiteral("9")), ch(2, QStringLiteral("1")),
                                      ch(3, QStringLiteral("9")), ch(4, QString()), ch(5, QStringLiteral("1")),
                                      ch(6, QStringLiteral("999"))};
        const QList<LiveChannel> shown = _pin->visible(cats, list);
        QCOMPARE(ids(shown), QList<qint64>({2, 4, 5, 6}));
        // Something was left out, so the result is a new list and the input keeps all its
        // channels.
        QVERIFY(!shown.isSharedWith(list));
        open(QStringLiteral("9"));
        // With nothing locked the input itself comes back, sharing its data, so the channels are
        // not copied.
        QVERIFY(_pin->visible(cats, list).isSharedWith(list));
    }

    void visibleReturnsTheVerySameListWhenNothingIsLocked_data()
    {
        QTest::addColumn<QList<Category>>("cats");
        QTest::newRow("no categories") << QList<Category>{};
        QTest::newRow("no adult category") << QList<Category>{cat(QStringLiteral("1"), false)};
        // Here a category is locked but no channel is in it. The list must still come back shared,
        // so the filter may not copy merely because a lock exists.
        QTest::newRow("locked category without channels") << QList<Category>{cat(QStringLiteral("77"), true)};
    }
    void visibleReturnsTheVerySameListWhenNothingIsLocked()
    {
        QFETCH(QList<Category>, cats);
        const QList<LiveChannel> list{ch(1, QStringLiteral("1")), ch(2, QStringLiteral("2"))};
        // isSharedWith() is stricter than comparing contents: an equal copy would fail here.
        QVERIFY(_pin->visible(cats, list).isSharedWith(list));
    }

    void visibleWithManyLockedCategories()
    {
        // More locked ids than the direct comparison takes.
        QList<Category> cats;
        QList<LiveChannel> list;
        for (int i = 0; i < 20; ++i) {
            // Odd ids are adult, which gives ten locked categories (1, 3, up to 19), each with one
            // channel of the same number.
            cats << cat(QString::number(i), i % 2 == 1);
            list << ch(i, QString::number(i));
        }
        // The even numbers 0 to 18, in list order.
        QList<qint64> expected;
        for (int i = 0; i < 20; i += 2)
            expected << i;
        QCOMPARE(ids(_pin->visible(cats, list)), expected);
    }

    // Unlike visible(), this one takes no categories and relies on what registerCategories() was
    // given before.
    void visibleAllJudgesByRegisteredCategories()
    {
        const QList<LiveChannel> list{ch(1, QStringLiteral("9")), ch(2, QStringLiteral("1")),
                                      ch(3, QStringLiteral("10")), ch(4, QStringLiteral("555"))};
        // Nothing registered: nothing is locked, the list comes back as it is.
        QVERIFY(_pin->visibleAll(list).isSharedWith(list));
        _pin->registerCategories({cat(QStringLiteral("1"), false), cat(QStringLiteral("9"), true),
                                  cat(QStringLiteral("10"), true)});
        // 555 was never registered: kept.
        QCOMPARE(ids(_pin->visibleAll(list)), QList<qint64>({2, 4}));
        open(QStringLiteral("9"));
        // Channel 1 returns to its old place at the front; channel 3 stays hidden because "10" is
        // still locked.
        QCOMPARE(ids(_pin->visibleAll(list)), QList<qint64>({1, 2, 4}));
        open(QStringLiteral("10"));
        // The last lock is gone, so the same shared list comes back as before anything was
        // registered.
        QVERIFY(_pin->visibleAll(list).isSharedWith(list));
    }

    void askGoesThroughTheNavigator_data()
    {
        QTest::addColumn<QVariant>("answer"); // invalid: dismissed
        QTest::addColumn<bool>("screenGoesFirst");
        QTest::addColumn<bool>("opened");
        QTest::addColumn<QString>("message");
        QTest::newRow("right PIN") << QVariant(QStringLiteral("5174")) << false << true << "";
        QTest::newRow("wrong PIN") << QVariant(QStringLiteral("1111")) << false << false << "Wrong PIN";
        // An empty answer was still given, so it is checked and reported as wrong. A dismissal in
        // the next row leaves the bar silent.
        QTest::newRow("empty answer") << QVariant(QString()) << false << false << "Wrong PIN";
        QTest::newRow("dismissed") << QVariant() << false << false << "";
        QTest::newRow("screen gone before the dialog shows") << QVariant() << true << false << "";
    }
    void askGoesThroughTheNavigator()
    {
        QFETCH(QVariant, answer);
        QFETCH(bool, screenGoesFirst);
        QFETCH(bool, opened);
        QFETCH(QString, message);
        Navigator &nav = _env->navigator();
        QSignalSpy dialogs(&nav, &Navigator::dialogOpened);
        QzMessages bar;
        // Plays the life of the screen that asks. Its token goes into unlock(), so destroying the
        // scope ends the question.
        auto screen = std::make_unique<qz::TaskScope>();
        const Category adult = cat(QStringLiteral("7"), true, QStringLiteral("Night"));
        // Empty until the job completes; then it holds whether the category was opened. It is
        // shared because the coroutine below may outlive this statement.
        auto got = std::make_shared<std::optional<bool>>();
        // The job and the output pointer are parameters and not captures. The lambda object is
        // destroyed at the end of this statement while the coroutine is still suspended, so
        // captures would dangle; parameters live in the coroutine's own frame.
        [](qz::Job<bool> j, std::shared_ptr<std::optional<bool>> out) -> QCoro::Task<> {
            *out = co_await std::move(j);
        }(_pin->unlock(nullptr, adult, {&bar, screen->token()}), got);
        // The dialog shows 350 ms after the question, over the screens.
        Clock::get().advance(PinDialogState::openDelayMs - 1);
        // One millisecond before the delay is over, nothing is shown yet.
        QCOMPARE(dialogs.count(), 0);
        if (screenGoesFirst)
            screen.reset();
        // The last millisecond. If the screen went just before it, the dialog must not appear and
        // the job has to complete all the same.
        Clock::get().advance(1);
        if (screenGoesFirst) {
            QTRY_VERIFY(got->has_value());
            QCOMPARE(dialogs.count(), 0);
        } else {
            QCOMPARE(dialogs.count(), 1);
            const QVariantMap props = dialogs.at(0).at(2).toMap();
            QCOMPARE(props.value(QStringLiteral("title")).toString(), QStringLiteral("Night"));
            QCOMPARE(props.value(QStringLiteral("hint")).toString(), QStringLiteral("Enter the PIN"));
            // An invalid variant is passed on for the dismissed row, as a view would report it.
            nav.answerDialog(dialogs.at(0).at(0).toInt(), answer);
            QTRY_VERIFY(got->has_value());
        }
        QCOMPARE(**got, opened);
        // The result of the job and the state of the lock must agree: only the right PIN leaves
        // the category open.
        QCOMPARE(_pin->isOpen(adult.id), opened);
        // A bar that is not shown counts as an empty message, which the rows without an error
        // expect.
        QCOMPARE(bar.shown() ? bar.text() : QString(), message);
    }

    void fieldKeys_data()
    {
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<QString>("texts"); // one character per key, '_' for none
        QTest::addColumn<QString>("entered");
        QTest::addColumn<int>("finished"); // -1 open, 0 without answer, 1 with answer
        using K = QList<int>;
        QTest::newRow("digits") << K{Qt::Key_5, Qt::Key_1, Qt::Key_7, Qt::Key_4} << "5174" << "5174" << -1;
        // The text is empty here, so the digit has to be worked out from the key code.
        QTest::newRow("remote digits without text") << K{Qt::Key_1, Qt::Key_2} << "__" << "12" << -1;
        QTest::newRow("letters are dropped") << K{Qt::Key_A, Qt::Key_1, Qt::Key_B, Qt::Key_Space, Qt::Key_2}
                                             << "a1b 2" << "12" << -1;
        QTest::newRow("a ninth digit is refused")
            << K{Qt::Key_1, Qt::Key_2, Qt::Key_3, Qt::Key_4, Qt::Key_5, Qt::Key_6, Qt::Key_7, Qt::Key_8, Qt::Key_9}
            << "123456789" << "12345678" << -1;
        // 1 and 2 are entered, backspace takes the 2 away, then 3 gives "13".
        QTest::newRow("backspace") << K{Qt::Key_1, Qt::Key_2, Qt::Key_Backspace, Qt::Key_3} << "12_3" << "13" << -1;
        QTest::newRow("backspace on empty") << K{Qt::Key_Backspace, Qt::Key_4} << "_4" << "4" << -1;
        // The 5 after Return must not be added: the field takes no keys once it has finished.
        QTest::newRow("enter answers") << K{Qt::Key_4, Qt::Key_Return, Qt::Key_5} << "4__" << "4" << 1;
        QTest::newRow("keypad enter answers empty") << K{Qt::Key_Enter} << "_" << "" << 1;
        // The entered text stays; what tells this from Enter is the false that finished carries.
        QTest::newRow("escape closes without answer") << K{Qt::Key_4, Qt::Key_Escape} << "4_" << "4" << 0;
        QTest::newRow("back closes without answer") << K{Qt::Key_Back} << "_" << "" << 0;
    }
    void fieldKeys()
    {
        QFETCH(QList<int>, keys);
        QFETCH(QString, texts);
        QFETCH(QString, entered);
        QFETCH(int, finished);
        PinDialogState st;
        QSignalSpy done(&st, &PinDialogState::finished);
        for (int i = 0; i < keys.size(); ++i) {
            // Turns the table's '_' back into an empty text, so the texts stay aligned with the
            // keys, one character to a key.
            const QString text = texts[i] == QLatin1Char('_') ? QString() : QString(texts[i]);
            st.key(keys[i], text, Qt::NoModifier);
        }
        QCOMPARE(st.text(), entered);
        // One mask character for each digit, so the length can be seen but not the digits.
        QCOMPARE(st.masked(), QString(entered.size(), QChar(0x2022)));
        if (finished < 0) {
            QCOMPARE(done.count(), 0);
        } else {
            QCOMPARE(done.count(), 1);
            // At most one finished signal is sent per dialog. Its argument is true for an answer,
            // even an empty one, and false for closing.
            QCOMPARE(done.first().first().toBool(), finished == 1);
        }
    }

    void arrowsAndShortcutsPassTheField()
    {
        // Keys that move the focus are left to the surrounding view.
        for (int k : {Qt::Key_Up, Qt::Key_Down, Qt::Key_Left, Qt::Key_Right, Qt::Key_Tab})
            QCOMPARE(PinDialogState::keyAction(k, {}, Qt::NoModifier), PinDialogState::Pass);
        // The key has text, but with Control held it is a shortcut and is passed on.
        QCOMPARE(PinDialogState::keyAction(Qt::Key_V, QStringLiteral("v"), Qt::ControlModifier),
                 PinDialogState::Pass);
        // The keypad modifier does not make a shortcut: digits from the number pad are entered as
        // usual.
        QCOMPARE(PinDialogState::keyAction(Qt::Key_3, QStringLiteral("3"), Qt::KeypadModifier),
                 PinDialogState::Digit);
    }

    void inputMethodTextKeepsDigitsUpToEight()
    {
        PinDialogState st;
        st.type(QStringLiteral("12a3"));
        QCOMPARE(st.text(), QStringLiteral("123"));
        // The text is added to "123": the first character is skipped, 4 to 8 fill the field to
        // eight digits, and 9 and 0 no longer fit.
        st.type(QStringLiteral("٤4567890")); // an Arabic-Indic four is no digit of the PIN
        QCOMPARE(st.text(), QStringLiteral("12345678"));
    }

    void focusStepsAskForTheKeyboardTwice()
    {
        PinDialogState st;
        QSignalSpy focus(&st, &PinDialogState::focusRequested);
        // Starts the timed steps; both delays count from here.
        st.opened();
        Clock::get().advance(PinDialogState::focusFirstMs - 1);
        QCOMPARE(st.keyboardRequests(), 0);
        Clock::get().advance(1);
        QCOMPARE(st.keyboardRequests(), 1);
        QCOMPARE(focus.count(), 1); // the field did not have the focus
        // Tells the controller that the field now has the focus, so the second step has no need to
        // ask for it.
        st.setFieldFocused(true);
        // Advances by the difference of the two delays, because the first has already passed. The
        // clock then stands at focusAgainMs after opening.
        Clock::get().advance(PinDialogState::focusAgainMs - PinDialogState::focusFirstMs);
        QCOMPARE(st.keyboardRequests(), 2);
        QCOMPARE(focus.count(), 1); // it had it by then
        // Closed: no further steps, no further keys.
        st.fieldClicked();
        // A click asks for the keyboard at once, without a delay.
        QCOMPARE(st.keyboardRequests(), 3);
        st.cancel();
        st.fieldClicked();
        QCOMPARE(st.keyboardRequests(), 3);
        // false means the key was not taken, so a closed dialog does not swallow it.
        QVERIFY(!st.key(Qt::Key_1, QStringLiteral("1"), Qt::NoModifier));
        QCOMPARE(st.text(), QString());
    }
};

// Unlike the other two tests, this one runs with a GUI application where the GUI module is linked.
QTEST_MAIN(TestPin)
#include "tst_pin.moc"
