// Work that ends with its owner: a Job's waits end with Cancelled when the
// owner of its scope goes (sleeps, one-shot values, tasks, HTTP requests,
// which are aborted), nothing after the wait runs, "latest request wins"
// drops stale answers, and withTimeout stops the work it gave up on.
#include "core/clock.h"
#include "core/qzhttp.h"
#include "testenv.h"

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

namespace {

// What the coroutines of an owner saw; kept outside the owner, which goes.
struct Trace {
    // Entries stand in the order the waits ended, so comparing the list checks the timing as well
    // as the values.
    QStringList reached;
    int cancelled = 0;
};

// A slow plain task (not a Job): it knows nothing of any scope.
QCoro::Task<int> slowValue(qint64 ms, int v)
{
    co_await Clock::get().sleep(ms);
    co_return v;
}

// An owner of work, as a controller is.
class Owner : public QObject
{
public:
    explicit Owner(Trace &trace) : _trace(trace) {}

    qz::TaskScope &tasks() { return _tasks; }

    qz::Job<> sleepThenMark()
    {
        try {
            co_await Clock::get().sleep(5000);
        } catch (const qz::Cancelled &) {
            ++_traceOutside().cancelled;
            // Thrown on so that the job ends here. Swallowed, the exception would let the code go
            // on to mark(), as if the sleep had run to its end.
            throw;
        }
        mark(QStringLiteral("slept"));
    }
    // The one-shot value is held by reference and must live until the job has ended.
    qz::Job<> onceThenMark(qz::Once<int> &once)
    {
        const int v = co_await once;
        mark(QStringLiteral("once %1").arg(v));
    }
    qz::Job<> taskThenMark()
    {
        const int v = co_await slowValue(5000, 7);
        mark(QStringLiteral("task %1").arg(v));
    }
    // A job of the same owner, so while jobThenMark() waits for it, the scope counts both.
    qz::Job<int> twice(int v)
    {
        const int a = co_await slowValue(100, v);
        co_return a * 2;
    }
    qz::Job<> jobThenMark()
    {
        const int v = co_await twice(21);
        mark(QStringLiteral("job %1").arg(v));
    }
    qz::Job<> failing()
    {
        co_await Clock::get().sleep(10);
        throw std::runtime_error("broken");
    }
    // An exception that ends the inner job comes out of the co_await here with its text intact.
    qz::Job<> catchesFailure()
    {
        try {
            co_await failing();
        } catch (const std::exception &e) {
            mark(QString::fromLatin1(e.what()));
        }
    }
    // The address is taken by value because the coroutine goes on after its caller has returned,
    // when a reference could point to nothing.
    qz::Job<> requestThenMark(QUrl url, bool background)
    {
        QzHttp::Request req;
        req.url = url;
        req.background = background;
        // Ties the request itself to the scope, so the connection is closed when the owner goes,
        // beyond the job merely not going on.
        req.stop = tasks().token();
        const QzHttp::Result r = co_await QzHttp::send(req);
        mark(QStringLiteral("answer %1").arg(r.status));
    }
    qz::Job<> lookUp(int value, qint64 ms)
    {
        // next() stops the token of the call before and gives one that also ends with the scope.
        // slowValue() knows of no token, so until() is what ends the wait for it.
        const qz::StopToken stop = _latest.next(tasks().token());
        const int v = co_await qz::until(stop, slowValue(ms, value));
        mark(QStringLiteral("latest %1").arg(v));
    }

private:
    // The trace lives outside; reaching it from a cancelled coroutine is fine,
    // reaching the owner is not (mark() would).
    Trace &_traceOutside() { return _trace; }
    void mark(const QString &what) { _trace.reached << what; }

