#pragma once

#include <QQuickItem>
#include <QString>

namespace qztest {

// The first item at or below `root` with this objectName, depth first; null
// when there is none.
QQuickItem *findItem(QQuickItem *root, const QString &objectName);
// The objectName of `item`, or for an unnamed one its type and the nearest
// named item above it ("QQuickText in qzLogin"); "" for none.
QString describeFocus(QQuickItem *item);
// The item a Repeater made for index i.
QQuickItem *repeaterItem(QObject *repeater, int i);

} // namespace qztest
