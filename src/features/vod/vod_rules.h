#pragma once

#include <QString>

#include <optional>

// The movie player's arithmetic: time texts, the steps of a held seek key,
// where a seek lands, and the progress bar under the pointer.
namespace vod_rules {

// "7:05", "59:59", "1:02:03": whole seconds (negative counts as 0), minutes
// and hours without a leading zero.
QString tm(qint64 ms);

// The seek of a held key: nothing on repeats that do not seek (two of every
// three), else the step in milliseconds. repeats: 0 for the press, then the
// count of auto-repeats.
std::optional<qint64> seekStep(int repeats);

// Where a seek by d from pos lands: inside 0 … duration − 1 s when the
// duration is known (above 0), never before 0.
qint64 seekTarget(qint64 pos, qint64 duration, qint64 d);

// The position under the pointer at x on a bar `width` wide.
qint64 positionAt(double x, double width, qint64 duration);

// part / duration, clamped to 0 … 1; 0 while the duration is below 1 ms.
double fraction(qint64 part, qint64 duration);

} // namespace vod_rules
