// What the live player tests share: the demo provider's catalogue as the
// browser hands it over, made-up channel lists, and the bench a player runs
// on (services, an account's client, the requests and the players).
#pragma once

#include "features/player/play_request.h"
#include "provider/catalogue.h"
#include "testenv.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <memory>

class DemoPanel;
class TvState;
class XtreamClient;

namespace qztest {

class AppWindow;

struct DemoCatalogue {
    QList<Category> cats;
    QList<LiveChannel> live; // in the order of the provider
    QJsonObject special;     // the panel's fixed channel ids by name
    qint64 id(const char *key) const { return special.value(QLatin1String(key)).toInteger(); }
};
// The catalogue of an account of the demo provider.
DemoCatalogue loadCatalogue(const DemoPanel &panel, const QString &user);
// The group list as the browser builds it (English labels).
QList<ChannelGroup> groupsOf(const QList<Category> &cats);
// A channel for made-up lists.
LiveChannel channel(qint64 id, qint64 num, const QString &name, bool separator = false, bool radio = false,
                    const QString &category = QStringLiteral("1"));
// Where a channel id sits in a list, -1 when it is not there.
int positionOf(const QList<LiveChannel> &list, qint64 id);
// How many lines of the log tell `text`.
int logCount(const QString &text);

// A live player's bench for one test: the test's own services (on virtual
// time from now unless told, so the provider's guide runs now), engines
// without a sound device, the catalogue's categories known to the PIN, and a
// client of one account of the demo provider. It leaves the log and the
// panel's modes alone: a test resets or sets them itself.
class TvRig
{
public:
    TvRig(const DemoPanel &panel, const DemoCatalogue &demo, const QString &user,
          TestServices::ClockKind clock = TestServices::VirtualClock);
    ~TvRig();
    TvRig(const TvRig &) = delete;
    TvRig &operator=(const TvRig &) = delete;

    TestServices &env() { return *_env; }
    qz::Services &services() { return _env->services(); }
    XtreamClient &client() { return *_client; }

    // What the browser hands the player: the channel at `index` of
    // `channels`, the catalogue's groups, the account's favourites and
    // tracks. `all` is the complete list the numbers and "*" look in (empty:
    // `channels` itself); the group, root and the overlay are the test's.
    PlayRequest request(QList<LiveChannel> channels, int index, QList<LiveChannel> all = {}) const;
    // The catalogue's complete list, on one of the panel's fixed channels.
    PlayRequest requestOn(const char *special) const;

    // A player on its own, as the player's view makes it: not opened yet.
    std::unique_ptr<TvState> make(const PlayRequest &r);
    // The same, opened: its first channel starts.
    std::unique_ptr<TvState> open(const PlayRequest &r);
    std::unique_ptr<TvState> openOn(const char *special) { return open(requestOn(special)); }

    // Opens the player through the router in the app's window, as the browser
    // does; true once the player is there and has the keys.
    bool showPlayer(AppWindow &window, const PlayRequest &r);
    // The player shown in a window, null when none is.
    static TvState *playerIn(const AppWindow &window);

private:
    DemoCatalogue _demo;
    std::unique_ptr<TestServices> _env;
    std::unique_ptr<XtreamClient> _client;
};

} // namespace qztest
