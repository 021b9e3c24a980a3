/*
 * Builds a flat JSON object as UTF-8 bytes, field by field, and turns catalogue and guide records
 * into such objects. Each add writes the comma, key and colon through key() and then the value, so
 * _body holds the members without braces until appendLine wraps them. Fields come out in the order
 * of the calls, and a key added twice appears twice.
 */
#include "json_lines.h"

#include "provider/catalogue.h"
#include "provider/epg.h"

namespace {

// The UTF-8 text as a JSON string, appended to `out`.
void appendQuoted(QByteArray &out, QByteArrayView utf8)
{
    static const char hex[] = "0123456789abcdef";
    out += '"';
    qsizetype plain = 0; // start of the bytes not yet copied
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        // Bytes of multi-byte UTF-8 characters are 0x80 or more; as a signed char they would be
        // negative and be taken for control characters by the test below.
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        // Copies the run of plain bytes in one go: for a"b the quote at i = 1 copies one byte from
        // 0 and moves plain to 2, which leaves b for the append after the loop.
        out.append(utf8.data() + plain, i - plain);
        plain = i + 1;
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    out.append(utf8.data() + plain, utf8.size() - plain);
    out += '"';
}

} // namespace

void JsonLine::key(const char *k)
{
    if (!_body.isEmpty())
        _body += ',';
    appendQuoted(_body, QByteArrayView(k));
    _body += ':';
}

JsonLine &JsonLine::add(const char *k, const QString &v)
{
    key(k);
    appendQuoted(_body, v.toUtf8());
    return *this;
}

JsonLine &JsonLine::add(const char *k, qint64 v)
{
    key(k);
    _body += QByteArray::number(v);
    return *this;
}

JsonLine &JsonLine::add(const char *k, bool v)
{
    key(k);
    _body += v ? "true" : "false";
    return *this;
}

JsonLine &JsonLine::addNull(const char *k)
{
    key(k);
    _body += "null";
    return *this;
}

void JsonLine::appendLine(QByteArray &out) const
{
    out += '{';
    out += _body;
    out += "}\n";
}

// The chain ends in a reference to the temporary JsonLine; returning by value copies it before the
// temporary goes.
JsonLine toJson(const Category &c)
{
    return JsonLine().add("id", c.id).add("name", c.name).add("adult", c.adult);
}

JsonLine toJson(const LiveChannel &c)
{
    return JsonLine()
        .add("streamId", c.streamId)
        .add("num", c.num)
        .add("name", c.name)
        .add("icon", c.icon)
        .add("categoryId", c.categoryId)
        .add("archive", c.archive)
        .add("archiveDays", c.archiveDays)
        .add("separator", c.separator)
        .add("radio", c.radio)
        .add("label", c.label());
}

JsonLine toJson(const Movie &m)
{
    return JsonLine()
        .add("streamId", m.streamId)
        .add("name", m.name)
        .add("icon", m.icon)
        .add("ext", m.ext)
        .add("categoryId", m.categoryId)
        .add("rating", m.rating);
}

JsonLine toJson(const Series &s)
{
    return JsonLine()
        .add("seriesId", s.seriesId)
        .add("name", s.name)
        .add("cover", s.cover)
        .add("plot", s.plot)
        .add("categoryId", s.categoryId)
        .add("rating", s.rating)
        .add("year", s.year);
}

JsonLine toJson(const Episode &e)
{
    return JsonLine().add("id", e.id).add("title", e.title).add("ext", e.ext).add("season", e.season).add("episodeNum", e.episodeNum);
}

JsonLine toJson(const EpgItem &e)
{
    return JsonLine()
        .add("title", e.title)
        .add("description", e.description)
        .add("start", e.start)
        .add("stop", e.stop)
        .add("hasArchive", e.hasArchive);
}
