// The preferences file survives a process killed while it writes.
//
// A child (store_writer) opens the store, saves a value
// once and then rewrites the file with a new generation as fast as it can,
// telling the parent each generation it starts and each one that is on disk.
// The parent kills it with SIGKILL at a random moment and opens the file
// again: it must always load, keep the value saved once, and hold a whole
// generation that the child had started and not one older than the last one
// on disk.
#include "core/store.h"
#include "wait.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <vector>

namespace {

constexpr int kKills = 1000;
constexpr int kParallel = 4;

// The writer's value of a generation (tests/tools/store_writer.cpp).
QString payload(qint64 gen)
{
    QString out = QString::number(gen) + QLatin1Char(':');
    const QString unit = QStringLiteral("%1-").arg(gen * 7919 % 100003);
    while (out.size() < 48 * 1024)
        out += unit;
    return out;
}

struct Writer
{
    QString file;
    QProcess proc;
    QByteArray out;
    qint64 started = 0;
    qint64 done = -1;
    bool ready = false;
    int kills = 0;

    void read()
    {
        out += proc.readAllStandardOutput();
        qsizetype nl;
        while ((nl = out.indexOf('\n')) >= 0) {
            const QList<QByteArray> words = out.left(nl).split(' ');
            out.remove(0, nl + 1);
            if (words.size() != 2)
                continue;
            const qint64 n = words[1].toLongLong();
            if (words[0] == "ready") {
                ready = true;
                done = n;
                started = n;
            } else if (words[0] == "start") {
                started = n;
            } else if (words[0] == "done") {
                done = n;
            }
        }
    }
};

} // namespace

class TestStoreCrash : public QObject
{
    Q_OBJECT

private slots:
    void killedWhileWritingLeavesAWholeFile()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        std::vector<std::unique_ptr<Writer>> writers;
        for (int i = 0; i < kParallel; ++i) {
            auto w = std::make_unique<Writer>();
            w->file = dir.filePath(QStringLiteral("prefs-%1.json").arg(i));
            writers.push_back(std::move(w));
        }
        QRandomGenerator rnd(20261218);
        int total = 0;
        while (total < kKills) {
            // Start every writer, let each run a random while, kill them.
            for (auto &w : writers) {
                w->out.clear();
                w->ready = false;
                w->proc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
                w->proc.start(QStringLiteral(QZ_STORE_WRITER), {w->file});
            }
            for (auto &w : writers) {
                QVERIFY2(w->proc.waitForStarted(10000), qPrintable(w->proc.errorString()));
                QVERIFY(qztest::waitFor([&] {
                    w->read();
                    return w->ready;
                }, 30000));
            }
            for (auto &w : writers) {
                QTest::qWait(int(rnd.bounded(25)));
                ::kill(pid_t(w->proc.processId()), SIGKILL);
                QVERIFY(w->proc.waitForFinished(10000));
                w->read();
                ++w->kills;
                ++total;

                // A temporary file the kill left behind is removed by the next
                // open once it is old enough to belong to no write under way:
                // make it that old.
                const QFileInfo target(w->file);
                const QStringList temps =
                    QDir(dir.path()).entryList({target.fileName() + QStringLiteral(".??????")}, QDir::Files | QDir::Hidden);
                for (const QString &t : temps) {
                    QFile f(dir.filePath(t));
                    QVERIFY(f.open(QIODevice::ReadWrite));
                    QVERIFY(f.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-60), QFileDevice::FileModificationTime));
                }

                Store again(w->file);
                again.init();
                const QString what = QStringLiteral("after kill %1 of %2").arg(w->kills).arg(w->file);
                QVERIFY2(again.setAsideFile().isEmpty(), qPrintable(what + QStringLiteral(": the file did not load")));
                QVERIFY2(again.text(QStringLiteral("kept")) == QStringLiteral("saved once, ünïcode ✓"),
                         qPrintable(what + QStringLiteral(": the value saved once is gone")));
                const QString value = again.text(QStringLiteral("payload"));
                const qint64 gen = value.section(QLatin1Char(':'), 0, 0).toLongLong();
                QVERIFY2(gen >= w->done && gen <= w->started,
                         qPrintable(what + QStringLiteral(": generation %1, on disk %2, started %3")
                                               .arg(gen)
                                               .arg(w->done)
                                               .arg(w->started)));
                if (gen > 0)
                    QVERIFY2(value == payload(gen), qPrintable(what + QStringLiteral(": a torn value")));
            }
            // No temporary files pile up beside the files: the stale ones
            // went at each open, and a killed writer leaves no others.
            const QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
            QVERIFY2(left.size() == kParallel, qPrintable(left.join(QLatin1Char(' '))));
        }
        qInfo("%d kills, every file whole", total);
    }
};

QTEST_GUILESS_MAIN(TestStoreCrash)

#include "tst_store_crash.moc"
