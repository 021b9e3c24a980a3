#pragma once

#include "core/tasks.h"
#include "provider/catalogue.h"
#include "ui/loader.h"

#include <QAbstractListModel>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QVariant>

class Navigator;
class Pin;
class XtreamClient;
namespace qz {
class Services;
}

// The posters of a movie or series grid: picture, title and subtitle of each
// item, in the order of the list (one shared list; the rows read from it).
class PosterModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the movie tabs")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role { PictureRole = Qt::UserRole + 1, TitleRole, SubtitleRole };
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    int count() const { return int(_series ? _seriesList.size() : _movies.size()); }

    void setMovies(QList<Movie> movies);
    void setSeries(QList<Series> series);
    void clear();
    const QList<Movie> &movies() const { return _movies; }
    const QList<Series> &seriesList() const { return _seriesList; }

    // The subtitles: "★ 7.2" for a movie with a rating; a series' year and
    // "★ " + rating, either left out when empty, two spaces apart.
    static QString movieSubtitle(const Movie &m);
    static QString seriesSubtitle(const Series &s);

signals:
    void countChanged();

private:
    bool _series = false;
    QList<Movie> _movies;
    QList<Series> _seriesList;
};

// Controller of the Movies and Series sections of the home screen (MoviesTab
// and SeriesTab draw it): the categories as a strip of chips, the first one
// that is not locked chosen at once, the posters of the chosen category in a
// grid. A movie plays through the player routing; a series opens its
// episode list.
class VodTabState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *client READ client WRITE setClient NOTIFY clientChanged)
    Q_PROPERTY(QString profileKey READ profileKey WRITE setProfileKey NOTIFY profileKeyChanged)
    Q_PROPERTY(bool series READ series WRITE setSeries NOTIFY seriesChanged)
    Q_PROPERTY(QzLoad *categoriesLoad READ categoriesLoad CONSTANT)
    Q_PROPERTY(QzLoad *itemsLoad READ itemsLoad CONSTANT)
    // The strip: one {id, name, locked} per category, in server order.
    Q_PROPERTY(QVariantList chips READ chips NOTIFY chipsChanged)
    Q_PROPERTY(bool noCategories READ noCategories NOTIFY chipsChanged)
    Q_PROPERTY(QString selected READ selected NOTIFY selectedChanged)
    Q_PROPERTY(bool chosen READ chosen NOTIFY selectedChanged)
    Q_PROPERTY(PosterModel *posters READ posters CONSTANT)
public:
    // Made by QML: the current services.
    explicit VodTabState(QObject *parent = nullptr);
    explicit VodTabState(qz::Services &services, QObject *parent = nullptr);
    ~VodTabState() override;

    qz::TaskScope &tasks() { return _tasks; }

    QObject *client() const;
    void setClient(QObject *client);
    QString profileKey() const { return _profileKey; }
    void setProfileKey(const QString &key);
    bool series() const { return _series; }
    void setSeries(bool series);

    QzLoad *categoriesLoad() const { return _catsLoad; }
    QzLoad *itemsLoad() const { return _itemsLoad; }
    QVariantList chips() const;
    bool noCategories() const;
    QString selected() const { return _selected.value_or(QString()); }
    bool chosen() const { return _selected.has_value(); }
    PosterModel *posters() const { return _posters; }
    const QList<Category> &categories() const { return _cats; }

    // Loads the categories (the view calls it once its properties are set).
    Q_INVOKABLE void start();
    // Chooses a category: a locked one asks for the PIN first (its refusal
    // keeps the category shown before). from: the item that asks (for the
    // PIN's messages); may be null.
    Q_INVOKABLE void choose(const QString &id, QQuickItem *from = nullptr);
    // A poster: plays the movie, or opens the episodes of the series.
    Q_INVOKABLE void activate(int index);

signals:
    void clientChanged();
    void profileKeyChanged();
    void seriesChanged();
    void chipsChanged();
    void selectedChanged();

private:
    qz::Job<> chooseJob(QString id, QPointer<class QzMessages> messages);
    qz::Job<> play(Movie movie);
    qz::Job<> openEpisodes(Series series);
    QCoro::Task<QVariant> loadCategories();
    QCoro::Task<QVariant> loadItems(QString id);
    void categoriesChanged();

    qz::Services &_services;
    Navigator &_nav;
    Pin &_pin;
    QPointer<XtreamClient> _client;
    QString _profileKey;
    bool _series = false;
    bool _started = false;
    QzLoad *_catsLoad;
    QzLoad *_itemsLoad;
    PosterModel *_posters;
    QList<Category> _cats;
    std::optional<QString> _selected;
    qz::Latest _choice;       // a later choice overtakes a pending one
    qz::TaskScope _tasks;     // last: its work ends before the rest goes
};
