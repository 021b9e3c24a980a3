#pragma once

#include <QImage>
#include <QRect>
#include <QString>

// Looks at and closes top-level windows of the X display, as a person would.
namespace qztest::xwin {

// The id of the first window titled exactly `title`, or 0.
unsigned long find(const QString &title);
// Position and size of a window (relative to the root window).
QRect geometry(unsigned long window);
// What the window shows now, as the X server holds it; null when it is gone.
QImage grab(unsigned long window);
// Asks the window to close, as a window manager's close button does.
bool requestClose(unsigned long window);

} // namespace qztest::xwin
