// Channel logos without a network: the answers that mean "no logo", the
// table of downloads and its reset, the results kept in memory, the disk
// cache between runs, and decoding at the drawn size.
#include "core/clock.h"
#include "core/services.h"
#include "features/logos/logo_disk.h"
#include "features/logos/logo_image.h"
#include "features/logos/logo_state.h"
#include "features/logos/logos.h"
#include "testenv.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The same size and colour give the same bytes, and so the same digest. The placeholder tests rely
// on this when they encode one picture twice.
QByteArray png(int w, int h, QColor c = Qt::darkCyan)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(c);
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "PNG");
    return out;
}

// The checksum PNG puts after each chunk: bits taken lowest first, with the value inverted at the
// start and at the end. It is needed to change a header below and keep it valid.
quint32 crc32(const QByteArray &data)
{
    quint32 c = 0xffffffffu;
    for (char ch : data) {
        // Through quint8, because a negative char would be sign-extended and flip the upper 24
        // bits as well.
        c ^= quint8(ch);
        for (int k = 0; k < 8; ++k)
            c = c & 1 ? 0xedb88320u ^ (c >> 1) : c >> 1;
    }
    return c ^ 0xffffffffu;
}

// Lower-case hex, the form in which the placeholder's digest is handed to missing() and to the
// disk cache.
QString md5(const QByteArray &b)
{
    return QString::fromLatin1(QCryptographicHash::hash(b, QCryptographicHash::Md5).toHex());
}

// An address no download can reach: only a kept logo answers for it.
QString unreachable(int i)
{
    return QStringLiteral("http://127.0.0.1:9/logo-%1.png").arg(i);
}

// In milliseconds. A fixed time, so the age of an entry comes from the test and not from the wall
// clock.
constexpr qint64 kNow = 1'700'000'000'000;

} // namespace

// Each test has its own folder and services. A LogoState is given only the services, so tests that
// use one add a Logos there first; the tests of the table keep a local Logos instead.
class TestLogos : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> _dir;
    std::unique_ptr<qztest::TestServices> _env;
    QString diskDir() const { return _dir->path() + QStringLiteral("/logos"); }

    // The bound is 1 MiB unless a test asks for another; the settings not named here, such as the
    // maximum age, keep their defaults.
    LogoDiskCache::Settings disk(qint64 maxBytes = 1 << 20) const
    {
        LogoDiskCache::Settings s;
        s.dir = diskDir();
        s.maxBytes = maxBytes;
        return s;
    }

