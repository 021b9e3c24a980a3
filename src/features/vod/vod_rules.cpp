/*
 * Computes from its arguments alone, without state, so the results can be checked without an
 * engine. Times are in milliseconds.
 */
#include "features/vod/vod_rules.h"

#include <algorithm>
#include <cmath>

namespace vod_rules {

QString tm(qint64 ms)
{
    const qint64 s = std::max<qint64>(0, ms / 1000);
    const auto two = [](qint64 v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    if (s < 3600)
        return QString::number(s / 60) + QLatin1Char(':') + two(s % 60);
    return QString::number(s / 3600) + QLatin1Char(':') + two(s / 60 % 60) + QLatin1Char(':') + two(s % 60);
}

std::optional<qint64> seekStep(int repeats)
{
    // Repeats 0 and 3 seek 10 s; 6, 9 and 12 seek 30 s; from 15 on, every third one seeks 60 s.
    if (repeats % 3 != 0)
        return std::nullopt;
    if (repeats < 5)
        return 10000;
    if (repeats < 15)
        return 30000;
    return 60000;
}

qint64 seekTarget(qint64 pos, qint64 duration, qint64 d)
{
    // libmpv reports a little before 0 right after a seek to the start.
    qint64 target = std::max<qint64>(0, pos) + d;
    // From 595000 by 10000 in 600000 lands at 599000, not 605000.
    if (duration > 0)
        target = std::min(target, duration - 1000);
    // Also catches durations under 1 s, where the limit above is negative.
    return std::max<qint64>(0, target);
}

qint64 positionAt(double x, double width, qint64 duration)
{
    if (width <= 0 || duration <= 0)
        return 0;
    return qint64(std::llround(double(duration) * std::clamp(x / width, 0.0, 1.0)));
}

double fraction(qint64 part, qint64 duration)
{
    if (duration < 1)
        return 0;
    return std::clamp(double(part) / double(duration), 0.0, 1.0);
}

} // namespace vod_rules
