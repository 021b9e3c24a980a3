/*
 * Keeps one account's resume positions as a single JSON text in the store. entries() parses that
 * text, and position() searches the result. remember() and forget() change the parsed list in
 * memory and hand the whole of it back through write(), so a change to one item rewrites the
 * account's list.
 */
#include "features/vod/resume.h"

#include "core/store.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>

namespace resume {

namespace {

QCoro::Task<> write(Store &store, const QString &account, const QList<Entry> &list)
{
    QJsonArray a;
    for (const Entry &e : list)
        a.append(QJsonObject{{QStringLiteral("id"), e.id}, {QStringLiteral("pos"), e.pos}, {QStringLiteral("dur"), e.dur}});
    return store.setText(storeKey(account), QString::fromUtf8(QJsonDocument(a).toJson(QJsonDocument::Compact)));
}

} // namespace

QString itemId(const QString &address)
{
    // server/movie/USER/PASS/ID.EXT and server/series/USER/PASS/ID.EXT
    static const QRegularExpression form(QStringLiteral("/(movie|series)/[^/]+/[^/]+/([^/?#]+?)(?:\\.[A-Za-z0-9]+)?$"));
    // Taking only the path drops a query or fragment before matching. "/series/u/p/15.mkv" gives
    // "series/15"; the lazy ID group leaves the extension to the optional last group.
    const QString path = QUrl(address).path();
    const QRegularExpressionMatch m = form.match(path);
    if (m.hasMatch())
        return m.captured(1) + QLatin1Char('/') + m.captured(2);
    // The "h:" prefix keeps digests apart from the "movie/" and "series/" names.
    return QStringLiteral("h:")
           + QString::fromLatin1(QCryptographicHash::hash(address.toUtf8(), QCryptographicHash::Sha256).toHex().left(32));
}

QString storeKey(const QString &account)
{
    return QStringLiteral("vodpos:") + account;
}

bool worthKeeping(qint64 pos, qint64 dur)
{
    if (pos < minPositionMs)
        return false;
    // Without a duration the distance to the end is unknown, so the position is kept.
    if (dur <= 0)
        return true;
    // 100 minutes need more than 5 minutes left; for 2 minutes, 5 % is just 6 s, so the 10 s floor
    // applies.
    return dur - pos > std::max<qint64>(10000, dur / 20);
}

QList<Entry> entries(const Store &store, const QString &account)
{
    QList<Entry> out;
    if (account.isEmpty())
        return out;
    const QJsonArray a = QJsonDocument::fromJson(store.text(storeKey(account)).toUtf8()).array();
    for (const QJsonValue &v : a) {
        const QJsonObject o = v.toObject();
        Entry e{o.value(QStringLiteral("id")).toString(), o.value(QStringLiteral("pos")).toInteger(),
                o.value(QStringLiteral("dur")).toInteger()};
        // Missing or mistyped fields read as an empty id or 0, so such items drop out here.
        if (!e.id.isEmpty() && e.pos > 0)
            out << e;
    }
    return out;
}

std::optional<qint64> position(const Store &store, const QString &account, const QString &id)
{
    for (const Entry &e : entries(store, account)) {
        if (e.id == id)
            return e.pos;
    }
    return std::nullopt;
}

QCoro::Task<> remember(Store &store, QString account, QString id, qint64 pos, qint64 dur)
{
    if (account.isEmpty() || id.isEmpty())
        co_return;
    // A position too early or too late also removes an older entry of the item.
    if (!worthKeeping(pos, dur)) {
        co_await forget(store, account, id);
        co_return;
    }
    QList<Entry> list = entries(store, account);
    // Removing the old entry first keeps the id unique and moves it to the front, away from the
    // trimming at the back.
    list.removeIf([&id](const Entry &e) { return e.id == id; });
    list.prepend(Entry{id, pos, dur});
    while (list.size() > maxEntries)
        list.removeLast();
    co_await write(store, account, list);
}

QCoro::Task<> forget(Store &store, QString account, QString id)
{
    if (account.isEmpty())
        co_return;
    QList<Entry> list = entries(store, account);
    // An unknown id causes no write.
    if (list.removeIf([&id](const Entry &e) { return e.id == id; }) == 0)
        co_return;
    co_await write(store, account, list);
}

} // namespace resume