    Trace &_trace;
    qz::Latest _latest;
    // Declared last so that it is destroyed first: cancelled jobs unwind at that moment and still
    // use the other members.
    qz::TaskScope _tasks;
};

// A server that takes requests and never answers; it notices when a client
// hangs up.
class SilentServer : public QObject
{
public:
    bool start() { return _server.listen(QHostAddress::LocalHost); }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/slow").arg(_server.serverPort())); }
    int connected = 0;
    int hungUp = 0;
    // One signal may stand for several waiting connections, so the loop takes all of them. A
    // socket is deleted later, since it is still inside its own signal when it reports the
    // hang-up.
    SilentServer()
    {
        connect(&_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = _server.nextPendingConnection()) {
                ++connected;
                connect(s, &QTcpSocket::disconnected, this, [this, s] {
                    ++hungUp;
                    s->deleteLater();
                });
            }
        });
    }

private:
    QTcpServer _server;
};

} // namespace

class TestTasks : public QObject
{
    Q_OBJECT
    std::unique_ptr<qztest::TestServices> _env;

private slots:
    // Time stands still until a test calls advance(), so waits of many seconds cost nothing and
    // end in a fixed order.
    void init() { _env = std::make_unique<qztest::TestServices>(qztest::TestServices::VirtualClock); }
    void cleanup() { _env.reset(); }

    void jobsRunToTheirEnd()
    {
        Trace trace;
        Owner owner(trace);
        qz::Once<int> once;
        owner.sleepThenMark();
        owner.onceThenMark(once);
        owner.taskThenMark();
        owner.jobThenMark();
        QCOMPARE(owner.tasks().running(), 5); // jobThenMark waits for twice()
        // The value is delivered before time moves, so it comes first. Then twice(21) ends at 100
        // ms with 42, and the two waits of 5000 ms follow in the order they were started.
        once.sink()(3);
        Clock::get().advance(5000);
        QCOMPARE(trace.reached,
                 QStringList({"once 3", "job 42", "slept", "task 7"}));
        QCOMPARE(owner.tasks().running(), 0);
        QCOMPARE(trace.cancelled, 0);
    }

    void failuresReachTheAwaitingJob()
    {
        Trace trace;
        Owner owner(trace);
        owner.catchesFailure();
        Clock::get().advance(10);
        QCOMPARE(trace.reached, QStringList{"broken"});
    }

