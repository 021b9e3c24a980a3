// Keeps the display awake while video plays: on Windows through the thread
// execution state, on Linux desktops through the session's screen saver
// service (org.freedesktop.ScreenSaver), where there is one.

#include "playback/engine_video.h"

#include "core/diag.h"

#ifdef Q_OS_WIN
#include <windows.h>
#elif defined(QZ_HAVE_DBUS)
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#endif

namespace screen_awake {

namespace {
// Outstanding holds. Only the steps from 0 to 1 and from 1 to 0 reach the system, so overlapping
// holders share one request.
int holders = 0;

#if !defined(Q_OS_WIN) && defined(QZ_HAVE_DBUS)
// The number the service gave for our request, needed to end it; 0 means none is held.
quint32 cookie = 0;
// True between sending Inhibit and its answer. It stops a second request, whose cookie would
// overwrite the first. With release() then hold() in that gap, the answer finds holders at 1 and
// keeps its cookie.
bool pending = false;

QDBusMessage call(const QString &method)
{
    return QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.ScreenSaver"),
                                          QStringLiteral("/org/freedesktop/ScreenSaver"),
                                          QStringLiteral("org.freedesktop.ScreenSaver"), method);
}

void uninhibit()
{
    if (!cookie)
        return;
    QDBusMessage m = call(QStringLiteral("UnInhibit"));
    m << cookie;
    cookie = 0;
    QDBusConnection::sessionBus().asyncCall(m);
}

void inhibit()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || pending || cookie)
        return;
    QDBusMessage m = call(QStringLiteral("Inhibit"));
    m << QStringLiteral("DI Rozuzu") << QStringLiteral("Playing video");
    pending = true;
    auto *w = new QDBusPendingCallWatcher(bus.asyncCall(m, 3000));
    QObject::connect(w, &QDBusPendingCallWatcher::finished, w, [](QDBusPendingCallWatcher *w) {
        pending = false;
        QDBusPendingReply<quint32> reply = *w;
        w->deleteLater();
        if (reply.isError())
            return;
        cookie = reply.value();
        if (holders == 0)
            uninhibit(); // released while the answer was on its way
    });
}
#endif

void apply(bool on)
{
#ifdef Q_OS_WIN
    // The state belongs to the calling thread, so both calls must come from the same one;
    // ES_CONTINUOUS alone clears the earlier flags.
    SetThreadExecutionState(on ? (ES_CONTINUOUS | ES_DISPLAY_REQUIRED | ES_SYSTEM_REQUIRED) : ES_CONTINUOUS);
#elif defined(QZ_HAVE_DBUS)
    on ? inhibit() : uninhibit();
#else
    Q_UNUSED(on);
#endif
}
} // namespace

void hold()
{
    if (holders++ == 0)
        apply(true);
}

void release()
{
    // A release without a hold is ignored, so the count never goes negative.
    if (holders > 0 && --holders == 0)
        apply(false);
}

bool held()
{
    return holders > 0;
}

} // namespace screen_awake
