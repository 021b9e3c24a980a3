#pragma once

#include <QList>
#include <QString>

#include <QCoroTask>

#include <optional>

class Store;

// Where movies and episodes were left, per account, so that playing one again
// offers to go on from there. Kept in the settings store under "vodpos:" +
// the account key as a JSON array, newest first, at most maxEntries items
// ({"id": item, "pos": ms, "dur": ms}); an item played to its end (or nearly)
// is forgotten. Items are named without the account's credentials: the
// kind and file of their address ("movie/2000001"), else a digest of it.
namespace resume {

constexpr int maxEntries = 200;
// Less than this into an item is not worth offering.
constexpr qint64 minPositionMs = 5000;

struct Entry {
    QString id;
    qint64 pos = 0;
    qint64 dur = 0;
    bool operator==(const Entry &) const = default;
};

// The name under which an address is kept.
QString itemId(const QString &address);
// The store key of an account.
QString storeKey(const QString &account);

// Whether a position is worth offering again: at least minPositionMs in, and,
// for a known duration, more than max(10 s, 5 % of it) before the end.
bool worthKeeping(qint64 pos, qint64 dur);

// The account's entries, newest first (a damaged value reads as none).
QList<Entry> entries(const Store &store, const QString &account);
// The kept position of an item, or nothing.
std::optional<qint64> position(const Store &store, const QString &account, const QString &id);
// Keeps the item's position as the newest entry when it is worth keeping,
// else forgets the item. Nothing is kept without an account.
QCoro::Task<> remember(Store &store, QString account, QString id, qint64 pos, qint64 dur);
QCoro::Task<> forget(Store &store, QString account, QString id);

} // namespace resume