    void ownerGoingEndsEveryWait_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("clock sleep") << 0;
        QTest::newRow("one-shot value") << 1;
        QTest::newRow("plain task") << 2;
        QTest::newRow("job awaiting a job") << 3;
    }
    void ownerGoingEndsEveryWait()
    {
        QFETCH(int, kind);
        Trace trace;
        // Declared before the owner and outliving it, since the job refers to it and the test
        // still delivers a value after the owner is gone.
        qz::Once<int> once;
        auto owner = std::make_unique<Owner>(trace);
        // The scope goes with the owner, but a token taken before can still tell how many jobs are
        // left.
        const qz::StopToken token = owner->tasks().token();
        switch (kind) {
        case 0: owner->sleepThenMark(); break;
        case 1: owner->onceThenMark(once); break;
        case 2: owner->taskThenMark(); break;
        case 3: owner->jobThenMark(); break;
        }
        // Shows that a job is really waiting; without this, the 0 below would prove nothing.
        QVERIFY(token.jobs() > 0);
        owner.reset();
        // At once, not later: the coroutines unwound with the owner.
        QCOMPARE(token.jobs(), 0);
        QVERIFY(token.stopped());
        // Only sleepThenMark() counts its cancellation; the other jobs just unwind.
        if (kind == 0)
            QCOMPARE(trace.cancelled, 1);
        // What they waited for arrives after all: nothing lands.
        once.sink()(1);
        Clock::get().advance(10000);
        QCoreApplication::processEvents();
        QCOMPARE(trace.reached, QStringList());
        QCOMPARE(Clock::get().pendingTimers(), 0); // the sleeps went with their owner
    }

    void cancelAllKeepsTheScopeUsable()
    {
        Trace trace;
        Owner owner(trace);
        owner.sleepThenMark();
        owner.tasks().cancelAll();
        QCOMPARE(owner.tasks().running(), 0);
        QCOMPARE(trace.cancelled, 1);
        // Unlike the end of the owner, cancelAll() ends only the jobs of that moment. A job
        // started later runs as usual and is done after 100 ms.
        owner.jobThenMark();
        Clock::get().advance(100);
        QCOMPARE(trace.reached, QStringList{"job 42"});
    }

    void requestOfAGoneOwnerIsAborted_data()
    {
        QTest::addColumn<bool>("background");
        QTest::newRow("ui thread") << false;
        QTest::newRow("network thread") << true;
    }
    void requestOfAGoneOwnerIsAborted()
    {
        QFETCH(bool, background);
        SilentServer server;
        QVERIFY(server.start());
        Trace trace;
        auto owner = std::make_unique<Owner>(trace);
        const qz::StopToken token = owner->tasks().token();
        owner->requestThenMark(server.url(), background);
        // Sockets work in real time, so the test polls here. The owner may go only once the
        // connection stands, or there would be nothing to abort.
        QTRY_COMPARE(server.connected, 1);
        owner.reset();
        QCOMPARE(token.jobs(), 0);
        QTRY_COMPARE(server.hungUp, 1);
        QCOMPARE(trace.reached, QStringList());
    }

    void latestRequestWins()
    {
        Trace trace;
        Owner owner(trace);
        owner.lookUp(1, 3000); // slow, and overtaken
        // All three start at time 0. This one would be ready first, at 1000 ms, but the third call
        // has already overtaken it, so only 3 is marked, at 2000 ms.
        owner.lookUp(2, 1000);
        owner.lookUp(3, 2000);
        Clock::get().advance(5000);
        QCOMPARE(trace.reached, QStringList{"latest 3"});
        QCOMPARE(owner.tasks().running(), 0);
    }

    void withTimeoutStopsTheWorkItGaveUpOn()
    {
        qz::StopToken handed;
        bool finished = false;
        // The outer optional tells whether the callback ran, the inner one whether there was a
        // value or the time ran out.
        std::optional<std::optional<int>> got;
        // The lambda has a name because a coroutine lambda reaches its captures through the lambda
        // object, which must live as long as the coroutine.
        auto work = [&](qz::StopToken stop) -> QCoro::Task<int> {
            handed = stop;
            co_await Clock::get().sleep(60000).until(stop);
            finished = true;
            co_return 5;
        };
        qz::whenDone(qz::withTimeout(8000, work), [&](std::optional<int> v) { got = v; });
        // One millisecond short of the limit nothing may have happened; the next one makes 8000
        // and ends the wait.
        Clock::get().advance(7999);
        QVERIFY(!got);
        QVERIFY(!handed.stopped());
        Clock::get().advance(1);
        QVERIFY(got);
        QCOMPARE(*got, std::nullopt);
        QVERIFY(handed.stopped());
        // Goes past the 60000 ms the work wanted to sleep, to show that it was stopped and does
        // not finish late.
        Clock::get().advance(60000);
        QVERIFY(!finished);
        QCOMPARE(Clock::get().pendingTimers(), 0);
    }

    void withTimeoutGivesTheValueInTime()
    {
        std::optional<std::optional<int>> got;
        qz::whenDone(qz::withTimeout(8000, [](qz::StopToken) { return slowValue(500, 9); }),
                     [&](std::optional<int> v) { got = v; });
        Clock::get().advance(500);
        QVERIFY(got);
        QCOMPARE(*got, 9);
        // The value came at 500 ms, so the timer for the 8000 ms limit must be gone too.
        QCOMPARE(Clock::get().pendingTimers(), 0);
    }

    void withTimeoutEndsWithItsOwner()
    {
        qz::StopSource owner;
        bool cancelled = false;
        auto wait = [&]() -> QCoro::Task<> {
            try {
                co_await qz::withTimeout(8000, [](qz::StopToken stop) { return slowValue(500, 1); }, owner.token());
            } catch (const qz::Cancelled &) {
                cancelled = true;
            }
        };
        auto t = wait();
        // No time passes and no event loop runs after this, so the exception has to reach the
        // waiting coroutine inside stop() itself.
        owner.stop();
        QVERIFY(cancelled);
    }
};

QTEST_GUILESS_MAIN(TestTasks)
#include "tst_tasks.moc"
