#include "ui/input.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>

#include <limits>
#include <utility>

namespace {

QQuickItem *focusOf(QQuickItem *root)
{
    if (!root || !root->window())
        return nullptr;
    return root->window()->activeFocusItem();
}

bool focusable(QQuickItem *it)
{
    return it->isVisible() && it->isEnabled() && it->activeFocusOnTab() && it->width() > 0 && it->height() > 0
           && it->opacity() > 0;
}

// The layer focus may move in: the topmost open modal layer (an item marked
// with the dynamic property qzModal) that holds the focus, else the screen of
// a screen stack that holds it (a covered screen, still drawn while the stack
// changes, is no target), else the root.
QQuickItem *focusLayer(QQuickItem *root, QQuickItem *current)
{
    for (QQuickItem *p = current; p; p = p->parentItem()) {
        if (p->property("qzModal").toBool())
            return p;
    }
    for (QQuickItem *p = current; p && p != root; p = p->parentItem()) {
        if (p->parentItem() && p->parentItem()->inherits("QQuickStackView"))
            return p;
    }
    return root;
}

void collect(QQuickItem *it, QList<QQuickItem *> &out)
{
    if (!it->isVisible())
        return;
    for (QQuickItem *c : it->childItems()) {
        if (focusable(c))
            out << c;
        collect(c, out);
    }
}

QQuickItem *scrollAreaOf(QQuickItem *it)
{
    for (QQuickItem *p = it; p; p = p->parentItem()) {
        if (p->inherits("QQuickFlickable"))
            return p;
    }
    return nullptr;
}

} // namespace

Input &Input::get()
{
    static Input *i = new Input;
    return *i;
}

Input *Input::create(QQmlEngine *, QJSEngine *)
{
    QJSEngine::setObjectOwnership(&get(), QJSEngine::CppOwnership);
    return &get();
}

void Input::attach(QQuickWindow *window)
{
    window->installEventFilter(this);
}

int Input::normalizedKey(int key)
{
    switch (key) {
    case Qt::Key_Select:
    case Qt::Key_Enter:
        return Qt::Key_Return;
    case Qt::Key_Back:
        return Qt::Key_Escape;
    default:
        return key;
    }
}

bool Input::eventFilter(QObject *o, QEvent *e)
{
    if (e->type() != QEvent::KeyPress && e->type() != QEvent::KeyRelease)
        return false;
    auto *ke = static_cast<QKeyEvent *>(e);
    const int mapped = normalizedKey(ke->key());
    if (mapped == ke->key())
        return false;
    // Re-send as the key it stands for, keeping repeat and modifiers.
    QKeyEvent again(ke->type(), mapped, ke->modifiers() & ~Qt::KeypadModifier, ke->text(), ke->isAutoRepeat(),
                    ushort(ke->count()));
    const int before = std::exchange(_resentFrom, ke->key());
    QCoreApplication::sendEvent(o, &again);
    _resentFrom = before;
    return true;
}

bool Input::fallback(QQuickItem *root, int key, int modifiers)
{
    const auto mods = Qt::KeyboardModifiers(modifiers) & ~Qt::KeypadModifier;
    key = normalizedKey(key);
    if (mods == Qt::ControlModifier) {
        switch (key) {
        case Qt::Key_Up: return scrollFocused(root, 0, -1, false);
        case Qt::Key_Down: return scrollFocused(root, 0, 1, false);
        case Qt::Key_Left: return scrollFocused(root, -1, 0, false);
        case Qt::Key_Right: return scrollFocused(root, 1, 0, false);
        default: return false;
        }
    }
    if (key == Qt::Key_Backtab || (key == Qt::Key_Tab && mods == Qt::ShiftModifier)) {
        if (QQuickItem *cur = focusOf(root)) {
            if (QQuickItem *n = cur->nextItemInFocusChain(false)) {
                n->forceActiveFocus(Qt::BacktabFocusReason);
                return true;
            }
        }
        return false;
    }
    if (mods != Qt::NoModifier)
        return false;
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Space:
        return activate(root);
    case Qt::Key_Tab:
        if (QQuickItem *cur = focusOf(root)) {
            if (QQuickItem *n = cur->nextItemInFocusChain(true)) {
                n->forceActiveFocus(Qt::TabFocusReason);
                return true;
            }
        }
        return false;
    case Qt::Key_Left: return moveFocus(root, Left);
    case Qt::Key_Right: return moveFocus(root, Right);
    case Qt::Key_Up: return moveFocus(root, Up);
    case Qt::Key_Down: return moveFocus(root, Down);
    case Qt::Key_PageUp: return scrollFocused(root, 0, -1, true);
    case Qt::Key_PageDown: return scrollFocused(root, 0, 1, true);
    default: return false;
    }
}

