/*
 * Supplies live player tests with a catalogue and a bench to run players on. loadCatalogue()
 * fetches the data from the panel, TvRig keeps a copy, and request() turns it into what a player
 * is given. That request goes either straight into a TvState through make() or open(), or through
 * the router into a window with showPlayer(). Requests only borrow the rig's client and players
 * are built on its services, so the rig must outlive both.
 */
#include "tvtest.h"

#include "appwindow.h"
#include "demopanel.h"
#include "wait.h"

#include "core/diag.h"
#include "core/services.h"
#include "features/parental/pin.h"
#include "features/player/player_router.h"
#include "features/player/tv_state.h"
#include "provider/xtream_client.h"

#include <QCoroTask>
#include <QDateTime>

namespace qztest {

DemoCatalogue loadCatalogue(const DemoPanel &panel, const QString &user)
{
    DemoCatalogue c;
    XtreamClient client(panel.base(), user, user);
    // Each fetch runs the event loop until its task ends, so the local client outlives both.
    c.cats = QCoro::waitFor(client.liveCategories());
    c.live = QCoro::waitFor(client.liveStreams());
    c.special = panel.info().value(QLatin1String("special")).toObject();
    return c;
}

QList<ChannelGroup> groupsOf(const QList<Category> &cats)
{
    return channelGroups(cats, QStringLiteral("All"), QStringLiteral("\u2605 Favorites"));
}

LiveChannel channel(qint64 id, qint64 num, const QString &name, bool separator, bool radio, const QString &category)
{
    LiveChannel c;
    c.streamId = id;
    c.num = num;
    c.name = name;
    c.separator = separator;
    c.radio = radio;
    c.categoryId = category;
    return c;
}

int positionOf(const QList<LiveChannel> &list, qint64 id)
{
    for (int k = 0; k < list.size(); ++k) {
        if (list.at(k).streamId == id)
            return k;
    }
    return -1;
}

int logCount(const QString &text)
{
    // Counts lines, not occurrences: a line holding the text twice counts once.
    return int(Diag::lines().filter(text).size());
}

TvRig::TvRig(const DemoPanel &panel, const DemoCatalogue &demo, const QString &user, TestServices::ClockKind clock)
    : _demo(demo)
    , _env(std::make_unique<TestServices>(clock, QDateTime::currentMSecsSinceEpoch()))
{
    services().get<PlayerRouter>().setEngineOptions({{QStringLiteral("ao"), QStringLiteral("null")}});
    services().get<Pin>().registerCategories(_demo.cats);
    _client = std::make_unique<XtreamClient>(panel.base(), user, user);
}

// The client goes before the services it was made under.
TvRig::~TvRig()
{
    _client.reset();
    _env.reset();
}

PlayRequest TvRig::request(QList<LiveChannel> channels, int index, QList<LiveChannel> all) const
{
    PlayRequest r;
    r.client = _client.get();
    r.channels = std::move(channels);
    r.all = std::move(all);
    // The index is passed on unchecked, -1 included.
    r.index = index;
    r.groups = groupsOf(_demo.cats);
    r.profileKey = _client->key();
    return r;
}

PlayRequest TvRig::requestOn(const char *special) const
{
    // A name the panel does not list gives id 0, and an id missing from the list gives index -1.
    return request(_demo.live, positionOf(_demo.live, _demo.id(special)));
}

std::unique_ptr<TvState> TvRig::make(const PlayRequest &r)
{
    auto tv = std::make_unique<TvState>(services());
    tv->setRequest(r);
    return tv;
}

std::unique_ptr<TvState> TvRig::open(const PlayRequest &r)
{
    auto tv = make(r);
    tv->open();
    return tv;
}

bool TvRig::showPlayer(AppWindow &window, const PlayRequest &r)
{
    services().get<PlayerRouter>().showPlayer(r);
    // The item can exist before it has the focus, so both are awaited, for at most waitFor()'s
    // default of ten seconds.
    return waitFor([&window] { return playerIn(window) && window.focused() == QLatin1String("tvPlayer"); });
}

TvState *TvRig::playerIn(const AppWindow &window)
{
    QQuickItem *player = window.find(QStringLiteral("tvPlayer"));
    // The cast gives null for a missing state or one of another type, so a player without its
    // state counts as not shown.
    return player ? qobject_cast<TvState *>(player->property("state").value<QObject *>()) : nullptr;
}

} // namespace qztest
