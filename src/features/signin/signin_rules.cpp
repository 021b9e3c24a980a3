/*
 * Holds the text rules of signing in, free of any screen state. playlistLink() cuts a pasted link
 * into server, username and password, and the functions in pairing read the server's start and
 * poll answers and format the code and the time left for display. Input that does not fit gives an
 * empty optional instead of an exception, and the callers choose what to do then: treat the text
 * as something else, show an error or poll again.
 */
#include "features/signin/signin_rules.h"

#include "provider/values.h"

#include <QUrl>

#include <algorithm>
#include <cctype>
#include <cmath>

namespace {

// The port a scheme implies, or -1 for a scheme not known here, which equals no real port.
int defaultPort(const QString &scheme)
{
    if (scheme == QLatin1String("http"))
        return 80;
    if (scheme == QLatin1String("https"))
        return 443;
    return -1;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A query name or value as a form writes it: "+" is a space and "%XX" a byte;
// a "%" that starts no such escape stays a "%".
QString formDecoded(QByteArrayView raw)
{
    QByteArray out;
    out.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c == '+') {
            // Bytes are collected first and read as UTF-8 at the end, because one character may
            // span several escapes: "%C3%A9" is a single "é". The length test keeps a cut-off
            // escape as it is, so "50%" and "50%2" stay unchanged.
            out += ' ';
        } else if (c == '%' && i + 2 < raw.size() && hexDigit(raw[i + 1]) >= 0 && hexDigit(raw[i + 2]) >= 0) {
            out += char(hexDigit(raw[i + 1]) * 16 + hexDigit(raw[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return QString::fromUtf8(out);
}

bool isSchemeText(QByteArrayView s)
{
    // A scheme starts with a letter. The cast matters: passing a negative char to the cctype
    // functions is undefined, and UTF-8 bytes above 127 can be negative.
    if (s.isEmpty() || !std::isalpha(static_cast<unsigned char>(s[0])))
        return false;
    return std::all_of(s.begin(), s.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
    });
}

// The first value of a query item, decoded; nothing when the item is missing.
std::optional<QString> queryValue(QByteArrayView query, QByteArrayView name)
{
    qsizetype from = 0;
    // Ends by running past the size: for "a=1&b" (5 bytes) from goes 0, 4, 6. At from == size the
    // slice is empty but still valid.
    while (from <= query.size()) {
        qsizetype to = query.indexOf('&', from);
        if (to < 0)
            to = query.size();
        const QByteArrayView item = query.sliced(from, to - from);
        // Split at the first "=", so "a=b=c" gives the value "b=c". An item without "=" is a name
        // with an empty value.
        const qsizetype eq = item.indexOf('=');
        const QByteArrayView key = eq < 0 ? item : item.first(eq);
        if (formDecoded(key) == QLatin1String(name))
            return formDecoded(eq < 0 ? QByteArrayView() : item.sliced(eq + 1));
        from = to + 1;
    }
    return std::nullopt;
}

} // namespace

std::optional<PlaylistLink> playlistLink(const QString &text)
{
    // Taken apart by hand rather than by a URL parser: a paste is not an
    // escaped address, and one stray character must not turn a link into a
    // server address.
    const QByteArray utf8 = text.trimmed().toUtf8();
    // The views below point into utf8, which must therefore stay alive and unchanged to the end.
    const QByteArrayView all(utf8);
    const qsizetype sep = all.indexOf("://");
    if (sep <= 0 || !isSchemeText(all.first(sep)))
        return std::nullopt;
    const QString scheme = QString::fromLatin1(all.first(sep)).toLower();
    // Nothing after a "#" belongs to the address proper.
    QByteArrayView rest = all.sliced(sep + 3);
    if (const qsizetype hash = rest.indexOf('#'); hash >= 0)
        rest = rest.first(hash);

    // The authority ends at the first "/" or "?": for "host:8080/get?x=1" that is 9, leaving
    // "host:8080".
    qsizetype authorityEnd = rest.size();
    for (char c : {'/', '?'}) {
        const qsizetype at = rest.indexOf(c);
        if (at >= 0)
            authorityEnd = std::min(authorityEnd, at);
    }
    QByteArrayView authority = rest.first(authorityEnd);
    // Cut at the last "@", so an "@" inside the user part does not end up in the host.
    if (const qsizetype at = authority.lastIndexOf('@'); at >= 0)
        authority = authority.sliced(at + 1);

    QByteArrayView host = authority;
    QByteArrayView port;
    // An IPv6 address has colons of its own, so its port is looked for after the bracket:
    // "[::1]:8080" gives "[::1]" and "8080". Other text after the bracket refuses the link.
    if (authority.startsWith('[')) {
        const qsizetype close = authority.indexOf(']');
        if (close < 0)
            return std::nullopt;
        host = authority.first(close + 1);
        const QByteArrayView after = authority.sliced(close + 1);
        if (!after.isEmpty() && !after.startsWith(':'))
            return std::nullopt;
        port = after.isEmpty() ? after : after.sliced(1);
    } else if (const qsizetype colon = authority.lastIndexOf(':'); colon >= 0) {
        host = authority.first(colon);
        port = authority.sliced(colon + 1);
    }
    // A name or an IPv4 address; an IPv6 address only in brackets.
    if (!host.startsWith('[')
        && std::any_of(host.begin(), host.end(), [](char c) { return c == ':' || c == '[' || c == ']' || c == '%'; }))
        return std::nullopt;
    int portNumber = -1;
    // An empty port, as in "host:/", counts as none given.
    if (!port.isEmpty()) {
        // Five digits at most keep the number within an int; the range test then refuses values
        // such as 0 or 99999.
        if (port.size() > 5 || !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return std::nullopt;
        portNumber = port.toByteArray().toInt();
        if (portNumber < 1 || portNumber > 65535)
            return std::nullopt;
    }

    // Searched from the end of the authority. Without a query there is no account, and so no
    // playlist link.
    const qsizetype q = rest.indexOf('?', authorityEnd);
    if (q < 0)
        return std::nullopt;
    const QByteArrayView query = rest.sliced(q + 1);
    const auto user = queryValue(query, "username");
    const auto pass = queryValue(query, "password");
    if (!user || !pass || user->isEmpty() || pass->isEmpty())
        return std::nullopt;

    QUrl server;
    server.setScheme(scheme);
    server.setHost(QString::fromUtf8(host), QUrl::TolerantMode);
    if (!server.isValid() || server.host().isEmpty())
        return std::nullopt;
    if (portNumber != -1 && portNumber != defaultPort(scheme))
        server.setPort(portNumber);
    // The server must read back as the same plain address.
    const QString address = server.toString(QUrl::FullyEncoded);
    // The address is parsed again strictly, and a host that changes or a path that appears refuses
    // the link.
    const QUrl check(address, QUrl::StrictMode);
    if (!check.isValid() || check.host() != server.host() || !check.path().isEmpty())
        return std::nullopt;
    return PlaylistLink{address, *user, *pass};
}

namespace pairing {

namespace {
// A member's text form when it is a text or a number; nothing for any other type.
std::optional<QString> textOrNumber(xt::Value v)
{
    // An absent member gives an empty text, not a failure. That is how a missing secret is
    // accepted, while readStart() tests for a missing code beforehand.
    if (xt::isAbsent(v))
        return QString();
    switch (v.value_unsafe().type()) {
    case simdjson::dom::element_type::STRING:
    case simdjson::dom::element_type::INT64:
    case simdjson::dom::element_type::UINT64:
    case simdjson::dom::element_type::DOUBLE:
        return xt::_s(v);
    default:
        return std::nullopt;
    }
}
} // namespace

std::optional<Start> readStart(const QByteArray &body)
{
    const auto json = xt::Json::parse(body);
    if (!json || !json->root().is_object())
        return std::nullopt;
    // The values refer into the parsed document, so json has to outlive them.
    const xt::Value root = xt::found(json->root());
    const xt::Value code = xt::member(root, "code");
    if (xt::isAbsent(code))
        return std::nullopt;
    Start s;
    const auto codeText = textOrNumber(code);
    const auto secret = textOrNumber(xt::member(root, "secret"));
    // A blank code is no code: there is nothing the user could give on.
    if (!codeText || codeText->trimmed().isEmpty() || !secret)
        return std::nullopt;
    s.code = *codeText;
    s.secret = *secret;
    const xt::Value expires = xt::member(root, "expires");
    // Without this member, expires keeps the default that Start gives it.
    if (!xt::isAbsent(expires)) {
        const simdjson::dom::element e = expires.value_unsafe();
        // Seconds, a fraction cut off; kept within ten years.
        constexpr double most = 10.0 * 365 * 24 * 3600;
        switch (e.type()) {
        case simdjson::dom::element_type::INT64:
            // Clamped to -1 through 315360000. A zero or negative value passes and means already
            // over, which countdown() shows as "0:00".
            s.expires = std::clamp<qint64>(e.get_int64().value_unsafe(), -1, qint64(most));
            break;
        case simdjson::dom::element_type::UINT64:
            // The parser uses this type only for numbers too large for a signed 64-bit integer, so
            // the upper limit applies.
            s.expires = qint64(most);
            break;
        case simdjson::dom::element_type::DOUBLE:
            // Clamped before the conversion, because casting a double outside the integer's range
            // is undefined. 12.9 becomes 12.
            s.expires = qint64(std::trunc(std::clamp(e.get_double().value_unsafe(), -1.0, most)));
            break;
        default:
            // An expiry of another type, even a text such as "900", makes the whole answer
            // unreadable.
            return std::nullopt;
        }
    }
    return s;
}

std::optional<Poll> readPoll(const QByteArray &body)
{
    const auto json = xt::Json::parse(body);
    if (!json || !json->root().is_object())
        return std::nullopt;
    const xt::Value root = xt::found(json->root());
    // The status is passed on unjudged; runPoll() decides what it means.
    return Poll{xt::_s(xt::member(root, "status")), xt::_s(xt::member(root, "username")),
                xt::_s(xt::member(root, "password"))};
}

QString grouped(const QString &code)
{
    // Only six characters are split, "123456" into "123 456"; another length is shown as it came.
    if (code.size() != 6)
        return code;
    return code.left(3) + QLatin1Char(' ') + code.mid(3);
}

QString countdown(qint64 leftMs)
{
    if (leftMs <= 0)
        return QStringLiteral("0:00");
    // Rounded up, so "0:00" appears only when the time is really over: 1 ms left gives "0:01" and
    // 59001 ms gives "1:00".
    const qint64 seconds = (leftMs + 999) / 1000;
    // Minutes are not turned into hours: 3600000 ms reads "60:00".
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

} // namespace pairing
