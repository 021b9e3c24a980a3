#pragma once

#include "core/clock.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>

class QPropertyAnimation;
class QQuickWindow;

// OK / mouse press of a focusable control: a short press activates on
// release; when a long action exists, holding for holdMs long-presses instead
// (the release then does nothing). Runs on the Clock, so tests hold virtually.
class QzPress : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool longEnabled READ longEnabled WRITE setLongEnabled NOTIFY longEnabledChanged)
    Q_PROPERTY(int holdMs READ holdMs WRITE setHoldMs NOTIFY holdMsChanged)
    Q_PROPERTY(bool down READ down NOTIFY downChanged)
public:
    static constexpr int defaultHoldMs = 600;
    explicit QzPress(QObject *parent = nullptr);

    bool longEnabled() const { return _longEnabled; }
    void setLongEnabled(bool on);
    int holdMs() const { return _holdMs; }
    void setHoldMs(int ms);
    bool down() const { return _down; }

    Q_INVOKABLE void press();
    Q_INVOKABLE void release();
    Q_INVOKABLE void cancel();

signals:
    void activated();
    void longPressed();
    void longEnabledChanged();
    void holdMsChanged();
    void downChanged();

private:
    void setDown(bool d);
    QzTimer _hold;
    bool _longEnabled = false;
    int _holdMs = defaultHoldMs;
    bool _down = false;
    bool _fired = false;
};

// Focus helpers of the common controls.
class QzFocus : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    static constexpr int scrollMs = 120;
    static QzFocus &get();
    static QzFocus *create(QQmlEngine *, QJSEngine *);

    // The nearest scroll area (Flickable, ListView, GridView…) around an item.
    Q_INVOKABLE QQuickItem *scrollAreaOf(QQuickItem *item) const;
    // The content position (contentX, contentY) that puts the item's centre in
    // the middle of the area, clamped to what the area can scroll to.
    Q_INVOKABLE QPointF centredPosition(QQuickItem *area, QQuickItem *item) const;
    // Scrolls the nearest scroll area so the item stands in its middle,
    // animated over ms (0: at once), once the window has laid its items out
    // for the next frame. False when there is no scroll area.
    Q_INVOKABLE bool centre(QQuickItem *item, int ms = scrollMs);
    // The content position that shows the whole item (with a margin) after
    // the least scrolling: the current one when it is in view already.
    Q_INVOKABLE QPointF revealedPosition(QQuickItem *area, QQuickItem *item) const;
    // Scrolls the nearest scroll area the least that shows the item whole,
    // once the window has laid its items out for the next frame. Items that
    // centre themselves (a FocusTile) and the items of list and grid views,
    // which keep their current item in view, are left to those.
    Q_INVOKABLE bool reveal(QQuickItem *item, int ms = scrollMs);
    // Every control that takes the active focus in the window is revealed,
    // and again whenever it moves within its scroll area.
    void follow(QQuickWindow *window);
    // After the item moved: revealed, or centred when it centres itself.
    bool keepInView(QQuickItem *item);

    static constexpr qreal revealMargin = 16;

private:
    QzFocus() = default;
    bool schedule(QQuickItem *item, int ms, bool centred);
    void scrollTo(QQuickItem *area, const QPointF &to, int ms);
    QPointer<QPropertyAnimation> _animX, _animY;
    QPointer<QQuickItem> _pending;
    QPointer<QQuickWindow> _pendingWindow;
    int _pendingMs = scrollMs;
    bool _pendingCentred = true;
};

// The transient messages of one screen: a message shows for 4 seconds; a new
// one replaces it and starts the 4 seconds again. A screen with a message bar
// declares them as its property `messages` (property QzMessages messages:
// QzMessages {}), so that services working for the screen can find them.
class QzMessages : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text NOTIFY changed)
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
public:
    static constexpr int durationMs = 4000;
    explicit QzMessages(QObject *parent = nullptr);

    // The messages of the nearest item at or above `item` that declares them,
    // or null when the item is gone, off the window, or no screen above it
    // has a message bar.
    static QzMessages *of(QQuickItem *item);

    QString text() const { return _text; }
    bool shown() const { return _shown; }

    Q_INVOKABLE void show(const QString &text);
    Q_INVOKABLE void hide();

signals:
    void changed();

private:
    QzTimer _timer;
    QString _text;
    bool _shown = false;
};

// Lays its visible children out side by side, centred, wrapping into further
// rows when they do not fit its width. Children keep their implicit sizes.
class QzCentredFlow : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal spacing READ spacing WRITE setSpacing NOTIFY spacingChanged)
    Q_PROPERTY(qreal rowSpacing READ rowSpacing WRITE setRowSpacing NOTIFY spacingChanged)
public:
    explicit QzCentredFlow(QQuickItem *parent = nullptr);

    qreal spacing() const { return _spacing; }
    void setSpacing(qreal s);
    qreal rowSpacing() const { return _rowSpacing; }
    void setRowSpacing(qreal s);

    // The rows (indexes into widths) of items of these widths in a line of
    // maxWidth (≤ 0: no limit). An item wider than the line gets a row alone.
    static QList<QList<int>> wrap(const QList<qreal> &widths, qreal maxWidth, qreal spacing);
    // Lays the children out at once instead of before the next frame.
    Q_INVOKABLE void layoutNow();

signals:
    void spacingChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData &data) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void updatePolish() override;

private:
    qreal _spacing = 0;
    qreal _rowSpacing = 10;
};
