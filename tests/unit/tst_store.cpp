/*
 * Checks the settings store against real files in temporary directories: typed values, accounts,
 * sealed passwords and PINs, full disks and lost keys. A test opens a Store, waits out each
 * write's coroutine with QCoro::waitFor, then looks at memory, at the raw bytes on disk, or at a
 * second Store opened on the same file, which sees only what was saved. The whole run shares one
 * directory, and init() clears just prefs.json and secret.key from it before a test, so other
 * files stay until a test removes them. The full-disk test works in a directory of its own.
 */
#include "core/clock.h"
#include "core/diag.h"
#include "core/store.h"
#include "testenv.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// A missing or unreadable file gives the same empty array as an empty file, so a caller that
// relies on the content first checks that it is not empty or compares it with known bytes.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // Truncate drops the old content, so a shorter text leaves no tail of a longer one. A short
    // write counts as failure. The file is closed, and its buffer flushed, when f goes out of
    // scope.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Whether a line of the log ends with text (the line starts with the time).
bool logged(const QString &text)
{
    // The text may stand anywhere in the line, which lets lostKeyAsksAgain search for a message
    // whose last part changes. Only a limited tail is searched, so ask soon after the step that
    // logs.
    for (const QString &l : Diag::tail(20))
        if (l.contains(text))
            return true;
    return false;
}

// A full disk, one of two ways: a small tmpfs that is filled up (needs the
// right to mount), or a file-size limit for this process (writes beyond one
// byte fail as on a full disk).
class FullDisk
{
public:
    // The directory must exist and outlive this object, because it serves as the mount point and
    // the destructor unmounts it.
    explicit FullDisk(QString dir) : _dir(std::move(dir)) {}
    ~FullDisk()
    {
        // Also runs when a failed check leaves the test early. Without it the size limit would
        // stay on the process and break the writes of later tests.
        release();
        if (_mounted)
            QProcess::execute(QStringLiteral("umount"), {_dir});
    }
    bool mountTmpfs()
    {
        // execute() gives the exit code, or a negative number when the program cannot start or
        // crashes, so only 0 means that the directory is now a tmpfs.
        _mounted = QProcess::execute(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                                                 QStringLiteral("size=64k,mode=0700"), QStringLiteral("tmpfs"), _dir})
            == 0;
        return _mounted;
    }
    // Takes the way that mountTmpfs() settled: a mounted directory is filled up, otherwise the
    // process is limited. Call it once the files that must survive are written.
    void fill()
    {
        if (_mounted) {
            QFile filler(_dir + QStringLiteral("/filler"));
            filler.open(QIODevice::WriteOnly);
            const QByteArray block(4096, 'x');
            // QFile buffers its writes, so the flush in each turn is what meets the full disk.
            // With 64k and blocks of 4096 bytes the loop ends after 16 turns at the latest, sooner
            // by what the store's files take.
            while (filler.write(block) == block.size() && filler.flush()) {
            }
        } else {
            // By default this signal ends the process when a write passes the limit. Ignored, the
            // write fails with an error instead, which is what the store has to handle.
            std::signal(SIGXFSZ, SIG_IGN);
            getrlimit(RLIMIT_FSIZE, &_old);
            rlimit one = _old;
            // Only the soft limit goes down. A process without special rights may raise it again
            // up to the hard limit, but could not raise a lowered hard limit, and release() would
            // fail.
            one.rlim_cur = 1;
            setrlimit(RLIMIT_FSIZE, &one);
            _limited = true;
        }
    }
    // May run twice: the test calls it to get room again and the destructor calls it once more.
    // Removing a missing filler does nothing, and _limited makes sure that the old limit is put
    // back once.
    void release()
    {
        if (_mounted)
            QFile::remove(_dir + QStringLiteral("/filler"));
        if (_limited) {
            setrlimit(RLIMIT_FSIZE, &_old);
            _limited = false;
        }
    }

private:
    QString _dir;
    bool _mounted = false;
    bool _limited = false;
    // Holds the real limit only while _limited is true; before fill() it is all zero and must not
    // be set.
    rlimit _old{};
};

} // namespace

