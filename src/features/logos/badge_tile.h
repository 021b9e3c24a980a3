#pragma once

#include <QColor>
#include <QQmlEngine>
#include <QQuickPaintedItem>

// The tile under a channel badge's symbol: a rounded rectangle filled with a
// linear gradient from its top-left to its bottom-right corner, with a
// border drawn inside its edge. (Qt Quick's own rectangle has no diagonal
// gradient.)
class BadgeTile : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor from READ from WRITE setFrom NOTIFY changed)
    Q_PROPERTY(QColor to READ to WRITE setTo NOTIFY changed)
    Q_PROPERTY(QColor borderColor READ borderColor WRITE setBorderColor NOTIFY changed)
    Q_PROPERTY(qreal borderWidth READ borderWidth WRITE setBorderWidth NOTIFY changed)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY changed)
public:
    explicit BadgeTile(QQuickItem *parent = nullptr);

    QColor from() const { return _from; }
    void setFrom(const QColor &c);
    QColor to() const { return _to; }
    void setTo(const QColor &c);
    QColor borderColor() const { return _border; }
    void setBorderColor(const QColor &c);
    qreal borderWidth() const { return _borderWidth; }
    void setBorderWidth(qreal w);
    qreal radius() const { return _radius; }
    void setRadius(qreal r);

    void paint(QPainter *painter) override;

signals:
    void changed();

private:
    void changedNow();
    QColor _from, _to, _border;
    qreal _borderWidth = 1;
    qreal _radius = 0;
};
