/*
 * Holds the logic behind the controls: telling a press from a long press, keeping the focused item
 * in view, showing a timed message and laying children out in centred rows. For the focus, a
 * follower on each followed window notices that the focused item changed or moved and asks QzFocus
 * to show it; QzFocus waits for the window's next frame, works out the position from the settled
 * layout and scrolls there. The flow also defers its work, collecting changes through polish() and
 * laying out once in updatePolish.
 */
#include "ui/controls.h"

#include <QPropertyAnimation>
#include <QQuickWindow>

#include <algorithm>

// ---- QzPress ---------------------------------------------------------------

QzPress::QzPress(QObject *parent) : QObject(parent)
{
    _hold.setSingleShot(true);
    connect(&_hold, &QzTimer::timeout, this, [this] {
        // Guards against a time-out that arrives after the press has ended or has already counted
        // as long.
        if (!_down || _fired)
            return;
        // Stays set until the next press, so the release that ends a long press does not activate
        // as well.
        _fired = true;
        emit longPressed();
    });
}

void QzPress::setLongEnabled(bool on)
{
    if (on == _longEnabled)
        return;
    _longEnabled = on;
    emit longEnabledChanged();
}

void QzPress::setHoldMs(int ms)
{
    if (ms == _holdMs)
        return;
    // At least 1 ms. A hold already running keeps the time it was started with.
    _holdMs = std::max(1, ms);
    emit holdMsChanged();
}

void QzPress::setDown(bool d)
{
    if (d == _down)
        return;
    _down = d;
    emit downChanged();
}

void QzPress::press()
{
    // Repeated presses while down, such as key auto-repeat, are ignored; otherwise each would
    // restart the hold and a long press would never come.
    if (_down)
        return;
    _fired = false;
    setDown(true);
    if (_longEnabled)
        _hold.start(_holdMs);
}

void QzPress::release()
{
    // A release without a press does nothing, which also covers the release that follows cancel().
    if (!_down)
        return;
    _hold.stop();
    // Goes up before activated() is emitted, so handlers already see the control released.
    setDown(false);
    if (!_fired)
        emit activated();
}

// Ends the press without activating.
void QzPress::cancel()
{
    _hold.stop();
    setDown(false);
}

// ---- QzFocus ---------------------------------------------------------------

QzFocus &QzFocus::get()
{
    // Made on first use and never deleted, so it stays valid for whoever still calls it during
    // shutdown.
    static QzFocus *f = new QzFocus;
    return *f;
}

QzFocus *QzFocus::create(QQmlEngine *, QJSEngine *)
{
    // Without this the QML engine would own the singleton and delete it with itself, while the C++
    // side goes on using it.
    QJSEngine::setObjectOwnership(&get(), QJSEngine::CppOwnership);
    return &get();
}

// The nearest Flickable above the item, or null. The search starts at the parent, so a Flickable
// is not its own scroll area; list and grid views count too, as they inherit from it.
QQuickItem *QzFocus::scrollAreaOf(QQuickItem *item) const
{
    for (QQuickItem *p = item ? item->parentItem() : nullptr; p; p = p->parentItem()) {
        if (p->inherits("QQuickFlickable"))
            return p;
    }
    return nullptr;
}

QPointF QzFocus::centredPosition(QQuickItem *area, QQuickItem *item) const
{
    if (!area || !item)
        return {};
    auto *content = area->property("contentItem").value<QQuickItem *>();
    if (!content)
        return {};
    // Measured in the content item, so the rectangle does not depend on how far the area is
    // scrolled.
    const QRectF r = item->mapRectToItem(content, QRectF(0, 0, item->width(), item->height()));
    auto axis = [&](const char *pos, qreal centre, qreal view, const char *size, const char *origin,
                    const char *before, const char *after) {
        const qreal current = area->property(pos).toReal();
        const qreal extent = area->property(size).toReal();
        // The margins widen the range: with origin 0 and a leading margin of 20 the lowest
        // position is -20.
        const qreal lo = area->property(origin).toReal() - area->property(before).toReal();
        const qreal hi = area->property(origin).toReal() + extent + area->property(after).toReal() - view;
        if (hi <= lo)
            return current; // nothing to scroll along this axis
        // With a view of 400, content of 1000 and no margins the range is 0 to 600: an item
        // centred at 700 gives 500, one centred at 950 gives 750 and is held at 600.
        return std::clamp(centre - view / 2, lo, hi);
    };
    return {axis("contentX", r.center().x(), area->width(), "contentWidth", "originX", "leftMargin", "rightMargin"),
            axis("contentY", r.center().y(), area->height(), "contentHeight", "originY", "topMargin",
                 "bottomMargin")};
}

