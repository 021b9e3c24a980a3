/*
 * Moves a virtual clock by hand to check callbacks, timers, sleeping coroutines and the key repeat
 * of a game-pad without real waiting. Every test starts at the same virtual time, and the real
 * clock is put back after it. Due work runs inside the call that advances the clock, so results
 * are checked on the next line without an event loop. Two further groups check that environment
 * variables override the configuration after a reload, and that remote and game-pad keys map to
 * keyboard keys.
 */
#include "core/clock.h"
#include "core/config.h"
#include "testenv.h"
#include "ui/gamepad.h"
#include "ui/input.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

#include <SDL2/SDL.h>

// The virtual clock, timers on it, the configuration's overrides and the
// key vocabulary of remotes and game-pads.
class TestClock : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init before and cleanup after each test function and each data row, so no test
    // sees the time another one left behind.
    void init() { Clock::get().setVirtual(1'000'000); }
    void cleanup() { Clock::get().setReal(); }

    void timersFireInOrderAndOnlyWhenDue()
    {
        QStringList fired;
        // Scheduled out of order on purpose: the due time decides, not the order of the calls.
        Clock::get().schedule(300, nullptr, [&] { fired << "c"; });
        Clock::get().schedule(100, nullptr, [&] { fired << "a"; });
        const auto cancelled = Clock::get().schedule(200, nullptr, [&] { fired << "x"; });
        Clock::get().schedule(200, nullptr, [&] {
            fired << "b";
            // Scheduled by a timer inside the window: fires in the same advance.
            Clock::get().schedule(50, nullptr, [&] { fired << "b2"; });
        });
        Clock::get().cancel(cancelled);
        // One millisecond short of the first timer, so nothing may fire yet.
        Clock::get().advance(99);
        QVERIFY(fired.isEmpty());
        // Reaches 300 in all. The callback at 200 schedules another for 250, which still lies
        // inside this step and fires before the one due at exactly 300.
        Clock::get().advance(201);
        QCOMPARE(fired, QStringList({"a", "b", "b2", "c"}));
        QCOMPARE(Clock::get().nowMs(), 1'000'300);
    }

    void timerOfDeletedObjectDoesNotFire()
    {
        bool fired = false;
        auto *ctx = new QObject;
        // The second argument ties the callback to an object, and deleting that object before the
        // time is up drops the callback.
        Clock::get().schedule(10, ctx, [&] { fired = true; });
        delete ctx;
        Clock::get().advance(20);
        QVERIFY(!fired);
    }

    void repeatingAndSingleShotTimers()
    {
        QzTimer rep;
        QSignalSpy repSpy(&rep, &QzTimer::timeout);
        rep.start(1000);
        QzTimer once;
        once.setSingleShot(true);
        QSignalSpy onceSpy(&once, &QzTimer::timeout);
        once.start(1500);
        // The repeating timer fires at 1000, 2000 and 3000 within this one step, the single-shot
        // timer once at 1500.
        Clock::get().advance(3500);
        QCOMPARE(repSpy.count(), 3);
        QCOMPARE(onceSpy.count(), 1);
        QVERIFY(!once.isActive());
        rep.stop();
        Clock::get().advance(5000);
        QCOMPARE(repSpy.count(), 3);
    }

    void sleepResumesAfterVirtualTime()
    {
        bool woke = false;
        // The coroutine reaches its captures through the lambda object, so wait has to stay alive
        // until the coroutine has finished.
        auto wait = [&]() -> QCoro::Task<> {
            co_await Clock::get().sleep(61'000);
            woke = true;
        };
        // The call runs at once up to the co_await, so the sleep is counted from the current
        // virtual time.
        auto t = wait();
        Clock::get().advance(60'999);
        QVERIFY(!woke);
        Clock::get().advance(1);
        QVERIFY(woke);
    }

    void configOverridesFromEnvironment_data()
    {
        QTest::addColumn<QByteArray>("var");
        QTest::addColumn<QString>("value");
        // An index into the array that the test builds from the configuration; both have to keep
        // the same order.
        QTest::addColumn<int>("field");
        QTest::newRow("directory") << QByteArray("QZ_DIRECTORY_URL") << "http://127.0.0.1:1" << 0;
        QTest::newRow("log") << QByteArray("QZ_LOG_URL") << "http://127.0.0.1:2" << 1;
        QTest::newRow("log key") << QByteArray("QZ_LOG_KEY") << "AAAAbbbbCCCCdddd1234" << 2;
        QTest::newRow("update") << QByteArray("QZ_UPDATE_URL") << "http://127.0.0.1:3" << 3;
        QTest::newRow("pin") << QByteArray("QZ_FALLBACK_PIN") << "1111" << 4;
        QTest::newRow("logo md5") << QByteArray("QZ_LOGO_MD5") << "00112233445566778899aabbccddeeff" << 5;
    }
    void configOverridesFromEnvironment()
    {
        QFETCH(QByteArray, var);
        QFETCH(QString, value);
        QFETCH(int, field);
        auto read = [field](const Config &c) {
            const QString fields[] = {c.directoryUrl, c.logUrl, c.logKey, c.updateUrl, c.fallbackPin, c.logoMd5};
            return fields[field];
        };
        // A reference taken before a reload sees what the reload read.
        const Config &config = Config::get();
        QString builtIn;
        {
            // Reads the built-in value with the variable unset, so that a value from the
            // surrounding environment cannot pass for it.
            const qztest::EnvVar unset(var.constData(), std::nullopt);
            Config::reload();
            builtIn = read(config);
            // Only the logo checksum, field 5, may be empty by default.
            QVERIFY(!builtIn.isEmpty() || field == 5);
            const qztest::EnvVar set(var.constData(), value.toUtf8());
            Config::reload();
            QCOMPARE(read(config), value);
        }
        // Both guards ended with the block, so this reload has to bring the built-in value back,
        // and in the same Config object as before.
        Config::reload();
        QCOMPARE(&Config::get(), &config);
        QCOMPARE(read(config), builtIn);
        QVERIFY(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+\\+\\d+$")).match(config.version).hasMatch());
    }

    void remoteKeysMapToTheKeyboard_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("mapped");
        QTest::newRow("select") << int(Qt::Key_Select) << int(Qt::Key_Return);
        QTest::newRow("keypad enter") << int(Qt::Key_Enter) << int(Qt::Key_Return);
        QTest::newRow("back") << int(Qt::Key_Back) << int(Qt::Key_Escape);
        // A key without a mapping comes back unchanged.
        QTest::newRow("arrow") << int(Qt::Key_Left) << int(Qt::Key_Left);
    }
    void remoteKeysMapToTheKeyboard()
    {
        QFETCH(int, key);
        QFETCH(int, mapped);
        QCOMPARE(Input::normalizedKey(key), mapped);
    }

    void gamepadButtonsBecomeKeysAndRepeat()
    {
        QCOMPARE(Gamepad::keyFor(SDL_CONTROLLER_BUTTON_A), int(Qt::Key_Select));
        QCOMPARE(Gamepad::keyFor(SDL_CONTROLLER_BUTTON_B), int(Qt::Key_Escape));
        QCOMPARE(Gamepad::keyFor(SDL_CONTROLLER_BUTTON_DPAD_UP), int(Qt::Key_Up));
        QCOMPARE(Gamepad::keyFor(SDL_CONTROLLER_BUTTON_DPAD_DOWN), int(Qt::Key_Down));
        QCOMPARE(Gamepad::keyFor(SDL_CONTROLLER_BUTTON_DPAD_LEFT), int(Qt::Key_Left));
        QCOMPARE(Gamepad::keyFor(SDL_CONTROLLER_BUTTON_DPAD_RIGHT), int(Qt::Key_Right));
        // 0 stands for a button that has no key.
        QCOMPARE(Gamepad::keyFor(SDL_CONTROLLER_BUTTON_X), 0);

        // Records each key press with its auto-repeat flag. It is declared before the pad, so it
        // outlives the pad that points to it.
        struct KeyLog : QWindow {
            QList<QPair<int, bool>> keys; // key, auto-repeat
            void keyPressEvent(QKeyEvent *e) override { keys << qMakePair(e->key(), e->isAutoRepeat()); }
        } window;
        Gamepad pad(&window);
        pad.button(SDL_CONTROLLER_BUTTON_DPAD_DOWN, true);
        QCOMPARE(window.keys.size(), 1);
        Clock::get().advance(Gamepad::repeatDelayMs - 1);
        QCOMPARE(window.keys.size(), 1);
        // The first repeat comes when the delay is over and two more follow at the repeat
        // interval; with the first press that makes four.
        Clock::get().advance(1 + 2 * Gamepad::repeatMs);
        QCOMPARE(window.keys.size(), 4);
        QCOMPARE(window.keys.last(), qMakePair(int(Qt::Key_Down), true));
        pad.button(SDL_CONTROLLER_BUTTON_DPAD_DOWN, false);
        // Releasing the button ends the repeat, so a whole further second adds no key.
        Clock::get().advance(1000);
        QCOMPARE(window.keys.size(), 4);
        pad.button(SDL_CONTROLLER_BUTTON_A, true);
        // A new press is not marked as a repeat, although the button before it was repeating.
        QCOMPARE(window.keys.last(), qMakePair(int(Qt::Key_Select), false));
    }
};

QTEST_MAIN(TestClock)
#include "tst_clock.moc"
