#pragma once

#include "provider/values.h"

#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>

#include <optional>

// One programme of a channel's guide. Times are seconds since 1970 (UTC),
// already moved from the panel's wall clock to true time where the panel
// stamps its guide in local time.
struct EpgItem {
    Q_GADGET
    Q_PROPERTY(QString title MEMBER title CONSTANT)
    Q_PROPERTY(QString description MEMBER description CONSTANT)
    Q_PROPERTY(qint64 start MEMBER start CONSTANT)
    Q_PROPERTY(qint64 stop MEMBER stop CONSTANT)
    Q_PROPERTY(bool hasArchive MEMBER hasArchive CONSTANT)
    Q_PROPERTY(bool isNow READ isNow)
    Q_PROPERTY(QDateTime startTime READ startTime CONSTANT)
    Q_PROPERTY(QDateTime stopTime READ stopTime CONSTANT)
public:
    QString title;
    QString description;
    qint64 start = 0;       // seconds since 1970 UTC
    qint64 stop = 0;        // exclusive
    bool hasArchive = false;

    // start ≤ now < stop, on the Clock, evaluated at every read.
    bool isNow() const;
    // start and stop in the computer's local time.
    QDateTime startTime() const { return QDateTime::fromSecsSinceEpoch(start); }
    QDateTime stopTime() const { return QDateTime::fromSecsSinceEpoch(stop); }

    bool operator==(const EpgItem &) const = default;
};
Q_DECLARE_METATYPE(EpgItem)

namespace xt {

// A guide answer as read, before the wall offset is known.
struct Guide {
    bool wallStamped = false;
    QList<EpgItem> items; // times as the panel sent them
};

// Reads a get_short_epg / get_simple_data_table answer: a wrong shape gives
// an empty guide. withArchive: read "has_archive" (the full guide).
Guide readGuide(Element root, bool withArchive);
// Whether the first listing's timestamp is its local "start" text read as UTC.
bool wallStamped(Element listings);
// Moves the times by the wall offset; the full guide is then sorted by start.
QList<EpgItem> placeGuide(Guide g, qint64 wallOffset, bool sortByStart);

// A guide text: base64 (standard or URL-safe, padding optional,
// percent-escapes allowed) of strict UTF-8 is shown decoded; anything else
// as it arrived.
QString decodeGuideText(const QString &text);

// The server information of the account answer.
struct ServerInfo {
    bool present = false;              // server_info is an object
    std::optional<qint64> wallOffset;  // when its clock members read
    qint64 epgRefresh = 0;             // minutes, when > 0
    QString timezone;
};
ServerInfo readServerInfo(Element root);
// round((wall − now) / 900) × 900, halves away from zero.
qint64 roundOffset(qint64 wallSeconds, qint64 trueSeconds);

} // namespace xt
