// The updater's own rules: the version text, the manifest as a lenient
// reader takes it, which addresses updates may come from, and the manifest
// address with its cache-busting time; where a downloaded installer may be
// started from.
#include "core/config.h"
#include "core/services.h"
#include "features/updater/installer_file.h"
#include "features/updater/updater.h"
#include "testenv.h"

#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

// Runs the version parser, the manifest reader, the address filter and the installer file checks
// against tables of inputs and expected answers. Qt Test calls a slot once for each row of the
// slot with the same name plus _data, and QFETCH picks the row's columns by name. Parsing is asked
// of static functions; the address rules need an Updater from TestServices, with the environment
// variables set before the services are built. The last two tests work on real files in a
// temporary folder through POSIX calls and are left out on Windows.
class TestUpdater : public QObject
{
    Q_OBJECT

private slots:
    // The text splits at the plus signs: the first part is the name, the second the build code,
    // and further parts are ignored, so "1.2+80+7" gives "1.2" and 80. A code that is absent or no
    // number becomes 0 and leaves the name untouched.
    void version_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("name");
        QTest::newRow("the build's") << "0.9.31+79" << 79 << "0.9.31";
        QTest::newRow("no build code") << "0.9.31" << 0 << "0.9.31";
        QTest::newRow("code not a number") << "0.9.31+beta" << 0 << "0.9.31";
        QTest::newRow("more parts") << "1.2+80+7" << 80 << "1.2";
        QTest::newRow("empty") << "" << 0 << "";
    }
    void version()
    {
        QFETCH(QString, text);
        QFETCH(int, code);
        QFETCH(QString, name);
        const AppVersion v = Updater::parseVersion(text, QStringLiteral("Windows 10.0.19045"));
        QCOMPARE(v.code, code);
        QCOMPARE(v.name, name);
        QCOMPARE(v.model, QStringLiteral("Windows 10.0.19045"));
    }

    void buildVersion()
    {
        qztest::TestServices env;
        const AppVersion &v = env.services().get<Updater>().version();
        // These figures are written out, so a new program version has to be entered here as well.
        // The model depends on the machine and is only checked for being filled.
        QCOMPARE(v.code, 79);
        QCOMPARE(v.name, QStringLiteral("0.9.31"));
        QVERIFY(!v.model.isEmpty());
    }

    void manifest_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("read");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("sha256");
        QTest::addColumn<QString>("notes");
        // The expected columns show the defaults: an absent name or sha256 reads as the text
        // "null", while absent or null notes read as an empty text. Emptiness is therefore no test
        // for a missing sha256.
        const QByteArray full = R"({"code":80,"name":"0.9.32","url":"https://u/s.exe","sha256":"AB","notes":"New"})";
        QTest::newRow("complete") << full << true << 80 << "0.9.32" << "AB" << "New";
        QTest::newRow("real number") << QByteArray(R"({"code":80.0,"name":"0.9.32"})") << true << 80 << "0.9.32" << "null" << "";
        QTest::newRow("fraction truncated") << QByteArray(R"({"code":80.9})") << true << 80 << "null" << "null" << "";
        QTest::newRow("notes null") << QByteArray(R"({"code":81,"notes":null})") << true << 81 << "null" << "null" << "";
        // A number is turned into text where text is expected (2 becomes "2"), but the next row
        // shows that the reverse is refused: a code given as "80" makes the whole manifest
        // unreadable.
        QTest::newRow("name a number") << QByteArray(R"({"code":81,"name":2})") << true << 81 << "2" << "null" << "";
        QTest::newRow("code as text") << QByteArray(R"({"code":"80"})") << false << 0 << "" << "" << "";
        QTest::newRow("no code") << QByteArray(R"({"name":"0.9.32"})") << false << 0 << "" << "" << "";
        // 1e30 is a valid JSON number far beyond the range of int; the manifest is refused rather
        // than read with a wrapped or cut-off code.
        QTest::newRow("code too big") << QByteArray(R"({"code":1e30})") << false << 0 << "" << "" << "";
        QTest::newRow("an array") << QByteArray(R"([{"code":80}])") << false << 0 << "" << "" << "";
        QTest::newRow("not JSON") << QByteArray("<html>") << false << 0 << "" << "" << "";
    }
    void manifest()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, read);
        QFETCH(int, code);
        QFETCH(QString, name);
        QFETCH(QString, sha256);
        QFETCH(QString, notes);
        const std::optional<UpdateInfo> info = Updater::readManifest(body);
        QCOMPARE(info.has_value(), read);
        if (!info)
            return;
        QCOMPARE(info->code, code);
        QCOMPARE(info->name, name);
        QCOMPARE(info->sha256, sha256);
        QCOMPARE(info->notes, notes);
    }

    void allowedAddresses_data()
    {
        // testHosts becomes the value of QZ_UPDATE_HTTP_HOSTS, an empty one meaning that no value
        // is given. In these rows https passes without it, and plain http passes only for a host
        // named there.
        QTest::addColumn<QByteArray>("testHosts");
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("https") << QByteArray() << "https://upd.example/qzw7k2q.json" << true;
        QTest::newRow("plain http") << QByteArray() << "http://upd.example/qzw7k2q.json" << false;
        QTest::newRow("loopback without test hosts") << QByteArray() << "http://127.0.0.1:8787/x" << false;
        QTest::newRow("a named test host") << QByteArray("127.0.0.1") << "http://127.0.0.1:8787/x" << true;
        // The list is split at commas, blanks around a name do not count, letter case does not
        // matter and the port plays no part: LOCALHOST:1 matches localhost.
        QTest::newRow("one of several") << QByteArray("localhost, 127.0.0.1") << "http://LOCALHOST:1/x" << true;
        QTest::newRow("another host") << QByteArray("127.0.0.1") << "http://localhost:8787/x" << false;
        QTest::newRow("another scheme") << QByteArray("127.0.0.1") << "ftp://127.0.0.1/x" << false;
        QTest::newRow("file") << QByteArray("127.0.0.1") << "file:///tmp/qzplayer-setup-80.exe" << false;
        QTest::newRow("no address") << QByteArray("127.0.0.1") << "" << false;
    }
    void allowedAddresses()
    {
        QFETCH(QByteArray, testHosts);
        QFETCH(QString, url);
        QFETCH(bool, allowed);
        // Declared ahead of env so that the setting is there when the services are built; locals
        // are destroyed in reverse order, so it also outlasts them.
        qztest::EnvVar hosts("QZ_UPDATE_HTTP_HOSTS", testHosts.isEmpty() ? std::nullopt : std::optional(testHosts));
        qztest::TestServices env;
        QCOMPARE(env.services().get<Updater>().allowed(QUrl(url)), allowed);
    }

    void manifestAddress()
    {
        qztest::EnvVar host("QZ_UPDATE_URL", QByteArray("https://upd.example/"));
        qztest::TestServices env;
        // The base already ends in a slash and must not gain a second one. The time is handed in
        // by the caller, which makes the address predictable: the number appears unchanged as t.
        QCOMPARE(env.services().get<Updater>().manifestUrl(1700000000123).toString(),
                 QStringLiteral("https://upd.example/qzw7k2q.json?t=1700000000123"));
    }

