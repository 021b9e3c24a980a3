#include "json_lines.h"

#include "provider/catalogue.h"
#include "provider/epg.h"

void JsonLine::key(const char *k)
{
    if (!_body.isEmpty())
        _body += QLatin1Char(',');
    _body += quote(QString::fromUtf8(k)) + QLatin1Char(':');
}

JsonLine &JsonLine::add(const char *k, const QString &v)
{
    key(k);
    _body += quote(v);
    return *this;
}

JsonLine &JsonLine::add(const char *k, qint64 v)
{
    key(k);
    _body += QString::number(v);
    return *this;
}

JsonLine &JsonLine::add(const char *k, bool v)
{
    key(k);
    _body += v ? QLatin1String("true") : QLatin1String("false");
    return *this;
}

JsonLine &JsonLine::addNull(const char *k)
{
    key(k);
    _body += QLatin1String("null");
    return *this;
}

QString JsonLine::quote(const QString &s)
{
    QString out;
    out.reserve(s.size() + 2);
    out += QLatin1Char('"');
    for (QChar c : s) {
        switch (c.unicode()) {
        case '"': out += QLatin1String("\\\""); break;
        case '\\': out += QLatin1String("\\\\"); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '\r': out += QLatin1String("\\r"); break;
        case '\t': out += QLatin1String("\\t"); break;
        default:
            if (c.unicode() < 0x20)
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    out += QLatin1Char('"');
    return out;
}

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
