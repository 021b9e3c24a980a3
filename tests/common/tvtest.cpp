#include "tvtest.h"

#include "demopanel.h"
#include "provider/xtream_client.h"

#include <QCoroTask>

namespace qztest {

DemoCatalogue loadCatalogue(const DemoPanel &panel, const QString &user)
{
    DemoCatalogue c;
    XtreamClient client(panel.base(), user, user);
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

} // namespace qztest
