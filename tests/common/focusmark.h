// Reading the focus mark of a control off a picture of its window.
#pragma once

#include <QImage>
#include <QRectF>
#include <QString>

class QQuickItem;

namespace qztest {

// A control's "focusMark" item, or null when it draws the mark on its own frame.
QQuickItem *focusMarkOf(QQuickItem *control);

// Where a control's focus mark is drawn, in scene coordinates: its
// "focusMark" item, or the control itself when it draws the mark on its own
// frame (a text field's outline).
QRectF focusMarkRect(QQuickItem *control);

// Waits until the control's mark has faded fully in (or out), and a frame more.
bool waitForMark(QQuickItem *control, bool shown);

// Whether the mark's border shows in the accent colour of the current scheme
// on both sides of the rectangle in a picture of the window. Says why not.
bool accentBorderAt(const QImage &shot, const QRectF &sceneRect, QString *why = nullptr);

} // namespace qztest
