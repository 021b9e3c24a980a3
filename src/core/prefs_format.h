#pragma once

#include "core/profile.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

#include <optional>

// The preferences file and the values inside it that are documents of their
// own, read and written without the store around them (so that a fuzzer can
// drive them). Values are typed: text, 64-bit integer, yes/no, list of texts.
namespace prefs {

using Values = QHash<QString, QVariant>;

// The values of a file: empty for an empty or blank file; nothing for one
// that is not a JSON object (it is then set aside, never overwritten).
// Members of another type are skipped.
std::optional<Values> decode(const QByteArray &file);
// The file for these values; decode gives them back unchanged.
QByteArray encode(const Values &values);

// The "profiles" value: objects of a JSON array, in order; anything else
// gives an empty list.
QList<Profile> readProfiles(const QString &raw);

// One channel's audio ("a") and subtitle ("s") choice; empty when not made.
struct ChTrack {
    qint64 id = 0;
    QString a;
    QString s;
    bool operator==(const ChTrack &) const = default;
};
// A "trk:" value: members in stored order (a repeated id keeps its last entry,
// in the last place); anything that is not an object gives an empty list.
QList<ChTrack> readChTracks(const QString &raw);
// The value for these choices, in this order.
QString writeChTracks(const QList<ChTrack> &tracks);

} // namespace prefs