bool Input::moveFocus(QQuickItem *root, Direction d)
{
    QQuickItem *cur = focusOf(root);
    QQuickItem *layer = focusLayer(root, cur);
    QList<QQuickItem *> all;
    collect(layer, all);
    if (all.isEmpty())
        return false;
    if (!cur || !all.contains(cur)) {
        all.first()->forceActiveFocus(Qt::OtherFocusReason);
        return true;
    }
    const QRectF from = cur->mapRectToScene(QRectF(0, 0, cur->width(), cur->height()));
    QQuickItem *best = nullptr;
    double bestScore = std::numeric_limits<double>::max();
    for (QQuickItem *c : all) {
        if (c == cur || cur->isAncestorOf(c) || c->isAncestorOf(cur))
            continue;
        const QRectF r = c->mapRectToScene(QRectF(0, 0, c->width(), c->height()));
        double along = 0, across = 0;
        switch (d) {
        case Right:
            if (r.center().x() <= from.center().x() || r.left() < from.left() + 1) continue;
            along = std::max(0.0, r.left() - from.right());
            across = std::abs(r.center().y() - from.center().y());
            break;
        case Left:
            if (r.center().x() >= from.center().x() || r.right() > from.right() - 1) continue;
            along = std::max(0.0, from.left() - r.right());
            across = std::abs(r.center().y() - from.center().y());
            break;
        case Down:
            if (r.center().y() <= from.center().y() || r.top() < from.top() + 1) continue;
            along = std::max(0.0, r.top() - from.bottom());
            across = std::abs(r.center().x() - from.center().x());
            break;
        case Up:
            if (r.center().y() >= from.center().y() || r.bottom() > from.bottom() - 1) continue;
            along = std::max(0.0, from.top() - r.bottom());
            across = std::abs(r.center().x() - from.center().x());
            break;
        }
        const double score = along + 2.0 * across;
        if (score < bestScore) {
            bestScore = score;
            best = c;
        }
    }
    if (!best)
        return false;
    best->forceActiveFocus(Qt::OtherFocusReason);
    return true;
}

bool Input::activate(QQuickItem *root)
{
    QQuickItem *cur = focusOf(root);
    if (!cur || !cur->isEnabled())
        return false;
    const QMetaObject *mo = cur->metaObject();
    for (const char *name : {"activate()", "click()", "toggle()"}) {
        const int idx = mo->indexOfMethod(name);
        if (idx >= 0) {
            mo->method(idx).invoke(cur, Qt::DirectConnection);
            return true;
        }
    }
    return false;
}

bool Input::scrollFocused(QQuickItem *root, int dx, int dy, bool page)
{
    QQuickItem *area = scrollAreaOf(focusOf(root));
    if (!area)
        return false;
    const double line = 40;
    const double stepX = page ? area->width() : line;
    const double stepY = page ? area->height() : line;
    const double maxX = std::max(0.0, area->property("contentWidth").toDouble() - area->width());
    const double maxY = std::max(0.0, area->property("contentHeight").toDouble() - area->height());
    const double x = std::clamp(area->property("contentX").toDouble() + dx * stepX, 0.0, maxX);
    const double y = std::clamp(area->property("contentY").toDouble() + dy * stepY, 0.0, maxY);
    area->setProperty("contentX", x);
    area->setProperty("contentY", y);
    return true;
}