// QtTest runs the private slots as tests in the order they are declared, except for init(), which
// goes before each test and each data row, and the slots ending in _data, which supply the rows.
class TestStore : public QObject
{
    Q_OBJECT

    QTemporaryDir _dir;
    QString path() const { return _dir.path() + QStringLiteral("/prefs.json"); }

    // Each call makes a new Store with its own memory. Called while another one is alive, it still
    // reads the file, which is how tests see what reached the disk.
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
    // Builds a profile as if just typed in: the password is plain, in pass, and nothing is sealed
    // yet. The name repeats the user, as no test here looks at it.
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
    // The two files go together: sealed text left without its key would read as a lost key.
    // Removing a file that is not there just returns false, which does not matter here.
    void init()
    {
        QFile::remove(path());
        QFile::remove(_dir.path() + QStringLiteral("/secret.key"));
    }

    // The inner scope ends the first Store before the second one opens, so the values compared
    // below can only come from the file.
    void valuesSurviveReopenWithTypes()
    {
        {
            auto s = open();
            QCoro::waitFor(s->setText(QStringLiteral("t"), QStringLiteral("x")));
            // This is 2^53 + 1. Passed through a double it would come back as 9007199254740992, so
            // the test fails if the number is ever stored or read as one.
            QCoro::waitFor(s->setInteger(QStringLiteral("big"), 9007199254740993ll)); // beyond a double's exact range
            QCoro::waitFor(s->setInteger(QStringLiteral("neg"), -5));
            QCoro::waitFor(s->setFlag(QStringLiteral("f"), false));
            QCoro::waitFor(s->setList(QStringLiteral("l"), {QStringLiteral("a"), QStringLiteral("b")}));
        }
        auto s = open();
        QCOMPARE(s->text(QStringLiteral("t")), QStringLiteral("x"));
        QCOMPARE(s->integer(QStringLiteral("big")), std::optional<qint64>(9007199254740993ll));
        QCOMPARE(s->integer(QStringLiteral("neg")), std::optional<qint64>(-5));
        // The default given here is true, so the answer false shows that the stored value was
        // found and not taken for a missing one.
        QCOMPARE(s->flag(QStringLiteral("f"), true), false);
        QCOMPARE(s->list(QStringLiteral("l")), QStringList({QStringLiteral("a"), QStringLiteral("b")}));
        struct stat st{};
        QCOMPARE(::stat(QFile::encodeName(path()).constData(), &st), 0);
        // The mask drops the file type bits. What remains must be read and write for the owner
        // alone.
        QCOMPARE(st.st_mode & 0777, mode_t(0600));
    }

    void readSeesWriteBeforeDisk()
    {
        auto s = open();
        // The task is not awaited yet: a QCoro task runs at once up to its first suspension, and
        // by then the new value must already be in memory. Awaiting it afterwards means that the
        // file is written.
        auto task = s->setText(QStringLiteral("k"), QStringLiteral("v"));
        QCOMPARE(s->text(QStringLiteral("k")), QStringLiteral("v"));
        QCoro::waitFor(std::move(task));
        QVERIFY(fileBytes().contains("\"k\""));
    }

