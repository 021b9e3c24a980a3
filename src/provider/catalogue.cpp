/*
 * Turns parsed panel answers into catalogue records and prepares them for lists. Flat answers go
 * through readList, which hands each object of an array to a record's read function; live channels
 * use a reader object that remembers category ids between elements, while episodes are gathered
 * from per-season arrays and then sorted. Members pass through lenient helpers, and a wrong
 * overall shape gives an empty list. Whether a channel is a separator is settled as it is read;
 * heading text, category order and the group list are worked out from finished records.
 */
#include "provider/catalogue.h"

#include "core/memory.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <unordered_map>
#include <vector>

using namespace xt;

namespace {

// An empty reading falls back as well, so ext is never empty.
QString extOr(Value v)
{
    QString e = _s(v);
    return e.isEmpty() ? QStringLiteral("mp4") : e;
}

// What the separator pattern calls white space: Unicode white space as the
// regular-expression engine's \s knows it.
bool reSpace(char32_t c)
{
    return QChar::isSpace(c) || c == 0x180E;
}

// Neither letter, number nor white space.
bool symbol(char32_t c)
{
    return !QChar::isLetterOrNumber(c) && !reSpace(c);
}

// Whether the text reading of v is empty, without making the text.
bool textEmpty(Value v)
{
    if (v.error() == simdjson::SUCCESS && v.value_unsafe().is_string())
        return v.value_unsafe().get_string().value_unsafe().empty();
    return _s(v).isEmpty();
}

} // namespace

// The pattern ^[^\p{L}\p{N}\s]{2,}.*\S.*[^\p{L}\p{N}\s]{2,}$ over the trimmed
// name, decided without a regular-expression engine (it runs for every entry
// of lists with 200 000 channels). A match needs two symbols at each end and,
// between the two outermost pairs, at least one non-space character and no
// line break; longer symbol runs at the ends only shorten that middle.
bool LiveChannel::looksSep(const QString &name)
{
    // Five is the smallest match: two symbols, one character, two symbols.
    const QString t = name.trimmed();
    if (t.size() < 5)
        return false;
    // Most names begin with a letter or digit: decide those at once.
    if (!t.at(0).isSurrogate() && !symbol(t.at(0).unicode()))
        return false;
    // Whole code points, so a character outside the basic plane counts once and not as two
    // surrogates. That can make n smaller than t.size(), hence the second length test.
    const QList<uint> cp = t.toUcs4();
    const qsizetype n = cp.size();
    if (n < 5 || !symbol(cp[0]) || !symbol(cp[1]) || !symbol(cp[n - 2]) || !symbol(cp[n - 1]))
        return false;
    bool text = false;
    // Looks only at what lies between the outer pairs: "##A##" passes on the A, "#####" on its
    // middle symbol, and "## ##" fails because only a space is left.
    for (qsizetype i = 2; i < n - 2; ++i) {
        if (cp[i] == '\n')
            return false; // "." stops at a line break
        if (!reSpace(cp[i]))
            text = true;
    }
    return text;
}

