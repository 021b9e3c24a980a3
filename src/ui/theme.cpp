/*
 * Holds the fixed table of colour schemes and derives from the current one the colours that C++
 * and QML ask for. The choice is a pointer into that table, kept in the Theme of the current
 * services; changing it emits changed(), upon which bindings read their colours again. Colours
 * written for the base scheme are translated to another scheme by a lookup on their RGB value.
 */
#include "ui/theme.h"

#include "core/services.h"

namespace {

// An unknown id falls back to the first scheme. The reference points into the static table, so it
// stays valid and its address can serve as identity.
const QzScheme &schemeById(const QString &id)
{
    for (const QzScheme &s : qzSchemes()) {
        if (s.id == id)
            return s;
    }
    return qzSchemes().first();
}

QRgb withAlpha(QRgb rgb, QRgb alphaFrom)
{
    return (alphaFrom & 0xFF000000u) | (rgb & 0x00FFFFFFu);
}

// Goes from one colour (t = 0) to the other (t = 1) per channel. The result is opaque, so callers
// put the wanted alpha back.
QRgb blend(QRgb from, QRgb to, double t)
{
    auto mix = [t](int a, int b) { return qRound(a + (b - a) * t); };
    return qRgb(mix(qRed(from), qRed(to)), mix(qGreen(from), qGreen(to)), mix(qBlue(from), qBlue(to)));
}

QColor argb(QRgb c)
{
    // The QColor constructor that takes a QRgb would ignore the alpha.
    return QColor::fromRgba(c);
}

} // namespace

const QList<QzScheme> &qzSchemes()
{
    static const QList<QzScheme> s = {
        {QStringLiteral("base"), QStringLiteral("sch_base"), 0xFF14A3A3, 0xFF15191D, 0xFF22272C, 0xFF2C3238, 0xFFEAEAEA,
         0xFF929D9F, 0xFF06201F},
        {QStringLiteral("midnight"), QStringLiteral("sch_midnight"), 0xFF4C8DFF, 0xFF0F1522, 0xFF18213A, 0xFF223052,
         0xFFE8EEF9, 0xFF8C9AB5, 0xFF071430},
        {QStringLiteral("amber"), QStringLiteral("sch_amber"), 0xFFF2A93B, 0xFF17140F, 0xFF241F17, 0xFF2F281D, 0xFFF1EBE1,
         0xFFA69C8B, 0xFF2A1A00},
        {QStringLiteral("graphite"), QStringLiteral("sch_graphite"), 0xFFE6E6E6, 0xFF121212, 0xFF1E1E1E, 0xFF2A2A2A,
         0xFFF2F2F2, 0xFF9A9A9A, 0xFF121212},
    };
    return s;
}

const QzScheme &qzScheme()
{
    // Null until a scheme is set, which counts as the first one.
    const QzScheme *current = Theme::get()._current;
    return current ? *current : qzSchemes().first();
}

const QzScheme &qzSetScheme(const QString &id)
{
    const QzScheme &next = schemeById(id);
    // Compares addresses within the one table. Setting the first scheme while none is set is
    // therefore no change and emits nothing.
    const bool changed = &next != &qzScheme();
    // Stored before the signal, so that slots already read the new colours.
    Theme::get()._current = &next;
    if (changed)
        emit Theme::get().changed();
    return next;
}

QColor qzAccent() { return argb(qzScheme().accent); }
QColor qzBg() { return argb(qzScheme().bg); }
QColor qzPanel() { return argb(qzScheme().panel); }
QColor qzRaised() { return argb(qzScheme().raised); }
QColor qzText() { return argb(qzScheme().text); }
QColor qzMuted() { return argb(qzScheme().muted); }
QColor qzOnAccent() { return argb(qzScheme().onAccent); }

QRgb qzTh(QRgb c)
{
    return qzTh(c, qzScheme());
}

// Matches on RGB alone and keeps the alpha of c: under "midnight" 0x80161A20 finds the panel
// colour 0xFF18213A and becomes 0x8018213A. A colour that is not listed comes back unchanged.
QRgb qzTh(QRgb c, const QzScheme &s)
{
    if (s.id == QLatin1String("base"))
        return c;
    switch (c & 0x00FFFFFFu) {
    case 0x0B1418:
    case 0x0E1A22:
    case 0x101418:
        return withAlpha(s.bg, c);
    case 0x123B3D:
        // A quarter of the way from background to accent: for "midnight" 0F1522 and 4C8DFF give
        // 1E3359.
        return withAlpha(blend(s.bg, s.accent, 0.25), c);
    case 0x161A20:
    case 0x161D22:
    case 0x181E26:
    case 0x1A2126:
    case 0x1C2024:
    case 0x1E242B:
        return withAlpha(s.panel, c);
    case 0x1E2328:
        return withAlpha(s.raised, c);
    default:
        return c;
    }
}

QzToolkitTheme qzTheme()
{
    return qzTheme(qzScheme());
}

QzToolkitTheme qzTheme(const QzScheme &s)
{
    QzToolkitTheme t;
    t.monochrome = s.id == QLatin1String("graphite");
    t.seed = argb(s.accent);
    t.surface = argb(s.bg);
    t.primary = t.secondary = argb(s.accent);
    t.onPrimary = t.onSecondary = argb(s.onAccent);
    t.background = argb(s.bg);
    t.foreground = argb(s.text);
    t.focusHighlight = argb(s.accent);
    t.focusHighlight.setAlphaF(0.35f);
    // White at about a quarter opacity (0x40 of 0xFF), the same in every scheme.
    t.chipBorder = argb(0x40FFFFFF);
    t.fieldFill = argb(s.raised);
    return t;
}

Theme &Theme::get()
{
    return qz::Services::current().get<Theme>();
}

Theme *Theme::create(QQmlEngine *, QJSEngine *)
{
    QJSEngine::setObjectOwnership(&get(), QJSEngine::CppOwnership);
    return &get();
}

QStringList Theme::schemes() const
{
    QStringList ids;
    for (const QzScheme &s : qzSchemes())
        ids << s.id;
    return ids;
}

QString Theme::setScheme(const QString &id)
{
    return qzSetScheme(id).id;
}

QColor Theme::th(double c) const
{
    // QML numbers are doubles, and an opaque colour such as 0xFF161A20 (4279638560) exceeds a
    // signed 32-bit int. Going through 64 bits keeps all its bits.
    return argb(qzTh(QRgb(quint32(qint64(c)))));
}

QColor Theme::th(double c, const QString &scheme) const
{
    // Translates for the named scheme without making it current, so no signal goes out.
    return argb(qzTh(QRgb(quint32(qint64(c))), schemeById(scheme)));
}

QString Theme::labelOf(const QString &id) const
{
    return schemeById(id).label;
}

QColor Theme::accentOf(const QString &id) const
{
    return argb(schemeById(id).accent);
}

QColor Theme::alpha(const QColor &c, double a) const
{
    QColor out = c;
    out.setAlphaF(float(a));
    return out;
}
