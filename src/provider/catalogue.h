#pragma once

#include "provider/values.h"

#include <QHash>
#include <QList>
#include <QMetaType>
#include <QString>

#include <memory>

// The catalogue records of a provider: plain values, never changed after
// they are read from an answer. Every field comes from one member through
// the lenient readers, so a record is always complete.

// A live, movie or series category.
struct Category {
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id CONSTANT)
    Q_PROPERTY(QString name MEMBER name CONSTANT)
    Q_PROPERTY(bool adult MEMBER adult CONSTANT)
public:
    QString id;
    QString name;
    bool adult = false; // what the parental lock locks

    static Category read(xt::Element o);
    bool operator==(const Category &) const = default;
};

// One entry of the live stream list, television and radio alike. Panels put
// headings ("separators") into their lists; they are entries like any other.
struct LiveChannel {
    Q_GADGET
    Q_PROPERTY(qint64 streamId MEMBER streamId CONSTANT)
    Q_PROPERTY(qint64 num MEMBER num CONSTANT)
    Q_PROPERTY(QString name MEMBER name CONSTANT)
    Q_PROPERTY(QString icon MEMBER icon CONSTANT)
    Q_PROPERTY(QString categoryId MEMBER categoryId CONSTANT)
    Q_PROPERTY(bool archive MEMBER archive CONSTANT)
    Q_PROPERTY(int archiveDays MEMBER archiveDays CONSTANT)
    Q_PROPERTY(bool separator MEMBER separator CONSTANT)
    Q_PROPERTY(bool radio MEMBER radio CONSTANT)
    Q_PROPERTY(QString label READ label CONSTANT)
public:
    qint64 streamId = 0;
    qint64 num = 0;
    QString name;
    QString icon;        // logo address, may be empty
    QString categoryId;
    bool archive = false;
    int archiveDays = 0;
    bool separator = false;
    bool radio = false;

    // The heading text of a separator, the name of any other channel.
    QString label() const { return separator ? sepLabel(name) : name; }

    // Whether a name looks like a separator heading: at least two symbols
    // (neither letter, number nor space) at each end around some text.
    static bool looksSep(const QString &name);
    // The heading text of a separator name ("===== [ SPORT HD ] =====" → "SPORT HD").
    static QString sepLabel(const QString &name);
    // The channels ordered by the position of their category in cats (stable;
    // channels of unknown categories last, in input order). O(n log n).
    static QList<LiveChannel> byCategory(const QList<Category> &cats, const QList<LiveChannel> &channels);

    bool operator==(const LiveChannel &) const = default;
};

// One entry of the channel group list the live browser, the home tab and the
// live player hand to one another: ("*", all channels), ("fav", the
// favourites), then one per category ("*" and "fav" are never category ids).
struct ChannelGroup {
    QString id;
    QString label;
    bool operator==(const ChannelGroup &) const = default;
};
// The group list of these categories, in their order; the caller gives the
// labels of All and Favourites in the current language.
QList<ChannelGroup> channelGroups(const QList<Category> &cats, const QString &allLabel, const QString &favLabel);

struct Movie {
    Q_GADGET
    Q_PROPERTY(qint64 streamId MEMBER streamId CONSTANT)
    Q_PROPERTY(QString name MEMBER name CONSTANT)
    Q_PROPERTY(QString icon MEMBER icon CONSTANT)
    Q_PROPERTY(QString ext MEMBER ext CONSTANT)
    Q_PROPERTY(QString categoryId MEMBER categoryId CONSTANT)
    Q_PROPERTY(QString rating MEMBER rating CONSTANT)
public:
    qint64 streamId = 0;
    QString name;
    QString icon;         // poster address, may be empty
    QString ext;          // "mp4" unless the panel names another container
    QString categoryId;
    QString rating;       // as served ("7.4"), may be empty

    static Movie read(xt::Element o);
    bool operator==(const Movie &) const = default;
};

struct Series {
    Q_GADGET
    Q_PROPERTY(qint64 seriesId MEMBER seriesId CONSTANT)
    Q_PROPERTY(QString name MEMBER name CONSTANT)
    Q_PROPERTY(QString cover MEMBER cover CONSTANT)
    Q_PROPERTY(QString plot MEMBER plot CONSTANT)
    Q_PROPERTY(QString categoryId MEMBER categoryId CONSTANT)
    Q_PROPERTY(QString rating MEMBER rating CONSTANT)
    Q_PROPERTY(QString year MEMBER year CONSTANT)
public:
    qint64 seriesId = 0;
    QString name;
    QString cover;
    QString plot;
    QString categoryId;
    QString rating;
    QString year;         // the year of the release date, or the panel's "year"

    static Series read(xt::Element o);
    bool operator==(const Series &) const = default;
};

struct Episode {
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id CONSTANT)
    Q_PROPERTY(QString title MEMBER title CONSTANT)
    Q_PROPERTY(QString ext MEMBER ext CONSTANT)
    Q_PROPERTY(qint64 season MEMBER season CONSTANT)
    Q_PROPERTY(qint64 episodeNum MEMBER episodeNum CONSTANT)
public:
    QString id;           // the episode's stream id, used in its address
    QString title;
    QString ext;
    qint64 season = 0;
    qint64 episodeNum = 0;

    // seasonKey: the key of the season the episode is listed under.
    static Episode read(xt::Element o, std::string_view seasonKey);
    bool operator==(const Episode &) const = default;
};

Q_DECLARE_METATYPE(Category)
Q_DECLARE_METATYPE(LiveChannel)
Q_DECLARE_METATYPE(Movie)
Q_DECLARE_METATYPE(Series)
Q_DECLARE_METATYPE(Episode)

// Reading whole answers. A wrong shape gives an empty list, never an error;
// elements that are not objects are skipped.
namespace xt {
QList<Category> readCategories(Element root);
// One channel of the live stream list. Category ids (shared by many
// channels) are made into text once per reader.
class LiveChannelReader
{
public:
    LiveChannel operator()(Element o);

private:
    std::shared_ptr<QHash<QByteArray, QString>> _categories = std::make_shared<QHash<QByteArray, QString>>();
};
QList<LiveChannel> readLiveStreams(Element root);
QList<Movie> readVodStreams(Element root);
QList<Series> readSeries(Element root);
// The category filter of a list asked for one category: when any record
// belongs to another one (a panel that ignores the parameter), only the
// records of the asked one are kept; otherwise the list stays as served.
template<typename T>
QList<T> keepCategory(QList<T> list, const QString &categoryId)
{
    for (const T &r : list) {
        if (r.categoryId != categoryId) {
            list.removeIf([&categoryId](const T &x) { return x.categoryId != categoryId; });
            break;
        }
    }
    return list;
}
// Sorted by season, then episode number.
QList<Episode> readSeriesEpisodes(Element root);
} // namespace xt
