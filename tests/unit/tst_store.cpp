#include "core/clock.h"
#include "core/store.h"
#include "testenv.h"

#include <QCoroTask>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

class TestStore : public QObject
{
    Q_OBJECT

    QTemporaryDir _dir;
    QString path() const { return _dir.path() + QStringLiteral("/prefs.json"); }

    std::unique_ptr<Store> open()
    {
        auto s = std::make_unique<Store>(path());
        s->init();
        return s;
    }
    QByteArray fileBytes() const
    {
        QFile f(path());
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }
    static Profile prof(const QString &server, const QString &user, const QString &pass, const QString &op = {})
    {
        Profile p;
        p.name = user;
        p.server = server;
        p.user = user;
        p.pass = pass;
        p.op = op;
        return p;
    }

private slots:
    void init()
    {
        QFile::remove(path());
        QFile::remove(_dir.path() + QStringLiteral("/secret.key"));
    }

    void valuesSurviveReopenWithTypes()
    {
        {
            auto s = open();
            QCoro::waitFor(s->setText(QStringLiteral("t"), QStringLiteral("x")));
            QCoro::waitFor(s->setInteger(QStringLiteral("big"), 9007199254740993ll)); // beyond a double's exact range
            QCoro::waitFor(s->setInteger(QStringLiteral("neg"), -5));
            QCoro::waitFor(s->setFlag(QStringLiteral("f"), false));
            QCoro::waitFor(s->setList(QStringLiteral("l"), {QStringLiteral("a"), QStringLiteral("b")}));
        }
        auto s = open();
        QCOMPARE(s->text(QStringLiteral("t")), QStringLiteral("x"));
        QCOMPARE(s->integer(QStringLiteral("big")), std::optional<qint64>(9007199254740993ll));
        QCOMPARE(s->integer(QStringLiteral("neg")), std::optional<qint64>(-5));
        QCOMPARE(s->flag(QStringLiteral("f"), true), false);
        QCOMPARE(s->list(QStringLiteral("l")), QStringList({QStringLiteral("a"), QStringLiteral("b")}));
        struct stat st{};
        QCOMPARE(::stat(QFile::encodeName(path()).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, mode_t(0600));
    }

    void readSeesWriteBeforeDisk()
    {
        auto s = open();
        auto task = s->setText(QStringLiteral("k"), QStringLiteral("v"));
        QCOMPARE(s->text(QStringLiteral("k")), QStringLiteral("v"));
        QCoro::waitFor(std::move(task));
        QVERIFY(fileBytes().contains("\"k\""));
    }

    void defaults()
    {
        auto s = open();
        QCOMPARE(s->autostart(), true);
        QCOMPARE(s->showBuf(), true);
        QCOMPARE(s->decoder(), QStringLiteral("native"));
        QCOMPARE(s->scheme(), QStringLiteral("base"));
        QCOMPARE(s->subPos(), 8);
        QCOMPARE(s->subLive(), 100);
        QCOMPARE(s->subVod(), 100);
        QCOMPARE(s->lastGroup(QStringLiteral("acc")), QStringLiteral("*"));
        QVERIFY(!s->lastChannel(QStringLiteral("acc")));
        QVERIFY(!s->active());
        QVERIFY(s->profiles().isEmpty());
    }

    void undecodableFileIsSetAside()
    {
        QFile f(path());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("{ not json");
        f.close();
        auto s = open();
        QVERIFY(s->profiles().isEmpty());
        QVERIFY(!s->setAsideFile().isEmpty());
        QFile kept(s->setAsideFile());
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("{ not json"));
        QCoro::waitFor(s->setText(QStringLiteral("a"), QStringLiteral("b")));
        QVERIFY(QFile::exists(s->setAsideFile())); // never overwritten by the next write
    }

    void savingExistingAccountReplacesAndMovesFirst()
    {
        auto s = open();
        QCoro::waitFor(s->saveProfile(prof(QStringLiteral("http://a"), QStringLiteral("u1"), QStringLiteral("p1"))));
        QCoro::waitFor(s->saveProfile(prof(QStringLiteral("http://b"), QStringLiteral("u2"), QStringLiteral("p2"))));
        QCoro::waitFor(s->saveProfile(prof(QStringLiteral("http://a"), QStringLiteral("u1"), QStringLiteral("new"), QStringLiteral("ABC123"))));
        const auto list = s->profiles();
        QCOMPARE(list.size(), 2);
        QCOMPARE(list[0].key(), QStringLiteral("http://a|u1"));
        QCOMPARE(list[0].pass, QStringLiteral("new"));
        QCOMPARE(list[0].op, QStringLiteral("ABC123"));
        QCOMPARE(s->active()->key(), QStringLiteral("http://a|u1"));
    }

