#pragma once

#include <QRectF>
#include <QSize>
#include <QString>
#include <QStringList>

#include "playback/engine_types.h"

// The playback engine's decisions as plain functions: which stream gets the
// MPEG-TS demuxer, which libmpv messages are errors or fatal, which are
// logged, which subtitles libmpv draws, and where the picture goes.
namespace engine_rules {

// A live address whose path ends in ".ts" (exact case, no query) gets the
// MPEG-TS demuxer when the hint is on.
bool forcesMpegTs(const QString &address, bool live, bool tsHint);

// Bitmap subtitles are drawn by libmpv, text subtitles by the app.
bool isBitmapSubCodec(const QString &codec);

// A libmpv log message that counts as an error of the player.
bool isErrorMessage(const QString &prefix, const QString &level, const QString &text);
// An error text that means the stream failed for good.
bool isFatalText(const QString &text);
// Decoder chatter that stays out of the diagnostic log.
bool isDroppedLogText(const QString &text);
// The diagnostic line of a libmpv log message.
QString logLine(const QString &prefix, const QString &level, const QString &text);

// The subtitle text shown: both lines trimmed, empty ones dropped.
QString subtitleText(const QString &primary, const QString &secondary);
// The subtitle scale for a view of w × h logical pixels.
double subtitleScale(double w, double h);

// Where a picture of the given size goes in a view of the given size. For
// zoom the rectangle overflows the view (the view clips).
QRectF fitRect(FitMode::Value fit, const QSizeF &view, const QSizeF &picture);

// The size of the output surface: the display size, swapped for 90/270°.
QSize surfaceSize(int dw, int dh, int rotate);

// The seek argument: seconds with four decimals.
QString seekSeconds(qint64 ms);

} // namespace engine_rules
