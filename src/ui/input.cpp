#include "ui/input.h"

#include "ui/controls.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>

#include <limits>
#include <optional>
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

// Lays out what is waiting for the next frame (a list whose rows were just
// built again sits at its old place until then): children before their parent,
// as a column's size follows its rows.
void settle(QQuickItem *it)
{
    if (!it->isVisible())
        return;
    for (QQuickItem *c : it->childItems())
        settle(c);
    it->ensurePolished();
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
    // Wherever the focus goes, the control stays in view.
    QzFocus::get().follow(window);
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
    settle(layer);
    QList<QQuickItem *> all;
    collect(layer, all);
    if (all.isEmpty())
        return false;
    if (!cur || !all.contains(cur)) {
        all.first()->forceActiveFocus(Qt::OtherFocusReason);
        return true;
    }
    const QRectF from = cur->mapRectToScene(QRectF(0, 0, cur->width(), cur->height()));
    QList<QQuickItem *> others;
    QList<QRectF> rects;
    for (QQuickItem *c : all) {
        if (c == cur || cur->isAncestorOf(c) || c->isAncestorOf(cur))
            continue;
        others << c;
        rects << c->mapRectToScene(QRectF(0, 0, c->width(), c->height()));
    }
    const int index = nearest(from, rects, d);
    QQuickItem *best = index >= 0 ? others.at(index) : nullptr;
    if (!best)
        return false;
    best->forceActiveFocus(Qt::OtherFocusReason);
    return true;
}

namespace {

// A rectangle turned so that the direction of travel points right (+x).
QRectF turned(const QRectF &r, Input::Direction d)
{
    switch (d) {
    case Input::Right: return r;
    case Input::Left: return QRectF(-r.right(), r.top(), r.width(), r.height());
    case Input::Down: return QRectF(r.top(), r.left(), r.height(), r.width());
    case Input::Up: return QRectF(-r.bottom(), r.left(), r.height(), r.width());
    }
    return r;
}

struct Placement {
    double near = 0;  // gap between the facing edges; 0 when they overlap
    double far = 0;   // distance to the candidate's far edge
    double across = 0; // distance of the centres across the direction
    bool inBeam = false; // overlaps the current item across the direction
};

} // namespace

int Input::nearest(const QRectF &current, const QList<QRectF> &candidates, Direction d)
{
    constexpr double eps = 0.5;
    const QRectF from = turned(current, d);
    // Edges that face each other decide the distance; an item that overlaps
    // the current one along the way (a row under its own button) counts as
    // adjacent. Items in the beam (overlapping across the way) come first, as
    // a row's neighbour beats an item of another row that merely overlaps.
    auto place = [&](const QRectF &r) -> std::optional<Placement> {
        if (r.center().x() <= from.center().x() + eps)
            return std::nullopt;
        if (r.left() <= from.left() + eps && r.right() <= from.right() + eps)
            return std::nullopt;
        Placement p;
        p.near = std::max(0.0, r.left() - from.right());
        p.far = std::max(0.0, r.right() - from.right());
        p.across = std::abs(r.center().y() - from.center().y());
        p.inBeam = r.top() < from.bottom() - eps && r.bottom() > from.top() + eps;
        return p;
    };
    const bool sideways = d == Left || d == Right;
    // True when a is a better target than b.
    auto beats = [&](const Placement &a, const Placement &b) {
        if (a.inBeam != b.inBeam) {
            const Placement &in = a.inBeam ? a : b;
            const Placement &out = a.inBeam ? b : a;
            // Up and down, an item outside the beam that lies wholly nearer
            // than the beam's item is still taken (a list beside a short column).
            const bool beamWins = sideways || in.near < out.far;
            if (beamWins)
                return a.inBeam;
        }
        const double sa = 13 * a.near * a.near + a.across * a.across;
        const double sb = 13 * b.near * b.near + b.across * b.across;
        return sa < sb;
    };
    int best = -1;
    Placement bestAt;
    for (int i = 0; i < candidates.size(); ++i) {
        const auto p = place(turned(candidates.at(i), d));
        if (!p)
            continue;
        if (best < 0 || beats(*p, bestAt)) {
            best = i;
            bestAt = *p;
        }
    }
    return best;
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