    void removingActiveClearsActiveButKeepsAccountData()
    {
        auto s = open();
        const Profile a = prof(QStringLiteral("http://a"), QStringLiteral("u"), QStringLiteral("p"));
        QCoro::waitFor(s->saveProfile(prof(QStringLiteral("http://b"), QStringLiteral("v"), QStringLiteral("q"))));
        QCoro::waitFor(s->saveProfile(a));
        QCoro::waitFor(s->toggleFavorite(a.key(), 7));
        QCoro::waitFor(s->removeProfile(a));
        QVERIFY(!s->active());
        QVERIFY(!s->contains(QStringLiteral("active")));
        QCOMPARE(s->profiles().size(), 1);
        QCOMPARE(s->favorites(a.key()), QList<qint64>({7}));
        // Removing a profile that is not active leaves "active" alone.
        QCoro::waitFor(s->saveProfile(a));
        QCoro::waitFor(s->removeProfile(prof(QStringLiteral("http://b"), QStringLiteral("v"), {})));
        QCOMPARE(s->active()->key(), a.key());
    }

    void unknownActiveGivesNoProfile()
    {
        auto s = open();
        QCoro::waitFor(s->saveProfile(prof(QStringLiteral("http://a"), QStringLiteral("u"), QStringLiteral("p"))));
        QCoro::waitFor(s->setText(QStringLiteral("active"), QStringLiteral("http://gone|x")));
        QVERIFY(!s->active());
    }

