// The live player on the desktop's media controls: a private session bus
// (dbus-daemon started here), the player on the demo provider with the real
// libmpv, and a second bus connection that acts as a desktop widget would:
// it reads the metadata, follows the changes, zaps with Next and Previous,
// pauses, plays and stops.

#include "demopanel.h"
#include "testenv.h"
#include "tvtest.h"
#include "wait.h"

#include "core/diag.h"
#include "features/player/tv_mpris.h"
#include "features/player/tv_state.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QProcess>
#include <QtTest>

// One private bus serves the whole run, and the process is pointed at it through its environment
// before the session bus is first used. Each test gets a new rig and an empty list of changes, and
// open() puts the live player on Demo News. call() and the helpers built on it send D-Bus calls
// over the second connection and wait for the reply, and the answers are compared with the TvState
// object living in the same process. Change signals travel the other way, through changedOnBus()
// into _changes.
class TestTvMpris : public QObject
{
    Q_OBJECT

    QProcess _daemon;
    // Filled from the daemon's first output line. desktop() passes it each time, but
    // connectToBus() hands back the existing connection once the name "desktop" is known, so the
    // address counts only on the first call.
    QString _address;
    DemoPanel _panel;
    qztest::DemoCatalogue _demo;
    std::unique_ptr<qztest::TvRig> _rig;

    // The desktop's side: its own connection to the bus.
    QDBusConnection desktop() const { return QDBusConnection::connectToBus(_address, QStringLiteral("desktop")); }

    // Sends one method call to the player's object and returns the reply. On a timeout the result
    // is a default message, whose type is not ReplyMessage, and that is what the callers test for.
    QDBusMessage call(const QString &interface, const QString &method, const QVariantList &args = {}) const
    {
        QDBusMessage m = QDBusMessage::createMethodCall(TvMpris::serviceBase, TvMpris::objectPath, interface, method);
        m.setArguments(args);
        // Asynchronous: the player answers on this same thread.
        QDBusPendingCall pending = desktop().asyncCall(m);
        if (!qztest::waitFor([&pending] { return pending.isFinished(); }))
            return {};
        return pending.reply();
    }
    // An invalid QVariant stands for a failed Get. It turns into an empty string or false in a
    // comparison, so a polling check simply tries again.
    QVariant property(const QString &name) const
    {
        const QDBusMessage r = call(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                                    {QStringLiteral("org.mpris.MediaPlayer2.Player"), name});
        if (r.type() != QDBusMessage::ReplyMessage || r.arguments().isEmpty())
            return {};
        // Get wraps its answer in a D-Bus variant, which has to be opened to reach the value
        // itself.
        return r.arguments().first().value<QDBusVariant>().variant();
    }
    QVariantMap metadata() const
    {
        const QVariant v = property(QStringLiteral("Metadata"));
        // A map nested in a variant arrives as a QDBusArgument still to be decoded, and toMap()
        // alone would give an empty map for it. The second branch covers a plain map and the
        // invalid value of a failed Get.
        return v.canConvert<QDBusArgument>() ? qdbus_cast<QVariantMap>(v.value<QDBusArgument>()) : v.toMap();
    }
    void player(const QString &method) const
    {
        const QDBusMessage r = call(QStringLiteral("org.mpris.MediaPlayer2.Player"), method);
        // A failure here marks the test as failed but returns only from this helper; the calling
        // test runs on.
        QCOMPARE(r.type(), QDBusMessage::ReplyMessage);
    }
    // With root false the player lies over another screen and Stop can close it; with root true it
    // is the main screen and stays.
    std::unique_ptr<TvState> open(bool root)
    {
        PlayRequest r = _rig->requestOn("news");
        r.root = root;
        return _rig->open(r);
    }

public slots:
    // A public slot, because Qt Test runs the private slots as tests. The parameters must match
    // the signal's signature; the last one, the names of invalidated properties, is not used.
    void changedOnBus(const QString &interface, const QVariantMap &changed, const QStringList &)
    {
        // PropertiesChanged is shared by the interfaces on the object path, so the interface name
        // in the first argument decides.
        if (interface == QLatin1String("org.mpris.MediaPlayer2.Player"))
            _changes << changed;
    }

private:
    QList<QVariantMap> _changes;

private slots:
    void initTestCase()
    {
        // A session bus of this test's own.
        _daemon.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        // With --nofork the daemon stays this QProcess's child, so cleanupTestCase() can end it,
        // and --print-address=1 writes the address to the standard output read below.
        QVERIFY2(_daemon.waitForStarted(5000), "dbus-daemon (package dbus-daemon) is needed");
        QVERIFY(qztest::waitFor([this] { return _daemon.canReadLine(); }, 10000));
        _address = QString::fromUtf8(_daemon.readLine()).trimmed();
        QVERIFY(!_address.isEmpty());
        // This must come before the first sessionBus() call: Qt opens that connection once and
        // keeps it, so a later change of the variable would leave the player on another bus.
        qputenv("DBUS_SESSION_BUS_ADDRESS", _address.toUtf8());
        QVERIFY(QDBusConnection::sessionBus().isConnected());
        QVERIFY(desktop().isConnected());
        // The empty service name accepts any sender, so the subscription can be made before a
        // player has registered and holds for the players of all tests.
        QVERIFY(desktop().connect(QString(), TvMpris::objectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                  QStringLiteral("PropertiesChanged"), this,
                                  SLOT(changedOnBus(QString, QVariantMap, QStringList))));
        QVERIFY(_panel.start());
        _demo = qztest::loadCatalogue(_panel, QStringLiteral("multi"));
    }

