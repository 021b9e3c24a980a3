// What the live player tests share: the demo provider's catalogue as the
// browser hands it over, and made-up channel lists.
#pragma once

#include "provider/catalogue.h"

#include <QJsonObject>
#include <QList>
#include <QString>

class DemoPanel;

namespace qztest {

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

} // namespace qztest