// Bracketed text wins over the rest of the name. Without brackets, "### NEWS   24 ###" loses both
// symbol runs with their spaces, then the inner run shrinks to one space: "NEWS 24". The patterns
// are compiled once per thread.
QString LiveChannel::sepLabel(const QString &name)
{
    thread_local const QRegularExpression bracket(QStringLiteral("\\[\\s*(.+?)\\s*\\]"),
                                                  QRegularExpression::UseUnicodePropertiesOption);
    thread_local const QRegularExpression ends(QStringLiteral("^[^\\p{L}\\p{N}]+|[^\\p{L}\\p{N}]+$"),
                                               QRegularExpression::UseUnicodePropertiesOption);
    thread_local const QRegularExpression spaces(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    const QRegularExpressionMatch m = bracket.match(name);
    QString s = m.hasMatch() ? m.captured(1) : name;
    s.replace(ends, QString());
    s.replace(spaces, QStringLiteral(" "));
    s = s.trimmed();
    // A name made of symbols alone, such as "#####", is stripped to nothing and is shown as it
    // stands, so a heading does not turn blank.
    return s.isEmpty() ? name.trimmed() : s;
}

QList<LiveChannel> LiveChannel::byCategory(const QList<Category> &cats, const QList<LiveChannel> &channels)
{
    // Larger than any real list position, so channels without a known category sort behind all
    // others.
    constexpr int unknown = 1073741824;
    QHash<QString, int> rank;
    rank.reserve(cats.size());
    for (int i = 0; i < cats.size(); ++i)
        rank.insert(cats[i].id, i); // a repeated id keeps its last position
    // Pairs of category position and input position. With categories A, B and channels of B, X, A,
    // the pairs are (1,0), (unknown,1), (0,2), which sort to A, B, X.
    std::vector<std::pair<int, qsizetype>> order;
    order.reserve(size_t(channels.size()));
    for (qsizetype i = 0; i < channels.size(); ++i)
        order.emplace_back(rank.value(channels[i].categoryId, unknown), i);
    std::sort(order.begin(), order.end()); // the input position breaks ties: stable
    QList<LiveChannel> out;
    out.reserve(channels.size());
    for (const auto &o : order)
        out.append(channels[o.second]);
    return out;
}

Category Category::read(Element o)
{
    Category c;
    c.id = _s(member(o, "category_id"));
    c.name = _s(member(o, "category_name"));
    // Either flag is enough to mark the category.
    c.adult = _i(member(o, "censored")) == 1 || _i(member(o, "is_adult")) == 1;
    return c;
}

Movie Movie::read(Element o)
{
    Movie m;
    m.streamId = _i(member(o, "stream_id"));
    m.name = _s(member(o, "name"));
    m.icon = _s(member(o, "stream_icon"));
    m.ext = extOr(member(o, "container_extension"));
    m.categoryId = _s(member(o, "category_id"));
    m.rating = _s(member(o, "rating"));
    return m;
}

Series Series::read(Element o)
{
    Series s;
    s.seriesId = _i(member(o, "series_id"));
    s.name = _s(member(o, "name"));
    s.cover = _s(member(o, "cover"));
    s.plot = _s(member(o, "plot"));
    s.categoryId = _s(member(o, "category_id"));
    s.rating = _s(member(o, "rating"));
    const Value release = member(o, "releaseDate");
    // "year" is read only when the release date is absent. The cut at the first dash turns
    // "2019-05-03" into "2019" and leaves a bare "2019" as it is.
    const QString date = isAbsent(release) ? _s(member(o, "year")) : _s(release);
    s.year = date.section(QLatin1Char('-'), 0, 0);
    return s;
}

Episode Episode::read(Element o, std::string_view seasonKey)
{
    Episode e;
    e.id = _s(member(o, "id"));
    e.title = _s(member(o, "title"));
    e.ext = extOr(member(o, "container_extension"));
    const Value season = member(o, "season");
    // An episode without its own season takes the key it is listed under; a key that is no whole
    // number gives season 0.
    e.season = isAbsent(season) ? parseWhole(seasonKey).value_or(0) : _i(season);
    e.episodeNum = _i(member(o, "episode_num"));
    return e;
}

namespace xt {

namespace {

// Shared walk over a top-level array: keeps the input order and skips elements that are not
// objects.
template<typename T, typename Read>
QList<T> readList(Element root, Read read)
{
    QList<T> out;
    if (!root.is_array())
        return out;
    const auto arr = arrayOf(root);
    out.reserve(qsizetype(arr.size()));
    // Must follow reserve(), which fixes the block's address and capacity; appending within that
    // capacity does not move it.
    qz::preferHugePages(out.constData(), size_t(out.capacity()) * sizeof(T));
    // Counts skipped elements too, so a stop request is polled at elements 256, 512 and so on, not
    // at every one.
    size_t i = 0;
    for (Element e : arr) {
        // A decode whose owner went away stops here; its records are dropped.
        if ((++i & 255) == 0 && stopRequested())
            break;
        if (e.is_object())
            out.append(read(e));
    }
    return out;
}

} // namespace

QList<Category> readCategories(Element root)
{
    return readList<Category>(root, &Category::read);
}

QList<Movie> readVodStreams(Element root)
{
    return readList<Movie>(root, &Movie::read);
}

QList<Series> readSeries(Element root)
{
    return readList<Series>(root, &Series::read);
}

LiveChannel LiveChannelReader::operator()(Element o)
{
    // The largest answer of the API: every object is walked once and its
    // members dispatched by key.
    const Value none(simdjson::NO_SUCH_FIELD);
    // Members the object lacks keep this error value, which the readers below take as missing. If
    // a key occurs twice, the later one overwrites the earlier.
    Value streamId = none, num = none, name = none, icon = none, cat = none, archive = none, days = none, isSep = none,
          epg = none, type = none;
    for (auto f : objectOf(o)) {
        const std::string_view k = f.key;
        // The key length picks the few names worth comparing. A new member must go under the case
        // of its exact length, or it is never matched.
        switch (k.size()) {
        case 3:
            if (k == "num")
                num = found(f.value);
            break;
        case 4:
            if (k == "name")
                name = found(f.value);
            break;
        case 6:
            if (k == "is_sep")
                isSep = found(f.value);
            break;
        case 9:
            if (k == "stream_id")
                streamId = found(f.value);
            break;
        case 10:
            if (k == "tv_archive")
                archive = found(f.value);
            break;
        case 11:
            if (k == "stream_icon")
                icon = found(f.value);
            else if (k == "category_id")
                cat = found(f.value);
            else if (k == "stream_type")
                type = found(f.value);
            break;
        case 14:
            if (k == "epg_channel_id")
                epg = found(f.value);
            break;
        case 19:
            if (k == "tv_archive_duration")
                days = found(f.value);
            break;
        default:
            break;
        }
    }
    LiveChannel c;
    c.streamId = _i(streamId);
    c.num = _i(num);
    c.name = _s(name);
    c.icon = _s(icon);
    if (cat.error() == simdjson::SUCCESS && cat.value_unsafe().is_string()) {
        const std::string_view sv = cat.value_unsafe().get_string().value_unsafe();
        // Wraps the parser's bytes without copying, which is enough for a lookup.
        const QByteArray key = QByteArray::fromRawData(sv.data(), qsizetype(sv.size()));
        auto it = _categories->constFind(key);
        // A new id is stored under a deep copy of its bytes, because the table can outlive the
        // parsed document that the raw key points into.
        if (it == _categories->constEnd())
            it = _categories->insert(QByteArray(sv.data(), qsizetype(sv.size())), text(sv));
        // QString shares its data, so channels of one category share a single text buffer.
        c.categoryId = *it;
    } else {
        // Ids that are not strings, such as plain numbers, are converted each time without the
        // table.
        c.categoryId = _s(cat);
    }
    c.archive = _i(archive) == 1;
    // Clamped before narrowing: 5000000000 becomes 2147483647 and does not wrap round.
    c.archiveDays = int(std::clamp<qint64>(_i(days), INT_MIN, INT_MAX));
    c.radio = type.error() == simdjson::SUCCESS && type.value_unsafe().is_string()
        && type.value_unsafe().get_string().value_unsafe() == "radio_streams";
    // The separator decision: the first rule that applies decides.
    if (_i(isSep) == 1)
        c.separator = true;
    else if (c.archive)
        c.separator = false;
    else if (!textEmpty(epg))
        c.separator = false;
    else
        c.separator = LiveChannel::looksSep(c.name);
    return c;
}

// A fresh reader for each answer, so its table of category ids lasts no longer than this call.
QList<LiveChannel> readLiveStreams(Element root)
{
    return readList<LiveChannel>(root, LiveChannelReader());
}

QList<Episode> readSeriesEpisodes(Element root)
{
    QList<Episode> out;
    const Value episodes = member(root, "episodes");
    // Seasons are expected as members of an object, like {"1": [...], "2": [...]}; an array here
    // gives an empty list.
    if (!isObject(episodes))
        return out;
    for (auto season : objectOf(episodes.value_unsafe())) {
        if (!season.value.is_array())
            continue;
        for (Element e : arrayOf(season.value)) {
            if (e.is_object())
                out.append(Episode::read(e, season.key));
        }
    }
    // Compares numbers, so episode 10 follows 2. Episodes with equal season and number keep the
    // order they were served in.
    std::stable_sort(out.begin(), out.end(), [](const Episode &a, const Episode &b) {
        return a.season != b.season ? a.season < b.season : a.episodeNum < b.episodeNum;
    });
    return out;
}

} // namespace xt

QList<ChannelGroup> channelGroups(const QList<Category> &cats, const QString &allLabel, const QString &favLabel)
{
    QList<ChannelGroup> out;
    // Two fixed entries come before the categories: three categories give five groups, and no
    // categories still give two.
    out.reserve(cats.size() + 2);
    out.append({QStringLiteral("*"), allLabel});
    out.append({QStringLiteral("fav"), favLabel});
    for (const Category &c : cats)
        out.append({c.id, c.name});
    return out;
}
