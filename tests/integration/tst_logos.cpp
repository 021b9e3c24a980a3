// Channel logos against the demo provider's logo service over loopback: the
// answers that mean "no logo", one download per address, slow and silent
// servers, the 10-second limit and the disk cache across a restart.
#include "core/clock.h"
#include "core/services.h"
#include "demopanel.h"
#include "features/logos/logo_state.h"
#include "features/logos/logos.h"
#include "testenv.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

// A LogoState plays one row of a list: it is given an address and its look goes from Empty to
// Picture or Badge. The panel counts downloads per path, which shows whether an answer came from
// the network or was remembered.
class TestLogosNet : public QObject
{
    Q_OBJECT
    DemoPanel _panel;
    QString _md5;
    // Stays the same for the whole test while fresh() replaces the services, so a second run finds
    // the files of the first.
    std::unique_ptr<QTemporaryDir> _dir;
    std::unique_ptr<qztest::TestServices> _env;

    QString logo(const QString &name) const { return _panel.base() + QStringLiteral("/images/logo/") + name + QStringLiteral(".png"); }
    QString cacheDir() const { return _dir->path() + QStringLiteral("/logos"); }

    // The logos of a new run (its own services) on the test's disk cache.
    Logos *fresh(bool digest = true)
    {
        // Assigning alone would build the new services while the old ones still exist. The reset
        // ends the old run first, so two runs do not use the cache folder at once.
        _env.reset();
        _env = std::make_unique<qztest::TestServices>();
        Logos::Settings s;
        // An empty digest switches the comparison off, and the placeholder then passes as an
        // ordinary picture.
        s.placeholderMd5 = digest ? _md5 : QString();
        s.diskDir = cacheDir();
        // The services own the object, so the returned pointer is valid until the next fresh() or
        // cleanup().
        return &_env->services().add(std::make_unique<Logos>(_env->services(), s));
    }
    int served(const QString &name) const
    {
        const QJsonObject counts = QJsonDocument::fromJson(_panel.call("GET", QStringLiteral("/_demo/counts"))).object();
        return counts.value(QStringLiteral("paths")).toObject().value(QStringLiteral("/images/logo/") + name
                                                                       + QStringLiteral(".png")).toInt();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(_panel.start());
        _md5 = _panel.info().value(QStringLiteral("logo_placeholder_md5")).toString();
        QCOMPARE(_md5.size(), 32);
    }
    void init()
    {
        _panel.call("POST", QStringLiteral("/_demo/reset"));
        _dir = std::make_unique<QTemporaryDir>();
    }
    // The services go before init() replaces the temporary folder, which deletes the old one from
    // disk.
    void cleanup() { _env.reset(); }