#ifndef Q_OS_WIN
    // Only a plain file of this user, in a folder no one else can write, is
    // ever started: anything else may hold what another user put there.
    void installerStartsOnlyFromAPrivatePlace_data()
    {
        // Names the one thing spoiled in an otherwise acceptable folder and file; empty leaves
        // both as made. The text after "dir " is the folder's mode in octal, so "0755" becomes 493
        // for chmod.
        QTest::addColumn<QString>("setup");
        QTest::addColumn<bool>("safe");
        QTest::newRow("private folder") << "" << true;
        QTest::newRow("folder others can read") << "dir 0755" << true;
        QTest::newRow("folder others can write") << "dir 0777" << false;
        QTest::newRow("folder the group can write") << "dir 0770" << false;
        QTest::newRow("file is a link") << "symlink" << false;
        QTest::newRow("file has a second name") << "hardlink" << false;
        QTest::newRow("folder is a link") << "dirlink" << false;
        QTest::newRow("no file") << "missing" << false;
        QTest::newRow("file is a folder") << "folder" << false;
        QTest::newRow("another user's file") << "chown" << false;
    }
    void installerStartsOnlyFromAPrivatePlace()
    {
        QFETCH(QString, setup);
        QFETCH(bool, safe);
        QTemporaryDir root;
        QVERIFY(root.isValid());
        const QString dir = root.filePath(QStringLiteral("qzplayer-upd"));
        QCOMPARE(updater::makePrivateDir(dir), QString());
        QString file = dir + QStringLiteral("/qzplayer-setup-80.exe");
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n");
        f.close();
        const QByteArray d = QFile::encodeName(dir);
        const QByteArray p = QFile::encodeName(file);
        if (setup.startsWith(QLatin1String("dir "))) {
            QCOMPARE(::chmod(d.constData(), mode_t(setup.mid(4).toInt(nullptr, 8))), 0);
        } else if (setup == QLatin1String("symlink")) {
            const QString link = dir + QStringLiteral("/link.exe");
            QVERIFY(QFile::link(file, link));
            file = link;
        } else if (setup == QLatin1String("hardlink")) {
            // The second name lies outside the private folder. The file stays plain and the folder
            // private, but the link count is now two, and the contents can be reached through a
            // place this folder's mode does not guard.
            QCOMPARE(::link(p.constData(), QFile::encodeName(root.filePath(QStringLiteral("other"))).constData()), 0);
        } else if (setup == QLatin1String("dirlink")) {
            const QString linked = root.filePath(QStringLiteral("linked"));
            QVERIFY(QFile::link(dir, linked));
            file = linked + QStringLiteral("/qzplayer-setup-80.exe");
        } else if (setup == QLatin1String("missing")) {
            QVERIFY(QFile::remove(file));
        } else if (setup == QLatin1String("folder")) {
            QVERIFY(QFile::remove(file));
            QVERIFY(QDir().mkdir(file));
        } else if (setup == QLatin1String("chown")) {
            // Only root may give a file away, so an ordinary run skips this row and does not fail
            // it. As root, the file's owner becomes 65534 while the folder still belongs to user
            // 0.
            if (::geteuid() != 0)
                QSKIP("giving a file to another user needs root");
            QCOMPARE(::chown(p.constData(), 65534, 65534), 0);
        }
        QCOMPARE(updater::safeToStart(file), safe);
    }

    // The download folder is made private whatever was there before, and a
    // link in its place is refused, not followed.
    void privateFolder()
    {
        QTemporaryDir root;
        QVERIFY(root.isValid());
        const QString open = root.filePath(QStringLiteral("open"));
        QVERIFY(QDir().mkdir(open));
        // Qt's flags use one hex digit each for owner, user, group and others, so 0x7777 gives
        // everyone full access. It is not an octal mode.
        QVERIFY(QFile::setPermissions(open, QFileDevice::Permissions(0x7777)));
        QCOMPARE(updater::makePrivateDir(open), QString());
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(open).constData(), &st), 0);
        // The mask drops the file type bits. An existing folder has to be narrowed from 0777 to
        // 0700; accepted unchanged, it would stay writable for others.
        QCOMPARE(int(st.st_mode & 0777), 0700);

        const QString elsewhere = root.filePath(QStringLiteral("elsewhere"));
        QVERIFY(QDir().mkdir(elsewhere));
        const QString link = root.filePath(QStringLiteral("link"));
        QVERIFY(QFile::link(elsewhere, link));
        QCOMPARE(updater::makePrivateDir(link), QStringLiteral("folder"));
        QVERIFY(!updater::safeToStart(link + QStringLiteral("/x")));
    }
#endif
};

QTEST_MAIN(TestUpdater)
#include "tst_updater.moc"
