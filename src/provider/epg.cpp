/*
 * Turns the guide and server-info parts of a panel's JSON answer into plain values, and works out
 * how far the panel's wall clock is from true time. Reading and placing are separate steps:
 * readGuide keeps the times as sent and notes whether they look wall-stamped, and placeGuide later
 * subtracts an offset its caller supplies, such as the one readServerInfo derives. Texts pass
 * through a decoder that hands back its input unchanged whenever a check fails.
 */
#include "provider/epg.h"

#include "core/clock.h"

#include <algorithm>
#include <cmath>

namespace xt {

namespace {
int hexDigit(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}
} // namespace

QString decodeGuideText(const QString &text)
{
    if (text.isEmpty())
        return text;
    // Percent-escapes first (some panels send "%3D" for the padding).
    QByteArray b;
    b.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c == u'%') {
            if (i + 2 >= text.size())
                return text;
            const int hi = hexDigit(text.at(i + 1).unicode());
            const int lo = hexDigit(text.at(i + 2).unicode());
            if (hi < 0 || lo < 0)
                return text;
            const int v = hi * 16 + lo;
            b += char(v);
            i += 2;
        } else if (c < 0x80) {
            b += char(c);
        } else {
            return text;
        }
    }
    qsizetype pad = 0;
    while (b.endsWith('=')) {
        b.chop(1);
        ++pad;
    }
    // Four base64 characters carry three bytes, so a remainder of 1 holds too few bits for a byte.
    // Padding may be absent, but if present it must fit: "YWI=" leaves 3 characters and pad 1, and
    // 3 + 1 divides by 4.
    if (b.isEmpty() || pad > 2 || b.size() % 4 == 1 || (pad > 0 && (b.size() + pad) % 4 != 0))
        return text;
    for (char &c : b) {
        if (c == '-')
            c = '+';
        else if (c == '_')
            c = '/';
        else if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/'))
            return text;
    }
    while (b.size() % 4)
        b += '=';
    const auto decoded = QByteArray::fromBase64Encoding(b, QByteArray::AbortOnBase64DecodingErrors);
    // Plain words can pass as base64, and this check catches many: "News" decodes to 35 EC 2C,
    // which is not UTF-8, so it stays "News".
    if (!decoded || !validUtf8(*decoded))
        return text;
    return QString::fromUtf8(*decoded);
}

bool wallStamped(Element listings)
{
    if (!listings.is_array())
        return false;
    for (Element e : arrayOf(listings)) {
        if (!e.is_object())
            continue;
        const qint64 ts = _i(member(e, "start_timestamp"));
        const auto wall = parsePanelTime(_s(member(e, "start")));
        // The first object in the list decides for the whole guide; later entries are not
        // compared.
        return ts > 0 && wall && *wall == ts;
    }
    return false;
}

Guide readGuide(Element root, bool withArchive)
{
    Guide g;
    const Value listings = member(root, "epg_listings");
    if (!isArray(listings))
        return g;
    g.wallStamped = wallStamped(listings.value_unsafe());
    for (Element e : arrayOf(listings.value_unsafe())) {
        if (!e.is_object())
            continue;
        EpgItem it;
        it.title = decodeGuideText(_s(member(e, "title")));
        it.description = decodeGuideText(_s(member(e, "description")));
        it.start = _i(member(e, "start_timestamp"));
        it.stop = _i(member(e, "stop_timestamp"));
        it.hasArchive = withArchive && _i(member(e, "has_archive")) == 1;
        g.items.append(std::move(it));
    }
    return g;
}

QList<EpgItem> placeGuide(Guide g, qint64 wallOffset, bool sortByStart)
{
    if (wallOffset != 0) {
        for (EpgItem &it : g.items) {
            it.start -= wallOffset;
            it.stop -= wallOffset;
        }
    }
    // Stable, so programmes with equal starts keep the panel's order.
    if (sortByStart)
        std::stable_sort(g.items.begin(), g.items.end(), [](const EpgItem &a, const EpgItem &b) { return a.start < b.start; });
    return g.items;
}

qint64 roundOffset(qint64 wallSeconds, qint64 trueSeconds)
{
    // Quarter-hour steps absorb small differences between the two readings: 7203 / 900 is about
    // 8.003, giving 8 × 900 = 7200.
    return qint64(std::round(double(wallSeconds - trueSeconds) / 900.0)) * 900;
}

ServerInfo readServerInfo(Element root)
{
    ServerInfo si;
    const Value info = member(root, "server_info");
    if (!isObject(info))
        return si;
    si.present = true;
    const qint64 n = _i(member(info, "timestamp_now"));
    const auto w = parsePanelTime(_s(member(info, "time_now")));
    // Left empty unless both clocks read, so an unknown offset differs from a known 0.
    if (n > 0 && w)
        si.wallOffset = roundOffset(*w, n);
    si.epgRefresh = std::max<qint64>(0, _i(member(info, "epg_refresh")));
    si.timezone = _s(member(info, "timezone"));
    return si;
}

} // namespace xt

bool EpgItem::isNow() const
{
    // In whole seconds (floored), so that no product can overflow.
    const qint64 ms = Clock::get().nowMs();
    // Division truncates toward zero, so negative times are rounded down by hand: -1500 ms gives
    // -2, not -1.
    const qint64 now = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
    return start <= now && now < stop;
}