// The smallest scroll that shows the item with some room around it; an item already in view with
// its margin leaves the position alone, within the scroll range.
QPointF QzFocus::revealedPosition(QQuickItem *area, QQuickItem *item) const
{
    if (!area || !item)
        return {};
    auto *content = area->property("contentItem").value<QQuickItem *>();
    if (!content)
        return {};
    const QRectF r = item->mapRectToItem(content, QRectF(0, 0, item->width(), item->height()));
    auto axis = [&](const char *pos, qreal from, qreal to, qreal view, const char *size, const char *origin,
                    const char *before, const char *after) {
        const qreal current = area->property(pos).toReal();
        const qreal extent = area->property(size).toReal();
        const qreal lo = area->property(origin).toReal() - area->property(before).toReal();
        const qreal hi = area->property(origin).toReal() + extent + area->property(after).toReal() - view;
        if (hi <= lo)
            return current;
        // The margin is at most half of the room left over: an item of 380 in a view of 400 gets
        // no more than 10, and one larger than the view gets 0. A fixed margin could push one end
        // out while showing the other.
        const qreal margin = std::min(revealMargin, std::max<qreal>(0, (view - (to - from)) / 2));
        qreal target = current;
        // With a view of 400 at position 0, a margin of 20 and an item from 500 to 600, the target
        // is 600 + 20 - 400 = 220.
        if (to + margin > current + view)
            target = to + margin - view;
        if (from - margin < target)
            target = from - margin; // the item's start wins when it is larger than the view
        return std::clamp(target, lo, hi);
    };
    return {axis("contentX", r.left(), r.right(), area->width(), "contentWidth", "originX", "leftMargin",
                 "rightMargin"),
            axis("contentY", r.top(), r.bottom(), area->height(), "contentHeight", "originY", "topMargin",
                 "bottomMargin")};
}

bool QzFocus::centre(QQuickItem *item, int ms)
{
    return schedule(item, ms, true);
}

bool QzFocus::reveal(QQuickItem *item, int ms)
{
    // Items marked centreOnFocus are left out here, as revealing them would replace a centring
    // already asked for.
    if (!item || item->property("centreOnFocus").toBool())
        return false;
    QQuickItem *area = scrollAreaOf(item);
    // List and grid views scroll to their current item themselves; a second scroll would compete
    // with theirs.
    if (!area || area->inherits("QQuickItemView"))
        return false;
    return schedule(item, ms, false);
}

namespace {

// Keeps the control with the active focus of one window in view: when the
// focus moves, and when the control moves within its scroll area (content
// that grows above it). Scrolling moves no control within its area, so the
// user's own scrolling (Page down, the mouse) is left alone.
class FocusFollower : public QObject
{
public:
    explicit FocusFollower(QQuickWindow *window) : QObject(window), _window(window)
    {
        // follow() recognises an existing follower by this name, so both places must use the same
        // one.
        setObjectName(QStringLiteral("qzFocusFollower"));
        connect(window, &QQuickWindow::activeFocusItemChanged, this, &FocusFollower::focusMoved);
        connect(window, &QQuickWindow::afterAnimating, this, &FocusFollower::frame);
    }

private:
    // The item's rectangle within its scroll content, or an empty one when there is no item or no
    // scroll area.
    QRectF place() const
    {
        QQuickItem *area = _item ? QzFocus::get().scrollAreaOf(_item) : nullptr;
        auto *content = area ? area->property("contentItem").value<QQuickItem *>() : nullptr;
        if (!content)
            return {};
        return _item->mapRectToItem(content, QRectF(0, 0, _item->width(), _item->height()));
    }
    void focusMoved()
    {
        _item = _window ? _window->activeFocusItem() : nullptr;
        // Recorded right away, so that the next frame does not take the change of item for a
        // movement.
        _at = place();
        QzFocus::get().reveal(_item);
    }
    void frame()
    {
        if (!_item)
            return;
        const QRectF now = place();
        if (now == _at)
            return;
        _at = now;
        // keepInView rather than reveal, because it also serves items marked centreOnFocus, which
        // reveal turns down.
        QzFocus::get().keepInView(_item);
    }

    QPointer<QQuickWindow> _window;
    QPointer<QQuickItem> _item;
    QRectF _at;
};

} // namespace