    void cleanupTestCase()
    {
        QDBusConnection::disconnectFromBus(QStringLiteral("desktop"));
        _daemon.terminate();
        if (!_daemon.waitForFinished(5000))
            _daemon.kill();
    }

    void init()
    {
        Diag::reset();
        _changes.clear();
        _rig = std::make_unique<qztest::TvRig>(_panel, _demo, QStringLiteral("multi"));
    }

    void cleanup() { _rig.reset(); }

    void metadataAndZapping()
    {
        auto tv = open(false);
        QVERIFY(desktop().interface()->isServiceRegistered(TvMpris::serviceBase));
        QTRY_VERIFY_WITH_TIMEOUT(!tv->loading(), 20000);
        QTRY_COMPARE(property(QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Playing"));
        // The channel, and the programme running on it once its guide is in.
        QTRY_VERIFY(tv->hasNow());
        // Polled, since the title on the bus follows the guide, which arrives after playback has
        // begun.
        QTRY_COMPARE(metadata().value(QStringLiteral("xesam:title")).toString(), tv->_nowOf(_demo.id("news"))->title);
        QVariantMap m = metadata();
        QCOMPARE(m.value(QStringLiteral("xesam:artist")).toStringList(), QStringList{QStringLiteral("Demo News")});
        // The track id has the D-Bus type object path, not string, hence the cast before
        // comparing.
        QCOMPARE(m.value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>().path(),
                 QStringLiteral("/org/dirozuzu/channel/%1").arg(_demo.id("news")));
        QCOMPARE(property(QStringLiteral("CanGoNext")).toBool(), true);

        // Next: the next channel of the list, and the desktop is told.
        _changes.clear();
        player(QStringLiteral("Next"));
        // No polling is needed: player() returns after the reply, and by then the channel has
        // changed.
        QCOMPARE(tv->channelId(), _demo.id("sport_1080p"));
        QCOMPARE(metadata().value(QStringLiteral("xesam:artist")).toStringList(), QStringList{QStringLiteral("Demo Sport 1080p")});
        // The signal is separate from the reply and may come later. Other property changes can be
        // in the list too, so one entry with Metadata is enough.
        QTRY_VERIFY(std::any_of(_changes.begin(), _changes.end(), [](const QVariantMap &c) { return c.contains(QStringLiteral("Metadata")); }));
        player(QStringLiteral("Previous"));
        QCOMPARE(tv->channelId(), _demo.id("news"));

        // Pause and play, once the channel plays.
        QTRY_VERIFY_WITH_TIMEOUT(!tv->loading(), 20000);
        player(QStringLiteral("Pause"));
        QTRY_COMPARE(property(QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Paused"));
        // A second Pause must leave the player paused; unlike PlayPause, it is no toggle.
        player(QStringLiteral("Pause"));
        QTRY_VERIFY(!tv->playing());
        player(QStringLiteral("PlayPause"));
        QTRY_COMPARE(property(QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Playing"));

        // Stop leaves the player as Back does; the player leaves the bus.
        player(QStringLiteral("Stop"));
        QVERIFY(tv->isClosed());
        // Next and Previous cancelled each other out, so the result names the channel the test
        // began with.
        QCOMPARE(tv->result()->value<PlayResult>().channelId, _demo.id("news"));
        QVERIFY(!desktop().interface()->isServiceRegistered(TvMpris::serviceBase));
    }

    void stopOnTheMainScreenDoesNothing()
    {
        auto tv = open(true);
        player(QStringLiteral("Stop"));
        QVERIFY(!tv->isClosed());
        // Destroying the player has to free the service name even though it was not closed first.
        tv.reset();
        QVERIFY(!desktop().interface()->isServiceRegistered(TvMpris::serviceBase));
    }
};

QTEST_MAIN(TestTvMpris)
#include "tst_tv_mpris.moc"
