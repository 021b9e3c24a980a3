// qzctl against the demo provider: JSON lines, exit codes, no password in
// its output.
#include "demopanel.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

namespace {

// Outcome of one qzctl process, filled by qzctl() and checked by every test below. The code stays
// -1 unless the process finished in time, which matches none of the expected codes 0, 2 and 3. The
// raw bytes are kept beside the parsed lines so that a password can be searched for even in text
// that is not JSON.
struct Run {
    int code = -1;
    QList<QJsonObject> lines;
    QByteArray raw;
};

// The password travels in the QZ_PASS environment variable rather than in args; the rest of the
// environment is inherited.
Run qzctl(const QStringList &args, const QByteArray &pass = "demo")
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QZ_PASS"), QString::fromUtf8(pass));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(QZ_BIN_DIR_STR "/qzctl"), args);
    Run r;
    // Also false when the program could not be started. A process still running here is killed as
    // p is destroyed.
    if (!p.waitForFinished(60000))
        return r;
    r.code = p.exitCode();
    r.raw = p.readAllStandardOutput();
    for (const QByteArray &line : r.raw.split('\n')) {
        // Output ending in a newline leaves an empty last piece, skipped here. A line that is not
        // a JSON object still adds an empty object, so stray output upsets the line counts the
        // tests compare.
        if (!line.isEmpty())
            r.lines.append(QJsonDocument::fromJson(line).object());
    }
    return r;
}

} // namespace

class TestQzctl : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(_panel.start());
        _account = {QStringLiteral("--server"), _panel.base(), QStringLiteral("--user"), QStringLiteral("demo")};
    }

    void login()
    {
        const Run r = qzctl(_account + QStringList{QStringLiteral("login")});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.lines.size(), 1);
        QVERIFY(r.lines[0].value(QStringLiteral("expiry")).toDouble() > 0);
        // The default of -1 makes a missing field fail instead of passing as 0.
        QCOMPARE(r.lines[0].value(QStringLiteral("wallOffset")).toInt(-1), 0);
    }

    void failures_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("pass");
        QTest::addColumn<QString>("kind");
        QTest::newRow("wrong password") << QStringList{QStringLiteral("login")} << QByteArray("Secret+9") << "auth";
        // These args follow _account, which already names the user demo, so the case relies on the
        // later --user taking effect.
        QTest::newRow("expired") << QStringList{QStringLiteral("--user"), QStringLiteral("expired"), QStringLiteral("login")}
                                 << QByteArray("expired") << "expired";
    }

    void failures()
    {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, pass);
        QFETCH(QString, kind);
        const Run r = qzctl(_account + args, pass);
        QCOMPARE(r.code, 3);
        QCOMPARE(r.lines.size(), 1);
        QCOMPARE(r.lines[0].value(QStringLiteral("error")).toString(), kind);
        QVERIFY(r.lines[0].contains(QStringLiteral("detail")));
        if (pass != kind.toUtf8()) // the expired account's password is its own kind
            QVERIFY(!r.raw.contains(pass));
    }

    void noServer()
    {
        const Run r = qzctl({QStringLiteral("--server"), QStringLiteral("http://127.0.0.1:1"), QStringLiteral("--user"),
                             QStringLiteral("u"), QStringLiteral("live")},
                            "Hidden99");
        QCOMPARE(r.code, 3);
        // value(0) yields an empty object when nothing was printed, so the comparison fails
        // cleanly where an index would be out of range.
        QCOMPARE(r.lines.value(0).value(QStringLiteral("error")).toString(), QStringLiteral("net"));
        QVERIFY2(!r.raw.contains("Hidden99"), r.raw.constData());
    }

    void live()
    {
        const Run r = qzctl(_account + QStringList{QStringLiteral("live")});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.lines.size(), 200);
        const QJsonObject first = r.lines[0];
        QCOMPARE(first.value(QStringLiteral("label")).toString(), QStringLiteral("NEWS"));
        QCOMPARE(first.value(QStringLiteral("separator")).toBool(), true);
        // Only presence is checked, so even this separator row has to carry every channel key.
        for (const char *key : {"streamId", "num", "name", "icon", "categoryId", "archive", "archiveDays", "radio"})
            QVERIFY2(first.contains(QLatin1String(key)), key);
        // Ordered by category: the channel of the unlisted category is last.
        QCOMPARE(r.lines.last().value(QStringLiteral("categoryId")).toString(), QStringLiteral("999"));
    }

    void guideAndEpisodes()
    {
        const Run g = qzctl(_account + QStringList{QStringLiteral("short-epg"), QStringLiteral("1003"), QStringLiteral("2")});
        QCOMPARE(g.code, 0);
        QCOMPARE(g.lines.size(), 2);
        // Two missing times both read as 0 and fail, since 0 > 0 is false.
        QVERIFY(g.lines[0].value(QStringLiteral("stop")).toDouble() > g.lines[0].value(QStringLiteral("start")).toDouble());
        const Run e = qzctl(_account + QStringList{QStringLiteral("episodes"), QStringLiteral("300")});
        QCOMPARE(e.code, 0);
        QVERIFY(!e.lines.isEmpty());
        QVERIFY(e.lines[0].contains(QStringLiteral("episodeNum")));
    }

    void urlsHidePassword()
    {
        const Run r = qzctl(_account + QStringList{QStringLiteral("urls"), QStringLiteral("1003")}, "p a+ss");
        QCOMPARE(r.code, 0);
        QCOMPARE(r.lines[0].value(QStringLiteral("live")).toString(), _panel.base() + QStringLiteral("/live/demo/***/1003.ts"));
        // Both fragments start after the space, so they catch the password's tail plain or
        // percent-encoded, however the space is written.
        QVERIFY(!r.raw.contains("a%2Bss") && !r.raw.contains("a+ss"));
    }

    void usage()
    {
        // Exit code 2 covers an unknown command and a command without its id; failures while
        // talking to the provider give 3.
        QCOMPARE(qzctl(_account + QStringList{QStringLiteral("bogus")}).code, 2);
        QCOMPARE(qzctl(_account + QStringList{QStringLiteral("episodes")}).code, 2);
    }

private:
    DemoPanel _panel;
    QStringList _account;
};

QTEST_MAIN(TestQzctl)
#include "tst_qzctl.moc"