private slots:
    void init()
    {
        // Replacing the object deletes the previous test's folder, so no kept logo passes from one
        // test to the next.
        _dir = std::make_unique<QTemporaryDir>();
        _env = std::make_unique<qztest::TestServices>();
    }
    // The folder stays until the next init(), so the services end before the files they may use
    // are removed.
    void cleanup() { _env.reset(); }

    void missingAnswers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("missing");
        const QByteArray logo = png(8, 8);
        QTest::newRow("a picture") << 200 << QByteArray() << logo << false;
        // The body is a good picture here and in the next rows, so the status or the header alone
        // decides.
        QTest::newRow("404") << 404 << QByteArray() << logo << true;
        QTest::newRow("another status") << 204 << QByteArray() << logo << true;
        QTest::newRow("x-vemo-icon: missing") << 200 << QByteArrayLiteral("missing") << logo << true;
        // Upper case and a trailing space do not matter, but the value does: "present" is no
        // reason to refuse the picture.
        QTest::newRow("x-vemo-icon: Missing ") << 200 << QByteArrayLiteral("Missing ") << logo << true;
        QTest::newRow("x-vemo-icon: present") << 200 << QByteArrayLiteral("present") << logo << false;
        QTest::newRow("empty body") << 200 << QByteArray() << QByteArray() << true;
        QTest::newRow("the placeholder") << 200 << QByteArray() << png(4, 4, Qt::gray) << true;
        // missing() does not try to decode. Such bytes pass here and give a null image later, in
        // decodeLogo().
        QTest::newRow("bytes that are no picture") << 200 << QByteArray() << QByteArrayLiteral("<html>") << false;
    }
    void missingAnswers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, header);
        QFETCH(QByteArray, body);
        QFETCH(bool, missing);
        const QString placeholder = md5(png(4, 4, Qt::gray));
        QCOMPARE(Logos::missing(status, header, body, placeholder), missing);
    }

    // The same gray picture counts as missing above only because its digest is given; with no
    // digest to compare it passes as a logo.
    void withoutDigestOnlyHeaderStatusAndEmptyBodyCount()
    {
        QVERIFY(!Logos::missing(200, {}, png(4, 4, Qt::gray), QString()));
        QVERIFY(Logos::missing(200, {}, {}, QString()));
    }

    // An unfinished download is drawn by what is remembered of the address: nothing known leaves
    // the place empty, a known "no logo" gives the badge, a known logo the picture.
    void lookWhileRunningFollowsTheKnownResult()
    {
        Logos::Download running;
        QCOMPARE(Logos::look(running, std::nullopt), Logos::Look::Empty);
        QCOMPARE(Logos::look(running, false), Logos::Look::Badge);
        QCOMPARE(Logos::look(running, true), Logos::Look::Picture);
    }

    // Checked without waiting: with no address the badge is there at once and no entry is made in
    // the table.
    void channelWithoutAddressShowsTheBadgeAtOnce()
    {
        Logos &logos = _env->services().add(std::make_unique<Logos>(_env->services(), Logos::Settings{}));
        LogoState st(_env->services());
        st.setAddress(QString());
        QCOMPARE(st.look(), LogoState::Badge);
        QVERIFY(st.showBadge());
        QCOMPARE(logos.downloadsHeld(), 0);
    }

    void unparsableAddressGivesNone()
    {
        Logos *logos = &_env->services().add(std::make_unique<Logos>(_env->services(), Logos::Settings{}));
        LogoState st(_env->services());
        st.setAddress(QStringLiteral("not an address"));
        // Even an address that cannot be parsed gets its answer through the event loop, so the
        // look is empty first and turns into the badge later.
        QCOMPARE(st.look(), LogoState::Empty);
        QTRY_COMPARE(st.look(), LogoState::Badge);
        // "No logo" is remembered as false, which is different from the empty optional of an
        // address never asked for.
        QCOMPARE(logos->known(QStringLiteral("not an address")), std::optional<bool>(false));
        QCOMPARE(logos->networkRequests(), 0);
        // Other schemes are not fetched either.
        auto d = logos->download(QStringLiteral("file:///etc/hostname"));
        QTRY_VERIFY(d->finished());
        QVERIFY(!d->hasLogo());
        QCOMPARE(logos->networkRequests(), 0);
    }

    void tableOfDownloadsEmptiesAbove2000_data()
    {
        QTest::addColumn<int>("addresses");
        QTest::addColumn<int>("held");
        QTest::newRow("2000 stay") << 2000 << 2000;
        QTest::newRow("2001 empty it") << 2001 << 0;
    }
    void tableOfDownloadsEmptiesAbove2000()
    {
        QFETCH(int, addresses);
        QFETCH(int, held);
        Logos logos(_env->services(), Logos::Settings{});
        // Holds on to the downloads: one that nobody holds is dropped before it starts and would
        // be missing from the counts.
        std::vector<std::shared_ptr<Logos::Download>> waiting;
        for (int i = 0; i < addresses; ++i)
            waiting.push_back(logos.download(QStringLiteral("bad %1").arg(i)));
        // No events have run yet, so even 2001 entries are still held; the table is emptied only
        // by the time the results are in.
        QCOMPARE(logos.downloadsHeld(), addresses);
        QTRY_COMPARE(logos.resultsHeld(), addresses);
        QCOMPARE(logos.downloadsHeld(), held);
        QCOMPARE(logos.downloadsStarted(), addresses);

        // Drawn again: a download starts anew only once the table was
        // emptied, and the kept result draws at once meanwhile.
        const QString first = QStringLiteral("bad 0");
        auto again = logos.download(first);
        // With 2000 addresses this is the old, finished download. With 2001 the table is empty, so
        // it is a new one, and the number started ends at 2002.
        QCOMPARE(again->finished(), held != 0);
        QCOMPARE(Logos::look(*again, logos.known(first)), Logos::Look::Badge);
        QTRY_COMPARE(logos.downloadsStarted(), addresses + (held == 0 ? 1 : 0));
    }

    void oneDownloadPerAddressWhileItRuns()
    {
        Logos logos(_env->services(), Logos::Settings{});
        auto a = logos.download(QStringLiteral("bad a"));
        auto b = logos.download(QStringLiteral("bad a"));
        QCOMPARE(a, b);
        QTRY_VERIFY(a->finished());
        // A finished download stays in the table, so asking again returns the same object and
        // starts nothing.
        QCOMPARE(logos.download(QStringLiteral("bad a")), a);
        QCOMPARE(logos.downloadsStarted(), 1);
    }

    void downloadNobodyWaitsForIsDropped()
    {
        Logos logos(_env->services(), Logos::Settings{});
        // The returned pointer is discarded here, before the event loop has had a chance to start
        // the download.
        logos.download(QStringLiteral("bad gone")); // the row scrolled away at once
        auto kept = logos.download(QStringLiteral("bad kept"));
        QTRY_VERIFY(kept->finished());
        QCOMPARE(logos.downloadsStarted(), 1);
        QCOMPARE(logos.known(QStringLiteral("bad gone")), std::nullopt);
        QCOMPARE(logos.downloadsHeld(), 1);
    }

    void keptLogosNeedNoDownloadAndOldResultsLeaveMemory()
    {
        _env->services().clock().setVirtual(kNow);
        // The entries are written with the time kNow, so the services' clock must agree with it
        // for them to count as fresh.
        const QByteArray logo = png(40, 30);
        {
            // The inner block closes this cache, so the Logos below has to find the entries on the
            // disk.
            LogoDiskCache cache(disk());
            for (int i = 0; i < 4; ++i)
                QVERIFY(cache.write(unreachable(i), logo, kNow));
        }
        Logos::Settings s;
        s.diskDir = diskDir();
        // Room for two and a half logos: of the four loaded, at most two fit.
        s.memoryBytes = logo.size() * 2 + logo.size() / 2;
        Logos *logos = &_env->services().add(std::make_unique<Logos>(_env->services(), s));
        std::vector<std::shared_ptr<Logos::Download>> held;
        for (int i = 0; i < 4; ++i) {
            held.push_back(logos->download(unreachable(i)));
            // One after the other, so the order of the results is fixed and number 0 is surely the
            // oldest.
            QTRY_VERIFY(held.back()->finished());
            QVERIFY(held.back()->hasLogo());
        }
        QCOMPARE(logos->networkRequests(), 0);
        QVERIFY(logos->resultBytesHeld() <= s.memoryBytes);
        // The oldest left memory: unknown again, and its picture still
        // decodes from the disk.
        QCOMPARE(logos->known(unreachable(0)), std::nullopt);
        QCOMPARE(logos->known(unreachable(3)), std::optional<bool>(true));
        QCOMPARE(logos->bytesForDecode(unreachable(0)), logo);
        QCOMPARE(logos->bytesForDecode(unreachable(3)), logo);
    }

    void diskCacheSurvivesARestart()
    {
        const QByteArray logo = png(20, 10);
        {
            // Ends with the block, and whatever it held in memory with it; the second cache has
            // only the files to read from.
            LogoDiskCache cache(disk());
            QVERIFY(cache.write(unreachable(1), logo, kNow));
            QCOMPARE(cache.count(), 1);
        }
        LogoDiskCache again(disk());
        QCOMPARE(again.read(unreachable(1), kNow + 1000), std::optional<QByteArray>(logo));
        QCOMPARE(again.read(unreachable(2), kNow + 1000), std::nullopt);
    }

    void diskCacheStaysWithinItsBoundUsedLastKept()
    {
        const QByteArray logo = png(64, 64, Qt::darkRed);
        // 100 bytes on top of the picture leave room for what the file stores besides it, so the
        // bound is about five entries.
        const qint64 entry = logo.size() + 100;
        LogoDiskCache::Settings s = disk(entry * 5);
        {
            LogoDiskCache cache(s);
            for (int i = 0; i < 5; ++i)
                QVERIFY(cache.write(unreachable(i), logo, kNow + i));
            // The first is used again: it is no longer the oldest.
            QVERIFY(cache.read(unreachable(0), kNow + 10));
            // Seven more entries at kNow + 15 to kNow + 21 force the older ones out; number 1,
            // last used at kNow + 1, must be among them.
            for (int i = 5; i < 12; ++i) {
                QVERIFY(cache.write(unreachable(i), logo, kNow + 10 + i));
                QVERIFY(cache.totalBytes() <= s.maxBytes);
            }
            QVERIFY(cache.read(unreachable(11), kNow + 50));
            QVERIFY(!cache.read(unreachable(1), kNow + 50));
        }
        // On disk too, after a restart; and a smaller bound applies at once.
        qint64 onDisk = 0;
        // Adds up the real file sizes, independent of the cache's own count.
        for (const QFileInfo &f : QDir(diskDir()).entryInfoList(QDir::Files))
            onDisk += f.size();
        QVERIFY(onDisk <= s.maxBytes);
        // Room for two entries now. Number 11 was read last, at kNow + 50, so it has to be among
        // those that stay.
        s.maxBytes = entry * 2;
        LogoDiskCache smaller(s);
        QVERIFY(smaller.totalBytes() <= s.maxBytes);
        QVERIFY(smaller.count() >= 1);
        QVERIFY(smaller.read(unreachable(11), kNow + 60));
    }

    void diskCacheRefusesWhatNoLongerPasses()
    {
        const QByteArray logo = png(10, 10);
        LogoDiskCache::Settings s = disk();
        {
            LogoDiskCache cache(s);
            QVERIFY(cache.write(unreachable(1), logo, kNow));
            QVERIFY(cache.write(unreachable(2), logo, kNow));
            QVERIFY(cache.write(unreachable(3), png(10, 10, Qt::yellow), kNow));
            // 2 MiB against a bound of 1 MiB: the write is refused and reports false.
            QVERIFY(!cache.write(unreachable(4), QByteArray(2 << 20, 'x'), kNow)); // larger than the bound
        }
        // Damaged on disk.
        QFile f(diskDir() + QLatin1Char('/') + LogoDiskCache::fileName(unreachable(2)));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("garbage");
        f.close();
        // Since the last run the placeholder is this very picture.
        s.placeholderMd5 = md5(logo);
        LogoDiskCache cache(s);
        QCOMPARE(cache.read(unreachable(1), kNow), std::nullopt);
        QCOMPARE(cache.read(unreachable(2), kNow), std::nullopt);
        QVERIFY(cache.read(unreachable(3), kNow));
        // Too old: downloaded anew.
        QCOMPARE(cache.read(unreachable(3), kNow + s.maxAgeMs + 1), std::nullopt);
        // Refused entries are also removed, not just skipped: the damaged one, the placeholder and
        // the one past its age are all gone.
        QCOMPARE(cache.count(), 0);
    }

    void decodesAtTheDrawnSize_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QSize>("box");
        QTest::addColumn<QSize>("decoded");
        // The smaller of the two factors applies: 56/120 is about 0.47 and 40/80 is 0.5, so the
        // height becomes 80 × 56/120, about 37.
        QTest::newRow("wide into a logo box") << QSize(120, 80) << QSize(56, 40) << QSize(56, 37);
        QTest::newRow("tall") << QSize(100, 400) << QSize(96, 60) << QSize(15, 60);
        // Enlarged as well: the factors are 4 and 8, and the smaller gives 80 × 40.
        QTest::newRow("small grows to fit") << QSize(20, 10) << QSize(80, 80) << QSize(80, 40);
        QTest::newRow("no box: own size") << QSize(33, 22) << QSize() << QSize(33, 22);
    }
    void decodesAtTheDrawnSize()
    {
        QFETCH(QSize, picture);
        QFETCH(QSize, box);
        QFETCH(QSize, decoded);
        QCOMPARE(decodeLogo(png(picture.width(), picture.height()), box).size(), decoded);
    }

    void undecodableBytesGiveNoPicture()
    {
        QVERIFY(decodeLogo(QByteArrayLiteral("not a picture"), QSize(56, 40)).isNull());
        // A picture claiming to be enormous is not decoded at all.
        QByteArray huge = png(2, 2);
        const char wide[4] = {0, 1, char(0x86), char(0xA0)}; // 100 000
        // A PNG starts with 8 bytes of signature, 4 of length and the 4 letters "IHDR", so the
        // width is at byte 16 and the height at 20, both with the highest byte first: 0x000186A0
        // is 100 000.
        huge.replace(16, 4, QByteArray(wide, 4));
        huge.replace(20, 4, QByteArray(wide, 4));
        const quint32 crc = crc32(huge.mid(12, 17)); // "IHDR" and its 13 bytes
        const char sum[4] = {char(crc >> 24), char(crc >> 16), char(crc >> 8), char(crc)};
        // The checksum follows the 13 header bytes, at 16 + 13 = 29. Left as it was, it would not
        // match the new size.
        huge.replace(29, 4, QByteArray(sum, 4));
        QBuffer b(&huge);
        b.open(QIODevice::ReadOnly);
        // Shows that the reader accepts the changed header, so the refusal below is due to the
        // size and not to a broken file.
        QCOMPARE(QImageReader(&b).size(), QSize(100000, 100000));
        QVERIFY(decodeLogo(huge, QSize(56, 40)).isNull());
    }

    void imageAddressesCarryAnyAddress()
    {
        // A space, letters outside ASCII, a query and a fragment: unless the address is encoded,
        // its "?" and "#" would cut the image URL short.
        const QString address = QStringLiteral("http://x.example/logos/ä ö?id=1&s=2#frag");
        const QUrl url = Logos::imageUrl(address);
        QCOMPARE(url.scheme(), QStringLiteral("image"));
        QCOMPARE(url.host(), QStringLiteral("qzlogo"));
        // mid(1) drops the slash at the start of the path; the rest must turn back into exactly
        // the same address.
        QCOMPARE(Logos::addressOfImage(url.path().mid(1)), address);
    }
};

QTEST_MAIN(TestLogos)
#include "tst_logos.moc"
