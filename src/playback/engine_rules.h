#pragma once

#include <QList>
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

// A subtitle track as libmpv lists it, with what its own choice went by.
struct SubCandidate {
    QString id;
    bool selected = false;
    bool forced = false;
    bool isDefault = false;
};
// The subtitle track to show when libmpv's own choice found none, as its
// "subs-fallback=yes" chooses (an option libmpv 0.35 does not know): the
// first full (not forced) track flagged as default, else the first full
// track. Empty when a track is selected already or none is full.
QString fallbackSub(const QList<SubCandidate> &subs);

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