    void damagedProfilesReadEmpty_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<int>("count");
        QTest::newRow("not json") << "[{" << 0;
        QTest::newRow("object") << "{\"a\":1}" << 0;
        QTest::newRow("non-object elements skipped") << "[1,\"x\",null,{\"server\":\"http://s\",\"user\":\"u\"}]" << 1;
    }
    void damagedProfilesReadEmpty()
    {
        QFETCH(QString, raw);
        QFETCH(int, count);
        auto s = open();
        QCoro::waitFor(s->setText(QStringLiteral("profiles"), raw));
        QCOMPARE(s->profiles().size(), count);
    }

    void legacyPlainPasswordReadsAndIsRewrittenProtected()
    {
        auto s = open();
        const QString legacy = QString::fromUtf8("[{\"name\":\"u\",\"server\":\"http://a\",\"user\":\"u\",\"pass\":\"secret-pw\",\"op\":null}]");
        QCoro::waitFor(s->setText(QStringLiteral("profiles"), legacy));
        const auto list = s->profiles();
        QCOMPARE(list.size(), 1);
        QCOMPARE(list[0].pass, QStringLiteral("secret-pw"));
        QCOMPARE(list[0].op, QString());
        QCoro::waitFor(s->saveProfile(list[0]));
        const QByteArray file = fileBytes();
        QVERIFY(!file.contains("secret-pw"));
        QVERIFY(!file.contains("\\\"pass\\\""));
        QVERIFY(file.contains("pass_enc"));
        auto again = open();
        QCOMPARE(again->profiles()[0].pass, QStringLiteral("secret-pw"));
    }

    void blobFromAnotherKeyDoesNotOpen()
    {
        QTemporaryDir other;
        SecretBox mine(_dir.path() + QStringLiteral("/secret.key"));
        SecretBox theirs(other.path() + QStringLiteral("/secret.key"));
        const QString blob = theirs.protect(QStringLiteral("pw"));
        QCOMPARE(theirs.unprotect(blob), std::optional<QString>(QStringLiteral("pw")));
        QVERIFY(!mine.unprotect(blob));
        QVERIFY(!mine.unprotect(QStringLiteral("not base64 !!")));

        // A profile whose protected password does not open reads an empty
        // password, unless a plain one is there too.
        QJsonObject o{{"server", "http://a"}, {"user", "u"}, {"pass_enc", blob}};
        QCOMPARE(Profile::fromJson(o, mine).pass, QString());
        o.insert("pass", "plain");
        QCOMPARE(Profile::fromJson(o, mine).pass, QStringLiteral("plain"));
    }

    void noSecretInClearInFile()
    {
        auto s = open();
        QCoro::waitFor(s->saveProfile(prof(QStringLiteral("http://a"), QStringLiteral("u"), QStringLiteral("pw-XYZ-123"))));
        QCoro::waitFor(s->setPanelPin(QStringLiteral("http://a|u"), QStringLiteral("4711")));
        QCoro::waitFor(s->setUserPin(QStringLiteral("http://a|u"), QStringLiteral("9876")));
        const QByteArray file = fileBytes();
        QVERIFY(!file.contains("pw-XYZ-123"));
        QVERIFY(!file.contains("4711"));
        QVERIFY(!file.contains("9876"));
        QCOMPARE(s->panelPin(QStringLiteral("http://a|u")), std::optional<QString>(QStringLiteral("4711")));
        QCOMPARE(s->userPin(QStringLiteral("http://a|u")), std::optional<QString>(QStringLiteral("9876")));
        // A PIN written in plain text by an earlier version still reads.
        QCoro::waitFor(s->setText(QStringLiteral("ppin|old"), QStringLiteral("1234")));
        QCOMPARE(s->panelPin(QStringLiteral("old")), std::optional<QString>(QStringLiteral("1234")));
        QVERIFY(!s->userPin(QStringLiteral("none")));
    }

    void recentKeepsFifteenWithoutDuplicates()
    {
        auto s = open();
        for (qint64 id = 1; id <= 16; ++id)
            QCoro::waitFor(s->addRecent(QStringLiteral("acc"), id));
        auto r = s->recent(QStringLiteral("acc"));
        QCOMPARE(r.size(), 15);
        QCOMPARE(r.first(), 16);
        QCOMPARE(r.last(), 2);
        QCoro::waitFor(s->addRecent(QStringLiteral("acc"), 9));
        r = s->recent(QStringLiteral("acc"));
        QCOMPARE(r.size(), 15);
        QCOMPARE(r.first(), 9);
        QCOMPARE(r.count(9), 1);
    }

    void favouritesSkipJunkAndCleanOnToggle()
    {
        auto s = open();
        QCoro::waitFor(s->setList(QStringLiteral("fav:acc"), {"5", "abc", "7", "", "12x"}));
        QCOMPARE(s->favorites(QStringLiteral("acc")), QList<qint64>({5, 7}));
        QCoro::waitFor(s->toggleFavorite(QStringLiteral("acc"), 9));
        QCOMPARE(s->list(QStringLiteral("fav:acc")), QStringList({"5", "7", "9"}));
        QCoro::waitFor(s->toggleFavorite(QStringLiteral("acc"), 5));
        QCOMPARE(s->list(QStringLiteral("fav:acc")), QStringList({"7", "9"}));
    }

    void trackChoicesKeepOrderAndEvictOldestInsertion()
    {
        auto s = open();
        const QString acc = QStringLiteral("acc");
        for (qint64 id = 1; id <= 500; ++id)
            QCoro::waitFor(s->setChTrack(acc, id, QStringLiteral("a"), QStringLiteral("l:eng")));
        // Changing channel 1 later keeps its (first) place.
        QCoro::waitFor(s->setChTrack(acc, 1, QStringLiteral("s"), QStringLiteral("off")));
        auto all = s->chTracks(acc);
        QCOMPARE(all.size(), 500);
        QCOMPARE(all.first().id, 1);
        QCOMPARE(all.first().a, QStringLiteral("l:eng"));
        QCOMPARE(all.first().s, QStringLiteral("off"));
        QCoro::waitFor(s->setChTrack(acc, 501, QStringLiteral("s"), QStringLiteral("i:2")));
        all = s->chTracks(acc);
        QCOMPARE(all.size(), 500);
        QCOMPARE(all.first().id, 2);
        QCOMPARE(all.last().id, 501);
        QCOMPARE(all.last().s, QStringLiteral("i:2"));
        QCOMPARE(all.last().a, QString());
    }

    void damagedTrackMapReadsEmpty()
    {
        auto s = open();
        QCoro::waitFor(s->setText(QStringLiteral("trk:acc"), QStringLiteral("[1,2]")));
        QVERIFY(s->chTracks(QStringLiteral("acc")).isEmpty());
        QVERIFY(s->chTracks(QStringLiteral("none")).isEmpty());
    }

    void deviceIdExampleAndStability()
    {
        // 'lun2elv9' in base 36, at 250 µs within the millisecond.
        const qint64 ms = QStringLiteral("lun2elv9").toLongLong(nullptr, 36);
        auto s = open();
        Clock::get().setVirtualUs(ms * 1000 + 250);
        const QString id = s->deviceId();
        QCOMPARE(id, QStringLiteral("lun2elv916fl2"));
        Clock::get().setVirtualUs(ms * 1000 + 999);
        QCOMPARE(s->deviceId(), id);
        QCoro::waitFor(s->flush());
        QCOMPARE(open()->deviceId(), id);
        Clock::get().setReal();
    }

    void migrationRunsOnce()
    {
        auto s = open();
        QCoro::waitFor(s->setDecoder(QStringLiteral("exo")));
        QCoro::waitFor(s->migrateEngine());
        QCOMPARE(s->decoder(), QStringLiteral("native"));
        QCoro::waitFor(s->setDecoder(QStringLiteral("auto")));
        QCoro::waitFor(s->migrateEngine());
        QCOMPARE(s->decoder(), QStringLiteral("auto"));
    }

    void langNoneRemovesKey()
    {
        auto s = open();
        QCoro::waitFor(s->setLang(QStringLiteral("de")));
        QCOMPARE(s->lang(), QStringLiteral("de"));
        QCoro::waitFor(s->setLang({}));
        QVERIFY(!s->contains(QStringLiteral("lang")));
    }
};

QTEST_GUILESS_MAIN(TestStore)
#include "tst_store.moc"
