/*
 * Presents channel groups to QML as a flat list, with lock and selection marks worked out on
 * reading from a set of ids and one selected id. set() is the only writer: different groups reset
 * the model, equal ones announce just the rows whose marks differ.
 */
#include "features/channels/group_model.h"

ChannelGroupModel::ChannelGroupModel(QObject *parent) : QAbstractListModel(parent) {}

int ChannelGroupModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(_groups.size());
}

QVariant ChannelGroupModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const ChannelGroup &g = _groups.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case LabelRole: return g.label;
    case IdRole: return g.id;
    case LockedRole: return _locked.contains(g.id);
    case SelectedRole: return g.id == _selected;
    default: return {};
    }
}

QHash<int, QByteArray> ChannelGroupModel::roleNames() const
{
    return {{IdRole, "groupId"}, {LabelRole, "label"}, {LockedRole, "locked"}, {SelectedRole, "selected"}};
}

void ChannelGroupModel::set(const QList<ChannelGroup> &groups, const QSet<QString> &locked, const QString &selected)
{
    if (groups != _groups) {
        const int before = int(_groups.size());
        beginResetModel();
        _groups = groups;
        _locked = locked;
        _selected = selected;
        endResetModel();
        if (before != _groups.size())
            emit countChanged();
        // Announced even for an unchanged id, since its row may have moved in the new list.
        emit selectedChanged();
        return;
    }
    const bool selectionMoves = selected != _selected;
    // Differences are collected while the old marks are still there, but announced only after the
    // new ones are stored, because views read data() back during dataChanged. Moving the selection
    // from "5" to "9" touches those two rows only.
    QList<QPair<int, QList<int>>> touched;
    for (int i = 0; i < _groups.size(); ++i) {
        const QString &id = _groups.at(i).id;
        QList<int> roles;
        if (_locked.contains(id) != locked.contains(id))
            roles << LockedRole;
        if ((id == _selected) != (id == selected))
            roles << SelectedRole;
        if (!roles.isEmpty())
            touched.append({i, roles});
    }
    _locked = locked;
    _selected = selected;
    for (const auto &[i, roles] : std::as_const(touched))
        emit dataChanged(index(i), index(i), roles);
    if (selectionMoves)
        emit selectedChanged();
}

int ChannelGroupModel::indexOf(const QString &id) const
{
    // The first match wins; a selected id without a group gives selectedIndex -1.
    for (int i = 0; i < _groups.size(); ++i) {
        if (_groups.at(i).id == id)
            return i;
    }
    return -1;
}

QString ChannelGroupModel::idAt(int index) const
{
    return index >= 0 && index < _groups.size() ? _groups.at(index).id : QString();
}

bool ChannelGroupModel::lockedAt(int index) const
{
    return _locked.contains(idAt(index));
}
