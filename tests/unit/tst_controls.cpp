#include "core/clock.h"
#include "core/i18n.h"
#include "ui/controls.h"
#include "ui/loader.h"

#include <QSignalSpy>
#include <QtTest>

#include <stdexcept>

class TestControls : public QObject
{
    Q_OBJECT
private slots:
    void init() { Clock::get().setVirtual(1'700'000'000'000); }
    void cleanup() { Clock::get().setReal(); }
    void shortPressActivates();
    void holdLongPresses();
    void noLongActionNeverLongPresses();
    void cancelledPressDoesNothing();
    void messageShowsForFourSeconds();
    void wrap_data();
    void wrap();
    void loaderShowsProviderErrorAndRetries();
    void loaderShowsOtherErrorsAsTheirText();
    void loaderDropsOvertakenResult();
};

void TestControls::shortPressActivates()
{
    QzPress p;
    p.setLongEnabled(true);
    QSignalSpy act(&p, &QzPress::activated), lng(&p, &QzPress::longPressed);
    p.press();
    Clock::get().advance(QzPress::defaultHoldMs - 1);
    p.release();
    QCOMPARE(act.count(), 1);
    QCOMPARE(lng.count(), 0);
    Clock::get().advance(5000);
    QCOMPARE(lng.count(), 0);
}

void TestControls::holdLongPresses()
{
    QzPress p;
    p.setLongEnabled(true);
    QSignalSpy act(&p, &QzPress::activated), lng(&p, &QzPress::longPressed);
    p.press();
    p.press(); // a key repeat reaching it does not restart the hold
    Clock::get().advance(QzPress::defaultHoldMs);
    QCOMPARE(lng.count(), 1);
    Clock::get().advance(5000);
    p.release();
    QCOMPARE(lng.count(), 1);
    QCOMPARE(act.count(), 0);
}

void TestControls::noLongActionNeverLongPresses()
{
    QzPress p;
    QSignalSpy act(&p, &QzPress::activated), lng(&p, &QzPress::longPressed);
    p.press();
    Clock::get().advance(10'000);
    p.release();
    QCOMPARE(act.count(), 1);
    QCOMPARE(lng.count(), 0);
}

void TestControls::cancelledPressDoesNothing()
{
    QzPress p;
    p.setLongEnabled(true);
    QSignalSpy act(&p, &QzPress::activated), lng(&p, &QzPress::longPressed);
    p.press();
    p.cancel(); // e.g. the focus moved away while OK was held
    Clock::get().advance(QzPress::defaultHoldMs * 2);
    p.release();
    QCOMPARE(act.count() + lng.count(), 0);
}

void TestControls::messageShowsForFourSeconds()
{
    QzMessages m;
    m.show(QStringLiteral("Wrong PIN"));
    QVERIFY(m.shown());
    Clock::get().advance(3000);
    m.show(QStringLiteral("The PIN is changed")); // replaces and starts again
    Clock::get().advance(3999);
    QVERIFY(m.shown());
    QCOMPARE(m.text(), QStringLiteral("The PIN is changed"));
    Clock::get().advance(1);
    QVERIFY(!m.shown());
}

void TestControls::wrap_data()
{
    QTest::addColumn<QList<qreal>>("widths");
    QTest::addColumn<qreal>("max");
    QTest::addColumn<QString>("rows");
    QTest::newRow("fits") << QList<qreal>{100, 100} << qreal(200) << "0,1";
    QTest::newRow("wraps") << QList<qreal>{100, 100, 100} << qreal(250) << "0,1|2";
    QTest::newRow("exact with spacing") << QList<qreal>{100, 100} << qreal(199) << "0|1";
    QTest::newRow("too wide alone") << QList<qreal>{300, 50, 50} << qreal(200) << "0|1,2";
    QTest::newRow("no limit") << QList<qreal>{300, 300, 300} << qreal(0) << "0,1,2";
    QTest::newRow("empty") << QList<qreal>{} << qreal(100) << "";
}

void TestControls::wrap()
{
    QFETCH(QList<qreal>, widths);
    QFETCH(qreal, max);
    QFETCH(QString, rows);
    QStringList out;
    for (const auto &row : QzCentredFlow::wrap(widths, max, 0)) {
        QStringList r;
        for (int i : row)
            r << QString::number(i);
        out << r.join(QLatin1Char(','));
    }
    QCOMPARE(out.join(QLatin1Char('|')), rows);
}

void TestControls::loaderShowsProviderErrorAndRetries()
{
    I18n::get().setLang(QStringLiteral("en"));
    QzLoad load;
    int calls = 0;
    load.run(
        [&calls]() -> QCoro::Task<QVariant> {
            ++calls;
            co_await Clock::get().sleep(100);
            if (calls == 1)
                throw QzFailure{QStringLiteral("net"), QStringLiteral("timeout")};
            co_return QVariant(42);
        },
        true);
    QCOMPARE(load.status(), QzLoad::Loading);
    Clock::get().advance(100);
    QCOMPARE(load.status(), QzLoad::Failed);
    QCOMPARE(load.error(), QStringLiteral("The server does not answer. Check the address and the connection."));
    QVERIFY(load.retryable());
    load.retry();
    QCOMPARE(load.status(), QzLoad::Loading);
    Clock::get().advance(100);
    QCOMPARE(calls, 2);
    QCOMPARE(load.status(), QzLoad::Ready);
    QCOMPARE(load.result().toInt(), 42);
}

void TestControls::loaderShowsOtherErrorsAsTheirText()
{
    QzLoad load;
    load.run([]() -> QCoro::Task<QVariant> {
        co_await Clock::get().sleep(1);
        throw std::runtime_error("disk full");
    });
    Clock::get().advance(1);
    QCOMPARE(load.status(), QzLoad::Failed);
    QCOMPARE(load.error(), QStringLiteral("disk full"));
    QVERIFY(!load.retryable());

    // A provider error of an unknown kind shows its key.
    load.fail(QStringLiteral("weird"));
    QCOMPARE(load.error(), QStringLiteral("err_weird"));

    // The provider client's reader turns its own errors into kinds.
    struct ProviderError { QString kind; };
    QzLoad::setErrorReader([](std::exception_ptr e) -> std::optional<QzFailure> {
        try {
            std::rethrow_exception(e);
        } catch (const ProviderError &p) {
            return QzFailure{p.kind, {}};
        } catch (...) {
            return std::nullopt;
        }
    });
    load.run([]() -> QCoro::Task<QVariant> {
        co_await Clock::get().sleep(1);
        throw ProviderError{QStringLiteral("auth")};
    });
    Clock::get().advance(1);
    QCOMPARE(load.error(), QStringLiteral("Wrong username or password."));
    QzLoad::setErrorReader({});
}

void TestControls::loaderDropsOvertakenResult()
{
    QzLoad load;
    load.run([]() -> QCoro::Task<QVariant> {
        co_await Clock::get().sleep(500);
        co_return QVariant(QStringLiteral("old"));
    });
    load.run([]() -> QCoro::Task<QVariant> {
        co_await Clock::get().sleep(100);
        co_return QVariant(QStringLiteral("new"));
    });
    Clock::get().advance(1000);
    QCOMPARE(load.status(), QzLoad::Ready);
    QCOMPARE(load.result().toString(), QStringLiteral("new"));
}

QTEST_GUILESS_MAIN(TestControls)
#include "tst_controls.moc"