// Can be called repeatedly for a window: it gets one follower, which is its child and goes with
// it.
void QzFocus::follow(QQuickWindow *window)
{
    if (window && !window->findChild<QObject *>(QStringLiteral("qzFocusFollower"), Qt::FindDirectChildrenOnly))
        new FocusFollower(window);
}

bool QzFocus::keepInView(QQuickItem *item)
{
    if (!item)
        return false;
    QQuickItem *area = scrollAreaOf(item);
    if (!area || area->inherits("QQuickItemView"))
        return false;
    return schedule(item, scrollMs, item->property("centreOnFocus").toBool());
}

// Keeps a single request, and the latest one wins: a call made before the frame replaces the item,
// the time and the mode without connecting again. True means that an area was found, not that
// anything will move.
bool QzFocus::schedule(QQuickItem *item, int ms, bool centred)
{
    QQuickItem *area = scrollAreaOf(item);
    if (!area)
        return false;
    // Positions settle when the window lays its items out before the next
    // frame (a tile that takes the focus while being built has none yet), so
    // the target is taken then.
    QQuickWindow *window = item->window();
    // Without a window there is no frame to wait for, so the position is taken at once.
    if (!window) {
        scrollTo(area, centred ? centredPosition(area, item) : revealedPosition(area, item), ms);
        return true;
    }
    const bool waiting = _pending && _pendingWindow == window;
    _pending = item;
    _pendingWindow = window;
    _pendingMs = ms;
    _pendingCentred = centred;
    if (!waiting) {
        connect(
            window, &QQuickWindow::afterAnimating, this,
            [this] {
                // Emptied before use, so if a second connection fires later, on another window for
                // instance, it finds nothing to do.
                QPointer<QQuickItem> it = std::exchange(_pending, nullptr);
                if (!it)
                    return;
                // The area is looked up again, since the item may have got another parent since
                // the request.
                if (QQuickItem *a = scrollAreaOf(it))
                    scrollTo(a, _pendingCentred ? centredPosition(a, it) : revealedPosition(a, it), _pendingMs);
            },
            Qt::SingleShotConnection);
    }
    // An idle window draws no frames; without this request the scroll could wait indefinitely.
    window->update();
    return true;
}

void QzFocus::scrollTo(QQuickItem *area, const QPointF &to, int ms)
{
    auto run = [&](QPointer<QPropertyAnimation> &anim, const char *prop, qreal value) {
        // The running animation stops even when the target is already reached, or it would carry
        // the content past it. There is one per axis for all areas, so a scroll in one area ends
        // that of another.
        if (anim)
            anim->stop();
        // qFuzzyCompare is of no use when one value is 0, hence the 1 added to both sides.
        if (qFuzzyCompare(area->property(prop).toReal() + 1, value + 1))
            return;
        if (ms <= 0) {
            area->setProperty(prop, value);
            return;
        }
        // The area is the parent, so the animation cannot outlive it; it deletes itself once
        // stopped, and the QPointer then becomes null.
        anim = new QPropertyAnimation(area, prop, area);
        anim->setDuration(ms);
        anim->setEasingCurve(QEasingCurve::OutCubic);
        anim->setEndValue(value);
        anim->start(QAbstractAnimation::DeleteWhenStopped);
    };
    run(_animX, "contentX", to.x());
    run(_animY, "contentY", to.y());
}

// ---- QzMessages ------------------------------------------------------------

QzMessages::QzMessages(QObject *parent) : QObject(parent)
{
    _timer.setSingleShot(true);
    connect(&_timer, &QzTimer::timeout, this, &QzMessages::hide);
}

// Finds the message object nearest to the item by asking it and then each ancestor for a
// "messages" property. Gives null when the item is in no window or none of them has one.
QzMessages *QzMessages::of(QQuickItem *item)
{
    if (!item || !item->window())
        return nullptr;
    for (QQuickItem *p = item; p; p = p->parentItem()) {
        if (auto *m = qobject_cast<QzMessages *>(p->property("messages").value<QObject *>()))
            return m;
    }
    return nullptr;
}

// A new text replaces the one on show and gets the full time again; an empty text hides the
// message.
void QzMessages::show(const QString &text)
{
    _text = text;
    _shown = !text.isEmpty();
    if (_shown)
        _timer.start(durationMs);
    else
        _timer.stop();
    emit changed();
}

void QzMessages::hide()
{
    _timer.stop();
    if (!_shown)
        return;
    // The text itself is kept; only the shown state changes.
    _shown = false;
    emit changed();
}

// ---- QzCentredFlow ---------------------------------------------------------

QzCentredFlow::QzCentredFlow(QQuickItem *parent) : QQuickItem(parent)
{
    setFlag(ItemHasContents, false);
}

