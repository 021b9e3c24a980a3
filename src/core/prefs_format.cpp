/*
 * Turns preference values into JSON text and back. encode and decode handle the whole map through
 * toJson and fromJson, and the JSON type alone tells which kind of value comes back. The profile
 * and track functions work on texts that are JSON documents themselves. Nothing is shared between
 * calls, and malformed input gives an empty result or nullopt.
 */
#include "core/prefs_format.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <simdjson.h>

namespace prefs {

namespace {

// 2^53: from here on neighbouring integers share a double, as 2^53 + 1 rounds to 2^53. The bound
// itself is therefore excluded in toJson and written as text.
constexpr qint64 kExactDouble = 1ll << 53;

QJsonValue toJson(const QVariant &v)
{
    // The stored type decides the form. A plain int is not LongLong, so it falls to the default
    // and would come back as text: integers must be put in as qint64.
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool();
    case QMetaType::LongLong: {
        const qint64 i = v.toLongLong();
        if (i > -kExactDouble && i < kExactDouble)
            return double(i);
        return QJsonObject{{QStringLiteral("i64"), QString::number(i)}};
    }
    case QMetaType::QStringList:
        return QJsonArray::fromStringList(v.toStringList());
    default:
        return v.toString();
    }
}

std::optional<QVariant> fromJson(const QJsonValue &j)
{
    switch (j.type()) {
    case QJsonValue::Bool:
        return QVariant(j.toBool());
    case QJsonValue::Double: {
        // Whole numbers only, within 64 bits; what a double cannot hold
        // exactly was written as {"i64": text}.
        const double d = j.toDouble();
        // Casting a double outside the 64-bit range is undefined, so the limits lie just inside
        // 2^63 (about 9.22e18).
        if (!(d > -9.2e18 && d < 9.2e18))
            return std::nullopt;
        return QVariant(qint64(d));
    }
    case QJsonValue::String:
        return QVariant(j.toString());
    case QJsonValue::Array: {
        QStringList l;
        for (const auto &e : j.toArray())
            l << e.toString();
        return QVariant(l);
    }
    case QJsonValue::Object: {
        bool ok = false;
        // A missing or non-text "i64" reads as empty text, which fails the conversion, so any
        // other object is refused.
        const qint64 i = j.toObject().value(QStringLiteral("i64")).toString().toLongLong(&ok);
        if (ok)
            return QVariant(i);
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

} // namespace

std::optional<Values> decode(const QByteArray &file)
{
    Values out;
    // Tested before parsing, because the parser reports empty input as an error.
    if (file.trimmed().isEmpty())
        return out;
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(file, &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    for (auto it = o.begin(); it != o.end(); ++it) {
        if (auto v = fromJson(it.value()))
            out.insert(it.key(), *v);
    }
    return out;
}

QByteArray encode(const Values &values)
{
    // QJsonObject sorts its keys, so the hash's changing order does not reach the file.
    QJsonObject o;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        o.insert(it.key(), toJson(it.value()));
    return QJsonDocument(o).toJson(QJsonDocument::Indented);
}

QList<Profile> readProfiles(const QString &raw)
{
    QList<Profile> out;
    if (raw.isEmpty())
        return out;
    const QJsonDocument doc = QJsonDocument::fromJson(raw.toUtf8());
    if (!doc.isArray())
        return out;
    for (const auto &e : doc.array()) {
        if (e.isObject())
            out << Profile::fromJson(e.toObject());
    }
    return out;
}

QList<ChTrack> readChTracks(const QString &raw)
{
    // Member order matters (oldest channel first), so this is read with an
    // order-keeping parser rather than QJsonObject, which sorts its keys.
    QList<ChTrack> out;
    const QByteArray bytes = raw.toUtf8();
    // The parser owns the parsed document: keys and string views point into it, so texts are
    // copied out while it lives.
    simdjson::dom::parser parser;
    simdjson::dom::object root;
    if (parser.parse(bytes.constData(), size_t(bytes.size())).get(root) != simdjson::SUCCESS)
        return out;
    for (auto field : root) {
        bool ok = false;
        const qint64 id = QString::fromUtf8(field.key.data(), qsizetype(field.key.size())).toLongLong(&ok);
        simdjson::dom::object entry;
        if (!ok || field.value.get(entry) != simdjson::SUCCESS)
            continue;
        ChTrack t;
        t.id = id;
        std::string_view sv;
        if (entry["a"].get(sv) == simdjson::SUCCESS)
            t.a = QString::fromUtf8(sv.data(), qsizetype(sv.size()));
        if (entry["s"].get(sv) == simdjson::SUCCESS)
            t.s = QString::fromUtf8(sv.data(), qsizetype(sv.size()));
        // Removing before appending moves a repeated id to the end: keys 5, 7, 5 give 7, 5.
        out.removeIf([id](const ChTrack &o) { return o.id == id; });
        out << t;
    }
    return out;
}

QString writeChTracks(const QList<ChTrack> &tracks)
{
    // Written by hand to keep member order.
    QByteArray out = "{";
    for (const auto &t : tracks) {
        // More than the opening brace means an entry came before. Ids 5 (a "en") and 7 (no
        // choices) give {"5":{"a":"en"},"7":{}}.
        if (out.size() > 1)
            out += ',';
        QJsonObject e;
        if (!t.a.isEmpty())
            e.insert(QStringLiteral("a"), t.a);
        if (!t.s.isEmpty())
            e.insert(QStringLiteral("s"), t.s);
        out += '"' + QByteArray::number(t.id) + "\":" + QJsonDocument(e).toJson(QJsonDocument::Compact);
    }
    out += '}';
    return QString::fromUtf8(out);
}

} // namespace prefs

Profile Profile::fromJson(const QJsonObject &o)
{
    // A missing or non-text member becomes empty text, so reading never fails.
    Profile p;
    p.name = o.value(QStringLiteral("name")).toString();
    p.server = o.value(QStringLiteral("server")).toString();
    p.user = o.value(QStringLiteral("user")).toString();
    p.op = o.value(QStringLiteral("op")).toString();
    p.sealed = o.value(QStringLiteral("pass_enc")).toString();
    p.pass = o.value(QStringLiteral("pass")).toString();
    return p;
}
