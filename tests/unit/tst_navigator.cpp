// The navigator without a window: what it asks the frame to do (push, pop,
// replace, a new generation) and how the screens it opened complete.
#include "core/clock.h"
#include "testenv.h"
#include "ui/navigator.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// Opens a screen and keeps what it completes with.
struct Opened {
    // done is kept apart from result because a screen can complete with nothing: an empty result
    // with done set means completed without a value, while done unset means still open.
    bool done = false;
    Navigator::Result result;
};

// The state is shared between the caller and the continuation, so a completion that arrives after
// the test function has returned still writes to live memory. The call itself returns at once;
// done normally turns true later, from the event loop.
std::shared_ptr<Opened> open(Navigator &nav, const QString &id, QVariantMap props = {})
{
    auto o = std::make_shared<Opened>();
    qz::whenDone(nav.open(id, std::move(props)), [o](Navigator::Result r) {
        o->done = true;
        o->result = std::move(r);
    });
    return o;
}

} // namespace

class TestNavigator : public QObject
{
    Q_OBJECT
    std::unique_ptr<qztest::TestServices> _env;
    // Not owned: it points into _env, so it is valid only between init() and cleanup().
    Navigator *_nav = nullptr;

private slots:
    void init()
    {
        _env = std::make_unique<qztest::TestServices>();
        _nav = &_env->navigator();
        // The URLs are only handed on in signals and compared here; no view is loaded from them.
        _nav->registerScreen(QStringLiteral("a"), QUrl(QStringLiteral("qrc:/a.qml")));
        _nav->registerScreen(QStringLiteral("b"), QUrl(QStringLiteral("qrc:/b.qml")));
    }
    void cleanup() { _env.reset(); }

    void openAsksTheFrameToPush()
    {
        QSignalSpy pushed(_nav, &Navigator::pushed);
        auto first = open(*_nav, QStringLiteral("a"), {{QStringLiteral("server"), QStringLiteral("http://x")}});
        auto second = open(*_nav, QStringLiteral("b"));
        QCOMPARE(pushed.count(), 2);
        // The navigator chooses the key, so the test reads it from the signal. The arguments of
        // pushed are key, id, URL and props, in that order.
        const int key = pushed.at(0).at(0).toInt();
        QCOMPARE(pushed.at(0).at(1).toString(), QStringLiteral("a"));
        QCOMPARE(pushed.at(0).at(2).toUrl(), QUrl(QStringLiteral("qrc:/a.qml")));
        const QVariantMap props = pushed.at(0).at(3).toMap();
        QCOMPARE(props.value(QStringLiteral("server")).toString(), QStringLiteral("http://x"));
        // The navigator adds screenKey to the props the caller gave, with the same value as the
        // key in the signal.
        QCOMPARE(props.value(QStringLiteral("screenKey")).toInt(), key);
        // keys() lists the screens from the bottom up, in the order they were opened.
        QCOMPARE(_nav->keys(), (QList<int>{key, pushed.at(1).at(0).toInt()}));
        QCOMPARE(_nav->idOf(_nav->top()), QStringLiteral("b"));
        QVERIFY(!first->done && !second->done);
    }