    void answersGiveAPictureOrTheBadge_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("digest");
        QTest::addColumn<int>("look");
        QTest::newRow("a logo") << "21" << true << int(LogoState::Picture);
        QTest::newRow("404") << "missing-21" << true << int(LogoState::Badge);
        QTest::newRow("x-vemo-icon: missing") << "vemo-21" << true << int(LogoState::Badge);
        QTest::newRow("empty body") << "empty-21" << true << int(LogoState::Badge);
        QTest::newRow("the placeholder picture") << "ph-21" << true << int(LogoState::Badge);
        QTest::newRow("placeholder, no digest configured") << "ph-21" << false << int(LogoState::Picture);
    }
    void answersGiveAPictureOrTheBadge()
    {
        QFETCH(QString, name);
        QFETCH(bool, digest);
        QFETCH(int, look);
        Logos *logos = fresh(digest);
        LogoState st;
        st.setAddress(logo(name));
        // Nothing while the first download runs.
        QCOMPARE(st.look(), LogoState::Empty);
        QVERIFY(!st.showBadge());
        QTRY_COMPARE(int(st.look()), look);
        // Once the download has ended the address is known, either as true for a usable logo or
        // false for none.
        QCOMPARE(logos->known(logo(name)), std::optional<bool>(look == LogoState::Picture));
        if (look == LogoState::Picture)
            QVERIFY(logos->bytes(logo(name)).startsWith("\x89PNG"));
        // Drawn again later: at once, without another download.
        LogoState later;
        later.setAddress(logo(name));
        QCOMPARE(int(later.look()), look);
        // This holds for the badge rows too: "no logo" is remembered just like a picture.
        QCOMPARE(served(name), 1);
        // Every download says who it is.
        const QJsonArray reqs = _panel.requests(5);
        QCOMPARE(reqs.last().toObject().value(QStringLiteral("user_agent")).toString(), QStringLiteral("QZPlayer"));
    }

    void oneDownloadPerAddressForManyRowsAtOnce()
    {
        Logos *logos = fresh();
        std::vector<std::unique_ptr<LogoState>> rows;
        for (int i = 0; i < 60; ++i) {
            rows.push_back(std::make_unique<LogoState>());
            // Every third row, 20 of the 60, shares address 33. The other 40 spread over 100 to
            // 103, which makes five addresses in total.
            rows.back()->setAddress(logo(i % 3 == 0 ? QStringLiteral("33") : QStringLiteral("%1").arg(100 + i % 4)));
        }
        for (const auto &r : rows)
            QTRY_COMPARE(r->look(), LogoState::Picture);
        QCOMPARE(logos->networkRequests(), 5);
        QCOMPARE(served(QStringLiteral("33")), 1);
        for (int i = 0; i < 4; ++i)
            QCOMPARE(served(QString::number(100 + i)), 1);
    }

    void slowAndSilentLogosDoNotHoldUpOthers()
    {
        Logos *logos = fresh();
        // More silent logos than one client carries to one server at once,
        // already on the wire.
        std::vector<std::unique_ptr<LogoState>> silent;
        for (int i = 0; i < 12; ++i) {
            silent.push_back(std::make_unique<LogoState>());
            silent.back()->setAddress(logo(QStringLiteral("hang-%1").arg(i)));
        }
        // All 12 must be under way before the other two are asked for, or they would not be in
        // anyone's way.
        QTRY_COMPARE(logos->networkRequests(), 12);
        LogoState slow;
        slow.setAddress(logo(QStringLiteral("slow-5")));
        LogoState fast;
        fast.setAddress(logo(QStringLiteral("40")));
        // The short limit is the point of the test: a logo queued behind the silent ones would not
        // arrive within 1.5 seconds.
        QTRY_COMPARE_WITH_TIMEOUT(fast.look(), LogoState::Picture, 1500);
        // The slow one was asked for first and is still empty, so answers are not held back to
        // keep their order.
        QCOMPARE(slow.look(), LogoState::Empty);
        QTRY_COMPARE_WITH_TIMEOUT(slow.look(), LogoState::Picture, 5000);
        for (const auto &s : silent)
            QCOMPARE(s->look(), LogoState::Empty);
    }

    void silentServerEndsInTheBadgeAfterTenSeconds()
    {
        Logos *logos = fresh();
        // Set after fresh(), which builds new services, and before the address is given, so the
        // time limit is counted on the virtual clock.
        _env->services().clock().setVirtual(QDateTime::currentMSecsSinceEpoch());
        LogoState st;
        st.setAddress(logo(QStringLiteral("hang-77")));
        // The time limit runs from the moment the request is made.
        QTRY_COMPARE(logos->networkRequests(), 1);
        Clock::get().advance(Logos::timeoutMs - 1);
        // Lets a timeout that fired too early take effect, so that the check after it would
        // notice.
        QCoreApplication::processEvents();
        QCOMPARE(st.look(), LogoState::Empty);
        Clock::get().advance(1);
        QTRY_COMPARE(st.look(), LogoState::Badge);
        // For the rest of the run.
        LogoState later;
        // The remembered failure answers at once; a new request would show Empty first.
        later.setAddress(logo(QStringLiteral("hang-77")));
        QCOMPARE(later.look(), LogoState::Badge);
    }

    void keptOnDiskAcrossARestartOnlyWhenUsable()
    {
        {
            Logos *first = fresh();
            LogoState a, b;
            a.setAddress(logo(QStringLiteral("55")));
            b.setAddress(logo(QStringLiteral("ph-55")));
            QTRY_COMPARE(a.look(), LogoState::Picture);
            QTRY_COMPARE(b.look(), LogoState::Badge);
            // Two logos were loaded but one file is kept, as the placeholder is not stored. The
            // wait allows for a write that ends after the picture is shown.
            QTRY_COMPARE(first->disk()->count(), 1);
        }
        // The next run.
        Logos *second = fresh();
        LogoState a, b;
        a.setAddress(logo(QStringLiteral("55")));
        b.setAddress(logo(QStringLiteral("ph-55")));
        QTRY_COMPARE(a.look(), LogoState::Picture);
        QTRY_COMPARE(b.look(), LogoState::Badge);
        QCOMPARE(served(QStringLiteral("55")), 1);
        // The placeholder left nothing on disk, so the new run had to ask for it again: one
        // download in each run.
        QCOMPARE(served(QStringLiteral("ph-55")), 2);
        // This counter belongs to the second run alone, and its one request is the placeholder;
        // logo 55 came from disk.
        QCOMPARE(second->networkRequests(), 1);
        QCOMPARE(second->bytesForDecode(logo(QStringLiteral("55"))).left(4), QByteArray("\x89PNG"));
    }
};

QTEST_MAIN(TestLogosNet)
#include "tst_logos.moc"
