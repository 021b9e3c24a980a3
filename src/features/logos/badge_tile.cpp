/*
 * Paints a rounded tile with a diagonal gradient and an optional border. The setters skip
 * unchanged values; a real change goes through changedNow, which tells the bindings and schedules
 * a repaint, so paint reads only stored members.
 */
#include "features/logos/badge_tile.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

BadgeTile::BadgeTile(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void BadgeTile::changedNow()
{
    emit changed();
    update();
}

void BadgeTile::setFrom(const QColor &c)
{
    if (_from == c)
        return;
    _from = c;
    changedNow();
}

void BadgeTile::setTo(const QColor &c)
{
    if (_to == c)
        return;
    _to = c;
    changedNow();
}

void BadgeTile::setBorderColor(const QColor &c)
{
    if (_border == c)
        return;
    _border = c;
    changedNow();
}

void BadgeTile::setBorderWidth(qreal w)
{
    if (qFuzzyCompare(_borderWidth, w))
        return;
    _borderWidth = w;
    changedNow();
}

void BadgeTile::setRadius(qreal r)
{
    if (qFuzzyCompare(_radius, r))
        return;
    _radius = r;
    changedNow();
}

void BadgeTile::paint(QPainter *painter)
{
    const QRectF box(0, 0, width(), height());
    if (box.isEmpty())
        return;
    painter->setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(box.topLeft(), box.bottomRight());
    fill.setColorAt(0, _from);
    fill.setColorAt(1, _to);
    // Limited to half the shorter side: a radius of 40 in a 100 × 50 tile becomes 25.
    const qreal r = std::min({_radius, box.width() / 2, box.height() / 2});
    QPainterPath outer;
    outer.addRoundedRect(box, r, r);
    painter->fillPath(outer, fill);
    if (_borderWidth <= 0 || _border.alpha() == 0)
        return;
    // The border lies inside the edge, as wide as asked.
    const qreal half = _borderWidth / 2;
    // The pen is centred on this line, hence the inset by half: a border of 4 on a 100 × 50 tile
    // runs from (2, 2) to (98, 48), and a radius of 10 becomes 8.
    const QRectF line = box.adjusted(half, half, -half, -half);
    const qreal lr = std::max<qreal>(0, r - half);
    painter->setPen(QPen(_border, _borderWidth));
    painter->setBrush(Qt::NoBrush);
    painter->drawRoundedRect(line, lr, lr);
}