void QzCentredFlow::setSpacing(qreal s)
{
    if (s == _spacing)
        return;
    _spacing = s;
    emit spacingChanged();
    // polish() puts the layout off until just before the next frame, so several changes cost one
    // pass.
    polish();
}

void QzCentredFlow::setRowSpacing(qreal s)
{
    if (s == _rowSpacing)
        return;
    _rowSpacing = s;
    emit spacingChanged();
    polish();
}

// Splits indexes into rows from left to right. With widths 50, 60, 40, a maximum of 120 and
// spacing 10, the first two need exactly 120 and share a row, while the third would need 170 and
// starts the next. A maximum of 0 or less gives one row, and an item wider than the maximum gets a
// row to itself.
QList<QList<int>> QzCentredFlow::wrap(const QList<qreal> &widths, qreal maxWidth, qreal spacing)
{
    QList<QList<int>> rows;
    qreal used = 0;
    for (int i = 0; i < widths.size(); ++i) {
        const qreal need = rows.isEmpty() || rows.last().isEmpty() ? widths[i] : used + spacing + widths[i];
        if (rows.isEmpty() || (maxWidth > 0 && need > maxWidth && !rows.last().isEmpty())) {
            rows.append(QList<int>{i});
            used = widths[i];
        } else {
            rows.last().append(i);
            used = need;
        }
    }
    return rows;
}

void QzCentredFlow::itemChange(ItemChange change, const ItemChangeData &data)
{
    if (change == ItemChildAddedChange) {
        QQuickItem *c = data.item;
        connect(c, &QQuickItem::implicitWidthChanged, this, &QQuickItem::polish);
        connect(c, &QQuickItem::implicitHeightChanged, this, &QQuickItem::polish);
        connect(c, &QQuickItem::visibleChanged, this, &QQuickItem::polish);
        polish();
    } else if (change == ItemChildRemovedChange) {
        // The child may live on under another parent and must no longer trigger this layout.
        disconnect(data.item, nullptr, this, nullptr);
        polish();
    }
    QQuickItem::itemChange(change, data);
}

void QzCentredFlow::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // Only the width decides how rows break; the height follows from the layout.
    if (newGeometry.width() != oldGeometry.width())
        polish();
}

void QzCentredFlow::layoutNow()
{
    // Laying out can change the implicit width, and through the parent's
    // bindings the width: repeat until it settles.
    for (int i = 0; i < 3; ++i) {
        const qreal w = width();
        updatePolish();
        if (w == width())
            break;
    }
}

void QzCentredFlow::updatePolish()
{
    QList<QQuickItem *> items;
    QList<qreal> widths;
    qreal oneRow = 0;
    for (QQuickItem *c : childItems()) {
        // A Repeater is itself a child item; counting it would add a spacing for something that
        // shows nothing.
        if (!c->isVisible() || c->inherits("QQuickRepeater"))
            continue;
        items << c;
        widths << c->implicitWidth();
        oneRow += c->implicitWidth() + (items.size() > 1 ? _spacing : 0);
    }
    // Without a width of its own the flow passes 0 and gets a single row.
    const auto rows = wrap(widths, widthValid() ? width() : 0, _spacing);
    const qreal lineWidth = widthValid() ? width() : oneRow;
    qreal y = 0;
    for (const auto &row : rows) {
        qreal rowWidth = 0, rowHeight = 0;
        for (int i : row) {
            rowWidth += widths[i] + (i == row.first() ? 0 : _spacing);
            rowHeight = std::max(rowHeight, items[i]->implicitHeight());
        }
        // In a width of 200, items of 50 and 60 with spacing 10 take 120, so they start at 40 and
        // 100. A row wider than the flow starts at 0 instead of left of the edge.
        qreal x = std::max<qreal>(0, (lineWidth - rowWidth) / 2);
        for (int i : row) {
            QQuickItem *c = items[i];
            c->setSize(QSizeF(widths[i], c->implicitHeight()));
            // Lower items are centred on the height of the tallest in their row.
            c->setPosition(QPointF(x, y + (rowHeight - c->implicitHeight()) / 2));
            x += widths[i] + _spacing;
        }
        y += rowHeight + _rowSpacing;
    }
    // The implicit width is that of all items in one row, even when they wrapped, so a parent can
    // tell how much room would avoid wrapping. y has one row spacing too many after the last row,
    // which is taken off.
    setImplicitSize(oneRow, rows.isEmpty() ? 0 : y - _rowSpacing);
}