    // With no file on disk, the getters answer from their defaults. An unknown account has a
    // default group, "*", but no default channel, so that getter gives no value.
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
        // Closing flushes the text; otherwise open() could find an empty file and not the broken
        // one.
        f.close();
        auto s = open();
        QVERIFY(s->profiles().isEmpty());
        QVERIFY(!s->setAsideFile().isEmpty());
        QFile kept(s->setAsideFile());
        QVERIFY(kept.open(QIODevice::ReadOnly));
        // The bytes must be kept unchanged, so that whatever can still be read by hand is not
        // lost.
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
        QCOMPARE(s->password(list[0]), std::optional<QString>(QStringLiteral("new")));
        QCOMPARE(list[0].op, QStringLiteral("ABC123"));
        QCOMPARE(s->active()->key(), QStringLiteral("http://a|u1"));
    }

    // Saving makes a profile active, so the order matters: b is saved first and a second, which
    // leaves a as the active one when it is removed. Its favourites are stored apart from the
    // profile, under its key, and come back with it.
    void removingActiveClearsActiveButKeepsAccountData()
    {
        auto s = open();
        const Profile a = prof(QStringLiteral("http://a"), QStringLiteral("u"), QStringLiteral("p"));
        QCoro::waitFor(s->saveProfile(prof(QStringLiteral("http://b"), QStringLiteral("v"), QStringLiteral("q"))));
        QCoro::waitFor(s->saveProfile(a));
        QCoro::waitFor(s->toggleFavorite(a.key(), 7));
        QCoro::waitFor(s->removeProfile(a));
        QVERIFY(!s->active());
        // active() would also be empty if the entry still named a removed profile, so this checks
        // that the entry itself is gone.
        QVERIFY(!s->contains(QStringLiteral("active")));
        QCOMPARE(s->profiles().size(), 1);
        QCOMPARE(s->favorites(a.key()), QList<qint64>({7}));
        // Removing a profile that is not active leaves "active" alone.
        QCoro::waitFor(s->saveProfile(a));
        // The password is left empty because removal goes by the key, server and user, alone.
        QCoro::waitFor(s->removeProfile(prof(QStringLiteral("http://b"), QStringLiteral("v"), {})));
        QCOMPARE(s->active()->key(), a.key());
    }

    void unknownActiveGivesNoProfile()
    {
        auto s = open();
        QCoro::waitFor(s->saveProfile(prof(QStringLiteral("http://a"), QStringLiteral("u"), QStringLiteral("p"))));
        // Writes the raw entry to get a key that matches no profile. active() then gives nothing
        // and does not fall back to the one profile there is.
        QCoro::waitFor(s->setText(QStringLiteral("active"), QStringLiteral("http://gone|x")));
        QVERIFY(!s->active());
    }

    void damagedProfilesReadEmpty_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<int>("count");
        QTest::newRow("not json") << "[{" << 0;
        QTest::newRow("object") << "{\"a\":1}" << 0;
        // Of four elements the number, the text and null are passed over, and the object counts
        // though it has neither name nor password, so 1 is left. One bad element does not cost the
        // whole list.
        QTest::newRow("non-object elements skipped") << "[1,\"x\",null,{\"server\":\"http://s\",\"user\":\"u\"}]" << 1;
    }
    void damagedProfilesReadEmpty()
    {
        QFETCH(QString, raw);
        QFETCH(int, count);
        auto s = open();
        // The profile list is stored as JSON text under one key, so setText can plant any damage
        // in it without touching the file's own JSON.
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
        QCOMPARE(s->password(list[0]), std::optional<QString>(QStringLiteral("secret-pw")));
        QCOMPARE(list[0].op, QString());
        // Reading leaves the plain password as stored; it is the save that replaces it with a
        // sealed one.
        QCoro::waitFor(s->saveProfile(list[0]));
        const QByteArray file = fileBytes();
        QVERIFY(!file.contains("secret-pw"));
        // The list is JSON text inside a JSON string, so its quotes are escaped in the file. The
        // search is therefore for \"pass\" with the backslashes, and the closing quote keeps it
        // from matching pass_enc.
        QVERIFY(!file.contains("\\\"pass\\\""));
        QVERIFY(file.contains("pass_enc"));
        auto again = open();
        QCOMPARE(again->password(again->profiles()[0]), std::optional<QString>(QStringLiteral("secret-pw")));
    }

    // Each box works with the key file at its own path. Text that cannot be opened gives no value,
    // and so does text that is not base64; neither gives an empty string.
    void blobFromAnotherKeyDoesNotOpen()
    {
        QTemporaryDir other;
        SecretBox mine(_dir.path() + QStringLiteral("/secret.key"));
        SecretBox theirs(other.path() + QStringLiteral("/secret.key"));
        const QString blob = theirs.protect(QStringLiteral("pw"));
        QCOMPARE(theirs.unprotect(blob), std::optional<QString>(QStringLiteral("pw")));
        QVERIFY(!mine.unprotect(blob));
        QVERIFY(!mine.unprotect(QStringLiteral("not base64 !!")));

        // A profile whose protected password does not open has no password
        // to sign in with (it is asked for again), unless a plain one is
        // there too.
        auto s = open();
        QJsonObject o{{"server", "http://a"}, {"user", "u"}, {"pass_enc", blob}};
        // An optional without a value means that the password has to be asked for, while one that
        // holds an empty string is a password that is empty. Sign-in depends on the difference, so
        // the tests compare with typed optionals.
        QCOMPARE(s->password(Profile::fromJson(o)), std::optional<QString>());
        o.insert("pass", "plain");
        QCOMPARE(s->password(Profile::fromJson(o)), std::optional<QString>(QStringLiteral("plain")));
        // Nothing stored at all: an empty password.
        QCOMPARE(s->password(Profile::fromJson(QJsonObject{{"server", "http://a"}, {"user", "u"}})),
                 std::optional<QString>(QString()));
    }

    void listedProfilesCarryNoPlainPassword()
    {
        auto s = open();
        QCoro::waitFor(s->saveProfile(prof(QStringLiteral("http://a"), QStringLiteral("u"), QStringLiteral("pw-1"))));
        // value(0) gives a default profile when the list is empty, so a failed save ends in a
        // failed check and not in a read past the end.
        const Profile p = s->profiles().value(0);
        QVERIFY(p.pass.isEmpty());
        QVERIFY(SecretBox::looksSealed(p.sealed));
        QCOMPARE(s->active()->pass, QString());
        QCOMPARE(s->password(p), std::optional<QString>(QStringLiteral("pw-1")));
        // Saved again without being opened, it keeps its sealed password.
        QCoro::waitFor(s->saveProfile(p.withServer(QStringLiteral("http://b"))));
        QCOMPARE(s->password(s->profiles().value(0)), std::optional<QString>(QStringLiteral("pw-1")));
    }

    // Searches the raw bytes of the file, since the getters would return the same values whether
    // or not they were sealed on disk.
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

    void fullDiskLeavesFilesAndMemory_data()
    {
        QTest::addColumn<bool>("tmpfs");
        QTest::newRow("small tmpfs filled up") << true;
        QTest::newRow("file size limit") << false;
    }
    // A save on a full disk: the preferences file and the key file keep
    // their content, memory keeps the change, the user hears of it, and the
    // next start reads every profile.
    void fullDiskLeavesFilesAndMemory()
    {
        QFETCH(bool, tmpfs);
        QTemporaryDir dir;
        // The order of declaration matters. Locals go in reverse: the Store first, then the disk,
        // which lifts the limit or unmounts, and last the directory, which can then be deleted.
        FullDisk disk(dir.path());
        // Mounting comes before any file is made, because a mount hides what the directory held
        // before. A skip ends this row only; the size-limit row needs no special right.
        if (tmpfs && !disk.mountTmpfs())
            QSKIP("no right to mount a tmpfs here");
        const QString file = dir.path() + QStringLiteral("/prefs.json");
        const QString key = dir.path() + QStringLiteral("/secret.key");
        auto s = std::make_unique<Store>(file);
        s->init();
        QCoro::waitFor(s->saveProfile(prof(QStringLiteral("http://a"), QStringLiteral("u1"), QStringLiteral("p1"))));
        QCoro::waitFor(s->saveProfile(prof(QStringLiteral("http://b"), QStringLiteral("u2"), QStringLiteral("p2"))));
        QCoro::waitFor(s->setPanelPin(QStringLiteral("http://b|u2"), QStringLiteral("4711")));
        const QByteArray prefsBefore = readAll(file);
        const QByteArray keyBefore = readAll(key);
        QVERIFY(!prefsBefore.isEmpty());
        QCOMPARE(keyBefore.size(), 32);

        // Attached before the disk is full, so it counts from the first failure and can be
        // compared with the store's own counter.
        QSignalSpy failed(s.get(), &Store::saveFailed);
        disk.fill();
        // The wait ends normally although the write fails. The failure is told by the signal and
        // the log, not by an exception.
        QCoro::waitFor(s->saveProfile(prof(QStringLiteral("http://c"), QStringLiteral("u3"), QStringLiteral("p3"))));
        QCoro::waitFor(s->setText(QStringLiteral("scheme"), QStringLiteral("amber")));
        // A key that cannot be written whole is not left behind half made.
        SecretBox another(dir.path() + QStringLiteral("/another.key"));
        // Sealing needs a stored key first. When that fails the result is empty, as text sealed
        // with an unsaved key could never be opened again.
        QVERIFY(another.protect(QStringLiteral("x")).isEmpty());
        // Room is made before the checks, because the size limit holds for the whole process,
        // including test output that goes to a regular file.
        disk.release();

        QVERIFY(!failed.isEmpty());
        QCOMPARE(s->saveFailures(), int(failed.count()));
        QVERIFY(logged(QStringLiteral("could not save settings")));
        QCOMPARE(readAll(file), prefsBefore);
        QCOMPARE(readAll(key), keyBefore);
        QVERIFY(!QFile::exists(dir.path() + QStringLiteral("/another.key")));
        // A save first writes a temporary file named after the target with a suffix. A failed save
        // must remove it, or each try would take more of the full disk.
        QCOMPARE(QDir(dir.path()).entryList({QStringLiteral("prefs.json.*")}, QDir::Files | QDir::Hidden), QStringList());
        // Memory kept the changes.
        QCOMPARE(s->profiles().size(), 3);
        QCOMPARE(s->scheme(), QStringLiteral("amber"));

        // The next start reads every profile saved before.
        {
            // The first Store is still alive with 3 profiles in memory, while this one finds the 2
            // that were on disk before it filled up.
            Store next(file);
            next.init();
            const auto list = next.profiles();
            QCOMPARE(list.size(), 2);
            for (const Profile &p : list)
                QVERIFY(next.password(p).has_value());
            QCOMPARE(next.panelPin(QStringLiteral("http://b|u2")), std::optional<QString>(QStringLiteral("4711")));
        }
        // With room again, the next write carries everything.
        QCoro::waitFor(s->flush());
        Store after(file);
        after.init();
        QCOMPARE(after.profiles().size(), 3);
        QCOMPARE(after.scheme(), QStringLiteral("amber"));
    }

    void lostKeyAsksAgain_data()
    {
        QTest::addColumn<QByteArray>("keyFile"); // "" removes it
        QTest::newRow("removed") << QByteArray();
        // A key has 32 bytes. One byte too few and one too many show that the length must match
        // exactly, and that a long key is not cut to fit.
        QTest::newRow("31 bytes") << QByteArray(31, 'k');
        QTest::newRow("33 bytes") << QByteArray(33, 'k');
    }
    // Passwords and PINs sealed with a key that is gone read as absent, never
    // as "" or as their sealed text; the profile asks for its password again;
    // a damaged key is kept aside, and a new key is made only to seal anew.
    void lostKeyAsksAgain()
    {
        QFETCH(QByteArray, keyFile);
        const QString key = _dir.path() + QStringLiteral("/secret.key");
        const Profile p = prof(QStringLiteral("http://a"), QStringLiteral("u"), QStringLiteral("pw"));
        {
            // This Store goes before the key file is changed, so nothing below can work with a key
            // it had in memory.
            auto s = open();
            QCoro::waitFor(s->saveProfile(p));
            QCoro::waitFor(s->setPanelPin(p.key(), QStringLiteral("4711")));
            QCoro::waitFor(s->setUserPin(p.key(), QStringLiteral("0000")));
        }
        QVERIFY(QFile::remove(key));
        if (!keyFile.isEmpty())
            QVERIFY(writeAll(key, keyFile));

        auto s = open();
        // The name of the kept file ends in a part that changes, so only the text up to it is
        // looked for.
        QVERIFY(logged(keyFile.isEmpty() ? QStringLiteral("secret key missing") : QStringLiteral("secret key damaged, kept as secret.key.bad-")));
        QCOMPARE(s->password(s->profiles().value(0)), std::optional<QString>());
        QCOMPARE(s->panelPin(p.key()), std::optional<QString>());
        QCOMPARE(s->userPin(p.key()), std::optional<QString>());
        QVERIFY(!QFile::exists(key)); // reading makes no key
        const QStringList aside = QDir(_dir.path()).entryList({QStringLiteral("secret.key.bad-*")}, QDir::Files);
        if (keyFile.isEmpty()) {
            QVERIFY(aside.isEmpty());
        } else {
            QCOMPARE(aside.size(), 1);
            QCOMPARE(readAll(_dir.path() + QLatin1Char('/') + aside[0]), keyFile);
        }
        // At the next start the active profile is not signed in with "": the
        // sign-in screen asks for its password again.
        QVERIFY(s->active().has_value());
        QVERIFY(!s->password(*s->active()));

        // The password typed again is sealed with a new key; the kept file stays.
        Profile again = s->profiles().value(0);
        // The listed profile still carries the old sealed text, which no longer opens. The plain
        // password set beside it must win when the profile is saved.
        again.pass = QStringLiteral("pw");
        QCoro::waitFor(s->saveProfile(again));
        QCOMPARE(readAll(key).size(), 32);
        // A fresh Store has only the files to go by, so this shows that the new key and the newly
        // sealed password on disk belong together.
        auto later = open();
        QCOMPARE(later->password(later->profiles().value(0)), std::optional<QString>(QStringLiteral("pw")));
        if (!keyFile.isEmpty())
            QCOMPARE(readAll(_dir.path() + QLatin1Char('/') + aside[0]), keyFile);
        // init() does not remove these. Left behind, the file of the 31-byte row would make the
        // 33-byte row find 2 kept files where it expects 1.
        for (const QString &f : QDir(_dir.path()).entryList({QStringLiteral("secret.key.bad-*")}, QDir::Files))
            QFile::remove(_dir.path() + QLatin1Char('/') + f);
    }

    // Plain settings and reads of absent secrets leave the directory without a key; the first PIN
    // to be sealed creates it, readable by the owner alone.
    void keyMadeOnlyWhenSomethingIsSealed()
    {
        const QString key = _dir.path() + QStringLiteral("/secret.key");
        auto s = open();
        QCoro::waitFor(s->setText(QStringLiteral("scheme"), QStringLiteral("amber")));
        QVERIFY(!s->panelPin(QStringLiteral("acc")));
        QVERIFY(s->profiles().isEmpty());
        QVERIFY(!QFile::exists(key));
        QCoro::waitFor(s->setUserPin(QStringLiteral("acc"), QStringLiteral("1234")));
        QVERIFY(QFile::exists(key));
        struct stat st{};
        QCOMPARE(::stat(QFile::encodeName(key).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, mode_t(0600));
    }

    void staleTemporariesRemovedAtStart()
    {
        const QString base = path();
        // The first two names have the six random characters that Qt puts on temporary files, and
        // differ only in age. The third has the suffix of a file set aside, which the clean-up
        // must tell apart from them.
        const QString stale = base + QStringLiteral(".Ab3dE9"), fresh = base + QStringLiteral(".Zz9Zz9"),
                      aside = base + QStringLiteral(".bad-1700000000000");
        for (const QString &f : {stale, fresh, aside})
            QVERIFY(writeAll(f, "{}"));
        QFile old(stale);
        // setFileTime works only on an open file, and ReadWrite opens it without emptying it. The
        // time is put back by 3600 seconds, one hour, while the fresh file keeps the time of its
        // making.
        QVERIFY(old.open(QIODevice::ReadWrite));
        QVERIFY(old.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
        old.close();
        auto s = open();
        QVERIFY(!QFile::exists(stale));
        QVERIFY(QFile::exists(fresh)); // perhaps a write under way in another instance
        QVERIFY(QFile::exists(aside)); // kept for a human, never removed
        for (const QString &f : {fresh, aside})
            QFile::remove(f);
    }

    void recentKeepsFifteenWithoutDuplicates()
    {
        auto s = open();
        // One more than the list holds: 1 drops out, and the newest comes first, so the list runs
        // from 16 down to 2.
        for (qint64 id = 1; id <= 16; ++id)
            QCoro::waitFor(s->addRecent(QStringLiteral("acc"), id));
        auto r = s->recent(QStringLiteral("acc"));
        QCOMPARE(r.size(), 15);
        QCOMPARE(r.first(), 16);
        QCOMPARE(r.last(), 2);
        // 9 is already in the list, so it moves to the front and nothing is pushed out: still 15
        // entries, with a single 9.
        QCoro::waitFor(s->addRecent(QStringLiteral("acc"), 9));
        r = s->recent(QStringLiteral("acc"));
        QCOMPARE(r.size(), 15);
        QCOMPARE(r.first(), 9);
        QCOMPARE(r.count(9), 1);
    }

    void favouritesSkipJunkAndCleanOnToggle()
    {
        auto s = open();
        // Only whole numbers count. "12x" is skipped and not read as 12, which leaves 5 and 7. The
        // next toggle writes back the list it read, so the junk disappears from the stored entry
        // as well.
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
        // Fills the map to its limit of 500 channels, so the next new channel has to push one out.
        for (qint64 id = 1; id <= 500; ++id)
            QCoro::waitFor(s->setChTrack(acc, id, QStringLiteral("a"), QStringLiteral("l:eng")));
        // Changing channel 1 later keeps its (first) place.
        QCoro::waitFor(s->setChTrack(acc, 1, QStringLiteral("s"), QStringLiteral("off")));
        auto all = s->chTracks(acc);
        QCOMPARE(all.size(), 500);
        QCOMPARE(all.first().id, 1);
        QCOMPARE(all.first().a, QStringLiteral("l:eng"));
        QCOMPARE(all.first().s, QStringLiteral("off"));
        // Channel 501 pushes out channel 1, although 1 was changed last, because the place of its
        // first insertion decides. The list then runs from 2 to 501.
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
        // The text is valid JSON but an array, where a map is expected. The wrong shape is treated
        // like a missing entry.
        QCoro::waitFor(s->setText(QStringLiteral("trk:acc"), QStringLiteral("[1,2]")));
        QVERIFY(s->chTracks(QStringLiteral("acc")).isEmpty());
        QVERIFY(s->chTracks(QStringLiteral("none")).isEmpty());
    }

    void deviceIdExampleAndStability()
    {
        // 'lun2elv9' in base 36, at 250 µs within the millisecond.
        const qint64 ms = QStringLiteral("lun2elv9").toLongLong(nullptr, 36);
        auto s = open();
        // The virtual clock counts in microseconds, hence the factor 1000. The id begins with the
        // time's base 36 digits, so a fixed time gives an id that can be compared.
        Clock::get().setVirtualUs(ms * 1000 + 250);
        const QString id = s->deviceId();
        QCOMPARE(id, QStringLiteral("lun2elv916fl2"));
        // The time moves on so that an id made anew would be made from another moment. The same
        // answer shows that the first one was stored.
        Clock::get().setVirtualUs(ms * 1000 + 999);
        QCOMPARE(s->deviceId(), id);
        // deviceId() returns the id itself and no task to wait for, so flush() makes sure that it
        // is on disk before another Store reads the file.
        QCoro::waitFor(s->flush());
        QCOMPARE(open()->deviceId(), id);
        // The clock is shared by the whole process, and the tests after this one need real time
        // again.
        Clock::get().setReal();
    }

    // The first call turns "exo" into "native". A decoder chosen after that is the user's own
    // choice, and the second call has to leave it alone.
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
        // Setting no language takes the entry away; an empty text left in its place would still
        // count as a stored value.
        QCoro::waitFor(s->setLang({}));
        QVERIFY(!s->contains(QStringLiteral("lang")));
    }
};

// Runs with a QCoreApplication, which gives waitFor its event loop and needs no display.
QTEST_GUILESS_MAIN(TestStore)
#include "tst_store.moc"
