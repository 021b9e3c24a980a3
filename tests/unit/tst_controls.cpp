#include "core/clock.h"
#include "core/i18n.h"
#include "ui/controls.h"
#include "ui/input.h"
#include "ui/loader.h"
#include "testenv.h"

#include <QSignalSpy>
#include <QtTest>

#include <stdexcept>

class TestControls : public QObject
{
    Q_OBJECT
    std::unique_ptr<qztest::TestServices> _env;

private slots:
    void init() { _env = std::make_unique<qztest::TestServices>(qztest::TestServices::VirtualClock); }
    void cleanup() { _env.reset(); }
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
    void spatialNavigation_data();
    void spatialNavigation();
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


namespace {

// Layouts as scene rectangles, by name; an item is named by its index.
QList<QRectF> layout(const QString &name)
{
    if (name == QLatin1String("profiles")) {
        // The sign-in screen's Continue and two saved-profile rows, each row
        // tile spanning under its own remove button.
        return {QRectF(380, 300, 520, 48),  // 0 Continue
                QRectF(380, 382, 520, 64),  // 1 row 0
                QRectF(828, 392, 44, 44),   // 2 remove 0
                QRectF(380, 446, 520, 64),  // 3 row 1
                QRectF(828, 456, 44, 44)};  // 4 remove 1
    }
    if (name == QLatin1String("gallery")) {
        // The gallery's top: the scheme and language buttons in a wrapping
        // row, then a row of tiles and buttons, then the language tiles.
        return {QRectF(20, 70, 260, 64),     // 0 live tile
                QRectF(296, 70, 260, 64),    // 1 radio tile
                QRectF(788, 83, 112, 38),    // 2 "Continue"
                QRectF(916, 83, 88, 38),     // 3 "Retry"
                QRectF(494, 16, 62, 38),     // 4 "pt", above the radio tile's right end
                QRectF(556, 16, 62, 38),     // 5 "ru"
                QRectF(20, 600, 615, 90),    // 6 language tile, left
                QRectF(645, 600, 615, 90)};  // 7 language tile, right
    }
    if (name == QLatin1String("overlapping")) {
        return {QRectF(0, 0, 100, 40),      // 0
                QRectF(60, 20, 100, 40),    // 1 overlaps 0 in both directions
                QRectF(0, 100, 300, 40),    // 2 wide, under both
                QRectF(150, 10, 100, 15)};  // 3 overlaps 1 on the way and across
    }
    if (name == QLatin1String("column beside a list")) {
        return {QRectF(0, 0, 100, 40),      // 0
                QRectF(0, 400, 100, 40),    // 1 far below, in the beam
                QRectF(150, 50, 300, 40)};  // 2 just below, beside the beam
    }
    return {};
}

} // namespace

void TestControls::spatialNavigation_data()
{
    QTest::addColumn<QString>("layout");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("direction");
    QTest::addColumn<int>("expected");
    const int L = Input::Left, R = Input::Right, U = Input::Up, D = Input::Down;
    QTest::newRow("remove button, left, to its row") << "profiles" << 2 << L << 1;
    QTest::newRow("row, right, to its remove button") << "profiles" << 1 << R << 2;
    QTest::newRow("remove button, down, to the next one") << "profiles" << 2 << D << 4;
    QTest::newRow("remove button, up, to the one above") << "profiles" << 4 << U << 2;
    QTest::newRow("row, down, to the next row") << "profiles" << 1 << D << 3;
    QTest::newRow("Continue, down, to the first row") << "profiles" << 0 << D << 1;
    QTest::newRow("row, up, to Continue") << "profiles" << 1 << U << 0;
    QTest::newRow("row, left: nothing") << "profiles" << 1 << L << -1;
    QTest::newRow("radio tile, right, along its row") << "gallery" << 1 << R << 2;
    QTest::newRow("live tile, right, to the radio tile") << "gallery" << 0 << R << 1;
    QTest::newRow("radio tile, up, to the button above") << "gallery" << 1 << U << 4;
    QTest::newRow("Continue, left, to the radio tile") << "gallery" << 2 << L << 1;
    QTest::newRow("pt, down, to the radio tile") << "gallery" << 4 << D << 1;
    QTest::newRow("radio tile, down, to the tile below") << "gallery" << 1 << D << 6;
    QTest::newRow("overlapping, right") << "overlapping" << 0 << R << 1;
    QTest::newRow("overlapping, left") << "overlapping" << 1 << L << 0;
    QTest::newRow("overlapping, down") << "overlapping" << 0 << D << 1;
    QTest::newRow("overlapping, up") << "overlapping" << 1 << U << 0;
    QTest::newRow("overlapping, right past the edge") << "overlapping" << 1 << R << 3;
    QTest::newRow("under a wide item, up") << "overlapping" << 2 << U << 1;
    QTest::newRow("nearer item beside the beam") << "column beside a list" << 0 << D << 2;
    QTest::newRow("back into the column") << "column beside a list" << 2 << U << 0;
}

void TestControls::spatialNavigation()
{
    QFETCH(QString, layout);
    QFETCH(int, from);
    QFETCH(int, direction);
    QFETCH(int, expected);
    const QList<QRectF> items = ::layout(layout);
    QVERIFY(from < items.size());
    QList<QRectF> others;
    QList<int> index;
    for (int i = 0; i < items.size(); ++i) {
        if (i != from) {
            others << items.at(i);
            index << i;
        }
    }
    const int got = Input::nearest(items.at(from), others, Input::Direction(direction));
    QCOMPARE(got < 0 ? -1 : index.at(got), expected);
}

QTEST_GUILESS_MAIN(TestControls)
#include "tst_controls.moc"
