/*
 * Holds the menu's rows, its highlighted row and its one-way closed state. Keys and clicks end in
 * move, go or close, and go runs the row's action before closing. Once closed, these calls return
 * without effect, so the close callback runs at most once.
 */
#include "features/tracks/win_menu.h"

#include <QKeyEvent>

#include <algorithm>

WinMenuState::WinMenuState(QList<WinMenuItem> items, std::function<void()> close, QObject *parent)
    : QAbstractListModel(parent)
    , _items(std::move(items))
    , _close(std::move(close))
{
    // The first row that is not a header, not the current choice.
    const auto first = std::find_if(_items.cbegin(), _items.cend(), [](const WinMenuItem &i) { return !i.header; });
    // With no selectable row this falls back to 0, which is harmless because go checks the row
    // again.
    _sel = first == _items.cend() ? 0 : int(first - _items.cbegin());
}

int WinMenuState::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(_items.size());
}

QVariant WinMenuState::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= _items.size())
        return {};
    const WinMenuItem &it = _items.at(index.row());
    switch (role) {
    case LabelRole: return it.label;
    case IconRole: return it.icon;
    case ColourRole: return it.colour;
    case HeaderRole: return it.header;
    case SelectedRole: return it.selected;
    default: return {};
    }
}

QHash<int, QByteArray> WinMenuState::roleNames() const
{
    return {{LabelRole, "label"}, {IconRole, "icon"}, {ColourRole, "colour"}, {HeaderRole, "header"},
            {SelectedRole, "selected"}};
}

bool WinMenuState::selectable(int row) const
{
    return row >= 0 && row < _items.size() && !_items.at(row).header;
}

bool WinMenuState::move(int d)
{
    // A zero step must stop here: starting on a header, the loop below would never end.
    if (_closed || d == 0)
        return false;
    int row = _sel + d;
    // With header, A, header, B, down from A skips row 2 and lands on B; up from A runs to -1 and
    // changes nothing.
    while (row >= 0 && row < _items.size() && _items.at(row).header)
        row += d;
    if (!selectable(row))
        return false;
    _sel = row;
    emit selChanged();
    // Sent only for steps, not from hover, so the list does not scroll under the pointer.
    emit moved();
    return true;
}

void WinMenuState::go(int row)
{
    if (_closed || !selectable(row))
        return;
    // The action may change what the caller shows; the menu closes after it
    // whatever it did.
    const std::function<void()> action = _items.at(row).action;
    if (action)
        action();
    close();
}

void WinMenuState::close()
{
    if (_closed)
        return;
    // Set before the signal and callback, so a nested close returns at once.
    _closed = true;
    emit closedChanged();
    // The callback is moved into a local, so it stays valid even if it removes the menu.
    if (const std::function<void()> done = std::exchange(_close, {}))
        done();
}

void WinMenuState::hover(int row)
{
    if (_closed || !selectable(row) || row == _sel)
        return;
    _sel = row;
    emit selChanged();
}

void WinMenuState::click(int row)
{
    hover(row);
    go(row);
}

bool WinMenuState::key(int key, bool autoRepeat)
{
    switch (key) {
    case Qt::Key_Down:
        move(+1);
        break;
    case Qt::Key_Up:
        move(-1);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Select:
    case Qt::Key_Space:
        // Held down, it activates once.
        if (!autoRepeat)
            go(_sel);
        break;
    case Qt::Key_Escape:
    case Qt::Key_Backspace:
    case Qt::Key_Back:
    case Qt::Key_Left:
    case Qt::Key_M:
        if (!autoRepeat)
            close();
        break;
    default:
        break;
    }
    return true;
}

double WinMenuState::scrollTarget(int row, double offset, double viewport, double content)
{
    const double top = double(row) * rowHeight;
    if (top >= offset + 40 && top <= offset + viewport - 88)
        return -1;
    // Content shorter than the viewport gives 0, keeping the clamp's bounds in order.
    const double most = std::max(0.0, content - viewport);
    // With offset 0, viewport 600 and content 1000, row 11 (top 484) stays, while row 12 (top 528,
    // beyond 512) scrolls to 228.
    return std::clamp(top - viewport / 2, 0.0, most);
}
