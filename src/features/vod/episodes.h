#pragma once

#include "core/tasks.h"
#include "provider/catalogue.h"
#include "ui/loader.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QVariant>

class Navigator;
class XtreamClient;
namespace qz {
class Services;
}

// Controller of the episode list of one series (EpisodesScreen.qml, the
// screen "vod.episodes"): the series' plot, then its episodes by season,
// each season under a heading; an episode plays through the player routing,
// the list staying underneath.
class EpisodesState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int screenKey READ screenKey WRITE setScreenKey NOTIFY screenKeyChanged)
    Q_PROPERTY(QObject *client READ client WRITE setClient NOTIFY clientChanged)
    Q_PROPERTY(QVariant series READ series WRITE setSeries NOTIFY seriesChanged)
    Q_PROPERTY(QString profileKey READ profileKey WRITE setProfileKey NOTIFY profileKeyChanged)
    Q_PROPERTY(QString name READ name NOTIFY seriesChanged)
    Q_PROPERTY(QString plot READ plot NOTIFY seriesChanged)
    Q_PROPERTY(QzLoad *load READ load CONSTANT)
    // The rows below the plot: {heading: "Season 1"} before the first
    // episode of each season, and {episode: index, num, title} per episode.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged)
public:
    explicit EpisodesState(QObject *parent = nullptr);
    explicit EpisodesState(qz::Services &services, QObject *parent = nullptr);
    ~EpisodesState() override;

    qz::TaskScope &tasks() { return _tasks; }

    int screenKey() const { return _screenKey; }
    void setScreenKey(int key);
    QObject *client() const;
    void setClient(QObject *client);
    QVariant series() const { return QVariant::fromValue(_series); }
    void setSeries(const QVariant &series);
    QString profileKey() const { return _profileKey; }
    void setProfileKey(const QString &key);
    QString name() const { return _series.name; }
    QString plot() const { return _series.plot; }
    QzLoad *load() const { return _load; }
    QVariantList rows() const { return _rows; }
    const QList<Episode> &episodes() const { return _episodes; }

    // The rows of a sorted episode list, headings before each season.
    static QVariantList rowsOf(const QList<Episode> &episodes, const QString &seasonText);

    // Loads the episodes (the view calls it once its properties are set).
    Q_INVOKABLE void start();
    // Plays the episode at this index of the list.
    Q_INVOKABLE void play(int episode);
    // The back arrow and Back.
    Q_INVOKABLE void back();

signals:
    void screenKeyChanged();
    void clientChanged();
    void seriesChanged();
    void profileKeyChanged();
    void rowsChanged();

private:
    QCoro::Task<QVariant> loadEpisodes();
    qz::Job<> playJob(Episode episode);

    qz::Services &_services;
    Navigator &_nav;
    int _screenKey = 0;
    QPointer<XtreamClient> _client;
    Series _series;
    QString _profileKey;
    QzLoad *_load;
    QList<Episode> _episodes;
    QVariantList _rows;
    qz::TaskScope _tasks; // last: its work ends before the rest goes
};
