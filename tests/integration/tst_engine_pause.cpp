// A pause during the open of a stream, with the real libmpv and a paced
// local stream: ready comes once playback starts, whichever order libmpv
// reports the end of the pause and the end of the wait in. It runs in a
// process of its own: after the engine tests before it in one process,
// libmpv was seen not to play on after such a pause.
#include "engineclip.h"
#include "pacedserver.h"
#include "testenv.h"

#include "core/diag.h"
#include "playback/engine.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <memory>

using qztest::makeClip;
using qztest::makeEngine;

class TestEnginePause : public QObject
{
    Q_OBJECT

    std::unique_ptr<qztest::TestServices> _env;
    QTemporaryDir _tmp;
    QByteArray _clip;

private slots:
    void initTestCase()
    {
        _env = std::make_unique<qztest::TestServices>();
        _clip = makeClip(_tmp.path());
        QVERIFY(!_clip.isEmpty());
    }
    void init() { Diag::reset(); }

    void readyWhenAPauseDuringTheOpenEnds()
    {
        // Paused before the stream came, loaded while paused, then played
        // on without the app looking in the meantime (a busy UI thread):
        // libmpv has the end of the pause and the end of the wait to report
        // at once, and playback has started whichever comes first.
        PacedServer server(_clip, _clip.size() / 6, _clip.size() / 2);
        server.setHeld(true);
        QVERIFY(server.start());
        auto e = makeEngine();
        QSignalSpy ready(e.get(), &PlayEngine::ready);
        e->open(server.url(), true);
        QTRY_VERIFY(e->buffering());
        e->pause();
        // libmpv's first report of "pause" (from before the open) may come
        // late: wait for the pause that was asked for.
        QTRY_VERIFY(!e->playing() && e->prop(QStringLiteral("pause")) == QLatin1String("yes"));
        server.setHeld(false);
        QTRY_VERIFY_WITH_TIMEOUT(!e->prop(QStringLiteral("time-pos")).isEmpty(), 15000);
        QTest::qWait(100);
        const int before = ready.count();

        e->play();
        // Hold the UI thread until libmpv plays, so both reports wait for it
        // together. On a very busy machine libmpv may need longer; then the
        // reports come one by one, and ready must come all the same.
        QDeadlineTimer deadline(15000);
        while (e->prop(QStringLiteral("core-idle")) != QLatin1String("no") && !deadline.hasExpired())
            QThread::yieldCurrentThread();
        if (deadline.hasExpired())
            qInfo("libmpv did not play within the hold; the reports arrive one by one");
        QTRY_COMPARE_WITH_TIMEOUT(ready.count(), before + 1, 20000);
        QVERIFY(e->playing());
        QVERIFY(!e->buffering());
    }

};

QTEST_MAIN(TestEnginePause)
#include "tst_engine_pause.moc"
