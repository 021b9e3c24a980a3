/*
 * Turns plain arguments into answers: string matches on codec names and log messages, a track
 * choice, and the arithmetic for sizes and times. Nothing is kept between calls except constant
 * lists built on first use, so the functions need no order of calls. MpvVideo uses fitRect both to
 * size the surface libmpv draws into and to place the texture, so the two agree.
 */
#include "playback/engine_rules.h"

#include <algorithm>
#include <cmath>

namespace engine_rules {

bool forcesMpegTs(const QString &address, bool live, bool tsHint)
{
    return live && tsHint && address.endsWith(QLatin1String(".ts"));
}

bool isBitmapSubCodec(const QString &codec)
{
    static const QStringList bitmap = {
        QStringLiteral("dvb_subtitle"), QStringLiteral("hdmv_pgs_subtitle"), QStringLiteral("dvd_subtitle"),
        QStringLiteral("xsub"), QStringLiteral("dvb_teletext")};
    return bitmap.contains(codec.trimmed());
}

QString fallbackSub(const QList<SubCandidate> &subs)
{
    // A selected track ends the search even when it is a forced one.
    if (std::any_of(subs.begin(), subs.end(), [](const SubCandidate &s) { return s.selected; }))
        return {};
    for (const SubCandidate &s : subs) {
        if (!s.forced && s.isDefault)
            return s.id;
    }
    for (const SubCandidate &s : subs) {
        if (!s.forced)
            return s.id;
    }
    return {};
}

bool isErrorMessage(const QString &prefix, const QString &level, const QString &text)
{
    if (level != QLatin1String("error"))
        return false;
    static const QStringList modules = {QStringLiteral("file"), QStringLiteral("vd"), QStringLiteral("ad"),
                                        QStringLiteral("cplayer"), QStringLiteral("stream")};
    if (modules.contains(prefix))
        return true;
    // Of ffmpeg's errors only those starting with "tcp:" count; the modules above count whatever
    // their text.
    return prefix == QLatin1String("ffmpeg") && text.startsWith(QLatin1String("tcp:"));
}

bool isFatalText(const QString &text)
{
    // Lower-cased once, so the phrases below must be written in lower case to match.
    const QString t = text.toLower();
    return t.contains(QLatin1String("failed to open")) || t.contains(QLatin1String("opening failed"))
           || t.contains(QLatin1String("recognize file format"))
           || t.contains(QLatin1String("unrecognized file format"));
}

bool isDroppedLogText(const QString &text)
{
    return text.contains(QLatin1String("sps_id")) || text.contains(QLatin1String("PPS"))
           || text.contains(QLatin1String("no frame")) || text.contains(QLatin1String("decode_slice"));
}

QString logLine(const QString &prefix, const QString &level, const QString &text)
{
    return QStringLiteral("mpv ") + level + QLatin1Char(' ') + prefix + QStringLiteral(": ") + text.trimmed();
}

QString subtitleText(const QString &primary, const QString &secondary)
{
    QStringList lines;
    for (const QString &s : {primary, secondary}) {
        const QString t = s.trimmed();
        if (!t.isEmpty())
            lines << t;
    }
    return lines.join(QLatin1Char('\n'));
}

double subtitleScale(double w, double h)
{
    if (w <= 0 || h <= 0)
        return 0;
    // The root turns an area ratio into a length ratio: 960 × 540 has a quarter of the reference
    // area and gives 0.5. Larger views stay at 1.
    return std::sqrt(std::min(1.0, w * h / (1920.0 * 1080.0)));
}

QRectF fitRect(FitMode::Value fit, const QSizeF &view, const QSizeF &picture)
{
    const QRectF whole(QPointF(0, 0), view);
    // Empty sizes leave here, before the divisions below.
    if (fit == FitMode::Stretch || picture.width() <= 0 || picture.height() <= 0 || view.isEmpty())
        return whole;
    const double sx = view.width() / picture.width();
    const double sy = view.height() / picture.height();
    // A 2000 × 1000 picture in a 1000 × 1000 view has ratios 0.5 and 1: Fit gives 1000 × 500 at y
    // 250, Zoom 2000 × 1000 at x -500.
    const double s = fit == FitMode::Fit ? std::min(sx, sy) : std::max(sx, sy);
    const QSizeF size = picture * s;
    return QRectF(QPointF((view.width() - size.width()) / 2, (view.height() - size.height()) / 2), size);
}

QSize surfaceSize(int dw, int dh, int rotate)
{
    // The remainder keeps its sign in C++, so -90 becomes 270 only through the added turn.
    const int r = ((rotate % 360) + 360) % 360;
    return (r == 90 || r == 270) ? QSize(dh, dw) : QSize(dw, dh);
}

QString seekSeconds(qint64 ms)
{
    // Fixed notation avoids exponents for long positions: 1234 ms gives "1.2340".
    return QString::number(double(ms) / 1000.0, 'f', 4);
}

} // namespace engine_rules
