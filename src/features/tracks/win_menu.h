#pragma once

#include <QAbstractListModel>
#include <QColor>
#include <QList>
#include <QQmlEngine>
#include <QString>

#include <functional>

// One row of the side menu.
struct WinMenuItem {
    QString label;
    QString icon;             // a glyph of the icon font; empty: a radio mark
    QColor colour;            // the section's colour
    bool header = false;      // a section header: neither selectable nor activatable
    bool selected = false;    // the current choice
    std::function<void()> action;
};

// The side menu both full-screen players open over the video (WinMenu.qml
// draws it): a fixed list of rows with section headers, one highlighted row
// (sel) moved by the arrows without wrapping, activated by OK or a click.
// Activating a row runs its action and then the close operation; the back
// keys, Left and M close it at once. Every key is consumed while it has the
// focus, so nothing reaches the player underneath.
//
// The caller builds it anew, with fresh items, each time it opens, shows it
// over the whole player area, and removes it in its close operation (called
// once; the menu ignores input afterwards).
class WinMenuState : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("built by the players")
    Q_PROPERTY(int sel READ sel NOTIFY selChanged)
    Q_PROPERTY(int count READ count CONSTANT)
    Q_PROPERTY(bool closed READ closed NOTIFY closedChanged)
public:
    static constexpr int rowHeight = 44;
    static constexpr int scrollMs = 120;
    // The same for the view (WinMenuState.RowHeight, WinMenuState.ScrollMs).
    enum Metric { RowHeight = rowHeight, ScrollMs = scrollMs };
    Q_ENUM(Metric)

    enum Role { LabelRole = Qt::UserRole + 1, IconRole, ColourRole, HeaderRole, SelectedRole };

    WinMenuState(QList<WinMenuItem> items, std::function<void()> close, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(_items.size()); }
    const QList<WinMenuItem> &items() const { return _items; }
    int sel() const { return _sel; }
    bool closed() const { return _closed; }

    // Steps from sel by d (+1, −1) to the next selectable row; false (and
    // nothing changes) when the step leaves the list.
    Q_INVOKABLE bool move(int d);
    // A header does nothing; any other row runs its action and closes.
    Q_INVOKABLE void go(int row);
    Q_INVOKABLE void close();
    // The pointer over a selectable row makes it sel; a click activates it.
    Q_INVOKABLE void hover(int row);
    Q_INVOKABLE void click(int row);
    // A key press (always consumed).
    Q_INVOKABLE bool key(int key, bool autoRepeat);

    // Where the list scrolls once row became sel by the keys: row top − half
    // the viewport, clamped to the scroll range, when the row's top lies
    // above offset + 40 or below offset + viewport − 88; −1 when it stays.
    static double scrollTarget(int row, double offset, double viewport, double content);
    Q_INVOKABLE double scrollFor(int row, double offset, double viewport, double content) const
    {
        return scrollTarget(row, offset, viewport, content);
    }

signals:
    void selChanged();
    void closedChanged();
    // sel moved by the keys: the view keeps it in sight (scrollFor).
    void moved();

private:
    bool selectable(int row) const;

    QList<WinMenuItem> _items;
    std::function<void()> _close;
    int _sel = 0;
    bool _closed = false;
};
