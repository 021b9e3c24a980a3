/*
 * Finds a control's focus mark in the item tree, waits for its fade and checks its border in a
 * picture. A test calls waitForMark() before it takes the picture, then passes that picture and
 * focusMarkRect() to accentBorderAt().
 */
#include "focusmark.h"

#include "ui/theme.h"

#include <QQuickItem>
#include <QTest>

#include <cmath>

namespace qztest {

namespace {

// Depth-first search that starts with the item itself; the first match wins.
QQuickItem *markIn(QQuickItem *it)
{
    if (it->objectName() == QLatin1String("focusMark"))
        return it;
    for (QQuickItem *c : it->childItems()) {
        if (QQuickItem *m = markIn(c))
            return m;
    }
    return nullptr;
}

bool nearColour(QColor a, QColor b)
{
    return std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3
           && std::abs(a.blue() - b.blue()) <= 3;
}

} // namespace

QQuickItem *focusMarkOf(QQuickItem *control)
{
    return markIn(control);
}

bool waitForMark(QQuickItem *control, bool shown)
{
    QQuickItem *mark = markIn(control);
    // Only the exact end value counts, so a mark in mid-fade keeps waiting. A control without a
    // mark item counts as settled at once.
    const bool settled = !mark || QTest::qWaitFor([&] { return mark->property("level").toReal() == (shown ? 1.0 : 0.0); });
    QTest::qWait(50); // drawn in the next frame
    return settled;
}

QRectF focusMarkRect(QQuickItem *control)
{
    QQuickItem *mark = markIn(control);
    QQuickItem *of = mark ? mark : control;
    return of->mapRectToScene(QRectF(0, 0, of->width(), of->height()));
}

bool accentBorderAt(const QImage &shot, const QRectF &r, QString *why)
{
    // The rectangle is in logical units and the picture in device pixels. With a ratio of 1.5, a
    // rectangle from x 10 to 110 is probed at x 15 and 162, halfway down.
    const qreal dpr = shot.devicePixelRatio();
    const int y = int(r.center().y() * dpr);
    const QColor accent = qzAccent();
    // A pixel wholly inside each side of the 2-pixel border.
    for (int x : {int(std::ceil(r.left() * dpr)), int(std::ceil((r.right() - 2) * dpr))}) {
        const QColor c = shot.pixelColor(x, y);
        if (!nearColour(c, accent)) {
            if (why)
                *why = QStringLiteral("%1 at (%2, %3), accent %4").arg(c.name()).arg(x).arg(y).arg(accent.name());
            return false;
        }
    }
    return true;
}

} // namespace qztest
