#pragma once

#include "provider/catalogue.h"

#include <QAbstractListModel>
#include <QList>
#include <QQmlEngine>
#include <QSet>

// The channel groups of a list on screen (All, Favourites, then one per
// category) with their lock marks and the selected one.
class ChannelGroupModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the screens that show channel groups")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(int selectedIndex READ selectedIndex NOTIFY selectedChanged)
public:
    enum Role { IdRole = Qt::UserRole + 1, LabelRole, LockedRole, SelectedRole };
    Q_ENUM(Role)

    explicit ChannelGroupModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(_groups.size()); }
    const QList<ChannelGroup> &groups() const { return _groups; }
    // The groups, their locked ids and the selected id. A list of the same
    // groups only announces the rows whose mark changed.
    void set(const QList<ChannelGroup> &groups, const QSet<QString> &locked, const QString &selected);
    int indexOf(const QString &id) const;
    int selectedIndex() const { return indexOf(_selected); }
    Q_INVOKABLE QString idAt(int index) const;
    Q_INVOKABLE bool lockedAt(int index) const;

signals:
    void countChanged();
    void selectedChanged();

private:
    QList<ChannelGroup> _groups;
    QSet<QString> _locked;
    QString _selected;
};