    // The text in "how" picks the action in the test body, and its ending matters too: rows ending
    // in "upper" leave the lower screen open. Depth is counted right after the action.
    void closingCompletesOnce_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QVariant>("lower");  // what the lower screen completes with (invalid: nothing)
        QTest::addColumn<QVariant>("upper");
        QTest::addColumn<int>("depth");
        QTest::newRow("upper closed with a value") << "close upper" << QVariant() << QVariant(QStringLiteral("typed")) << 1;
        QTest::newRow("upper closed by Back") << "back upper" << QVariant() << QVariant() << 1;
        // Closing a covered screen takes those above it along. The value 7 reaches the lower
        // screen alone, and the upper one completes with nothing.
        QTest::newRow("lower closed: the upper goes too") << "close lower" << QVariant(7) << QVariant() << 0;
        QTest::newRow("restart") << "restart" << QVariant() << QVariant() << 0;
        // Both old screens go and one new screen takes their place, hence depth 1 and not 0.
        QTest::newRow("replaced by the splash's decision") << "replace" << QVariant() << QVariant() << 1;
    }
    void closingCompletesOnce()
    {
        QFETCH(QString, how);
        QFETCH(QVariant, lower);
        QFETCH(QVariant, upper);
        QFETCH(int, depth);
        auto a = open(*_nav, QStringLiteral("a"));
        // Must be read before b is opened, since top() then names the upper screen.
        const int keyA = _nav->top();
        auto b = open(*_nav, QStringLiteral("b"));
        const int keyB = _nav->top();
        // The spies are made after both screens are open, so they count what the closing action
        // emits and nothing earlier.
        QSignalSpy popped(_nav, &Navigator::popped);
        QSignalSpy replaced(_nav, &Navigator::replaced);
        QSignalSpy generation(_nav, &Navigator::generationChanged);
        if (how == QLatin1String("close upper"))
            _nav->close(keyB, QVariant(QStringLiteral("typed")));
        else if (how == QLatin1String("back upper"))
            _nav->back(keyB);
        else if (how == QLatin1String("close lower"))
            _nav->close(keyA, QVariant(7));
        else if (how == QLatin1String("restart"))
            _nav->restart();
        else
            _nav->replaceAll(QStringLiteral("b"));
        // The stack has already changed when the call returns; the completions follow from the
        // event loop, which QTRY_VERIFY runs.
        QCOMPARE(_nav->depth(), depth);
        // Not from inside the closing call: the screen may be half gone there.
        QVERIFY(!a->done && !b->done);
        QTRY_VERIFY(b->done);
        // value_or turns an empty result into an invalid variant, which is how the table writes
        // "nothing".
        QCOMPARE(b->result.value_or(QVariant()), upper);
        // In these two rows the lower screen is still open and not completed. It is closed here
        // without a value so that the wait for a below holds for all rows.
        if (how.endsWith(QLatin1String("upper"))) {
            QCOMPARE(popped.count(), 1);
            QCOMPARE(popped.at(0).at(0).toInt(), keyB);
            QVERIFY(!a->done);
            _nav->close(keyA);
        }
        QTRY_VERIFY(a->done);
        QCOMPARE(a->result.value_or(QVariant()), lower);
        if (how == QLatin1String("close lower"))
            QCOMPARE(popped.count(), 1); // one pop takes both
        // Only a restart starts a new generation; replacing all screens is reported by replaced
        // alone.
        QCOMPARE(generation.count(), how == QLatin1String("restart") ? 1 : 0);
        QCOMPARE(replaced.count(), how == QLatin1String("replace") ? 1 : 0);
        // A second close of a gone screen does nothing.
        _nav->close(keyB, QVariant(1));
        QCoreApplication::processEvents();
        // In the first row this is still "typed" and not the late 1. Events were processed first,
        // so a wrongly queued second completion would have arrived by now.
        QCOMPARE(b->result.value_or(QVariant()), upper);
    }

    void dialogsAreAnsweredOnce_data()
    {
        QTest::addColumn<int>("answer"); // -1: dismissed; -2: a restart
        QTest::addColumn<int>("expected");
        // The answer is an index into the options: 1 is "Cancel".
        QTest::newRow("second option") << 1 << 1;
        QTest::newRow("dismissed") << -1 << -1;
        // A restart dismisses the open question, so it gives the same -1 as a dismissal.
        QTest::newRow("restart") << -2 << -1;
    }
    void dialogsAreAnsweredOnce()
    {
        QFETCH(int, answer);
        QFETCH(int, expected);
        QSignalSpy asked(_nav, &Navigator::asked);
        // The outer optional says whether the question has completed, the inner one whether an
        // option was chosen. With a single optional, a dismissal would look like no answer yet.
        std::optional<std::optional<int>> got;
        qz::whenDone(_nav->ask(QStringLiteral("Exit?"), {QStringLiteral("Exit"), QStringLiteral("Cancel")}, {}, 1),
                     [&](std::optional<int> v) { got = v; });
        QCOMPARE(asked.count(), 1);
        const int key = asked.at(0).at(0).toInt();
        const QVariantMap props = asked.at(0).at(1).toMap();
        QCOMPARE(props.value(QStringLiteral("options")).toStringList(), QStringList({"Exit", "Cancel"}));
        QCOMPARE(props.value(QStringLiteral("firstFocus")).toInt(), 1);
        QCOMPARE(_nav->dialogs(), QList<int>{key});
        if (answer == -2)
            _nav->restart();
        else
            _nav->answer(key, answer);
        QVERIFY(_nav->dialogs().isEmpty());
        QTRY_VERIFY(got);
        QCOMPARE(got->value_or(-1), expected);
        // 0 is a valid option index, so if this late answer were taken the value below would
        // change to 0.
        _nav->answer(key, 0); // too late: nothing
        QCoreApplication::processEvents();
        QCOMPARE(got->value_or(-1), expected);
    }

    void featureDialogsAreAnsweredOnce_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QVariant>("answer"); // what the view reports
        QTest::addColumn<QVariant>("expected"); // invalid: nothing
        QTest::newRow("a value") << "answer" << QVariant(QStringLiteral("5174")) << QVariant(QStringLiteral("5174"));
        // An empty string is a valid variant, so it counts as an answer, unlike the next two rows.
        QTest::newRow("an empty text is a value") << "answer" << QVariant(QString()) << QVariant(QString());
        QTest::newRow("undefined: dismissed") << "answer" << QVariant() << QVariant();
        // A variant holding nullptr is itself valid, so checking isValid() alone would not
        // recognise this as a dismissal.
        QTest::newRow("null: dismissed") << "answer" << QVariant::fromValue(nullptr) << QVariant();
        QTest::newRow("restart") << "restart" << QVariant() << QVariant();
    }
    void featureDialogsAreAnsweredOnce()
    {
        QFETCH(QString, how);
        QFETCH(QVariant, answer);
        QFETCH(QVariant, expected);
        _nav->registerDialog(QStringLiteral("d"), QUrl(QStringLiteral("qrc:/d.qml")));
        QSignalSpy opened(_nav, &Navigator::dialogOpened);
        QSignalSpy pushed(_nav, &Navigator::pushed);
        auto d = std::make_shared<Opened>();
        qz::whenDone(_nav->dialog(QStringLiteral("d"), {{QStringLiteral("title"), QStringLiteral("Night")}}),
                     [d](Navigator::Result r) {
                         d->done = true;
                         d->result = std::move(r);
                     });
        QCOMPARE(opened.count(), 1);
        QCOMPARE(pushed.count(), 0); // over the screens, not one of them
        const int key = opened.at(0).at(0).toInt();
        // dialogOpened carries key, URL and props; unlike pushed it has no id in between.
        QCOMPARE(opened.at(0).at(1).toUrl(), QUrl(QStringLiteral("qrc:/d.qml")));
        QCOMPARE(opened.at(0).at(2).toMap().value(QStringLiteral("title")).toString(), QStringLiteral("Night"));
        QCOMPARE(_nav->dialogs(), QList<int>{key});
        if (how == QLatin1String("restart"))
            _nav->restart();
        else
            _nav->answerDialog(key, answer);
        QVERIFY(_nav->dialogs().isEmpty());
        // The dialog is off the list at once, but its result is delivered only when the event loop
        // runs.
        QVERIFY(!d->done);
        QTRY_VERIFY(d->done);
        // Presence is compared separately from the value, so that an empty text and no answer
        // cannot pass for each other.
        QCOMPARE(d->result.has_value(), expected.isValid());
        if (expected.isValid())
            QCOMPARE(*d->result, expected);
        _nav->answerDialog(key, QStringLiteral("late")); // too late: nothing
        QCoreApplication::processEvents();
        QCOMPARE(d->result.has_value(), expected.isValid());
    }

    void unknownScreenOpensNothing()
    {
        QSignalSpy pushed(_nav, &Navigator::pushed);
        // Has to stand before the call that warns. It also makes the test fail if the warning does
        // not come.
        QTest::ignoreMessage(QtWarningMsg, "no screen is registered as nowhere");
        auto o = open(*_nav, QStringLiteral("nowhere"));
        // There is no screen to wait for, so the job is already complete and the continuation has
        // run without a turn of the event loop.
        QVERIFY(o->done);
        QVERIFY(!o->result);
        QCOMPARE(pushed.count(), 0);
        QCOMPARE(_nav->depth(), 0);
    }
};

// The navigator needs an event loop but no display, so a core application is enough.
QTEST_GUILESS_MAIN(TestNavigator)
#include "tst_navigator.moc"
