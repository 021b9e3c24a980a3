/*
 * Turns a stream's tracks into menu labels and storable choice strings, and turns such strings
 * back into tracks. choiceOf writes the strings that pick later resolves against another stream's
 * list, so the two must agree on the format. plan runs pick per kind, first on the remembered
 * choice, then on the default language, and reports only real changes. The functions depend on
 * their arguments and constant data alone, so they can be called in any order.
 */
#include "features/tracks/track_rules.h"

#include <QHash>

namespace tracks {

namespace {

// A detail the stream does not really name.
bool named(const QString &v)
{
    return !v.isEmpty() && v != QLatin1String("null");
}

QString joined(const QStringList &parts)
{
    QStringList kept;
    for (const QString &p : parts) {
        if (named(p))
            kept << p;
    }
    // Dropping unnamed parts before joining avoids stray separators: "", "eng", "null" gives just
    // "eng".
    return kept.join(QStringLiteral(" · "));
}

} // namespace

QStringList langAliases(const QString &code)
{
    static const QHash<QString, QStringList> table{
        {QStringLiteral("bg"), {QStringLiteral("bul")}},
        {QStringLiteral("en"), {QStringLiteral("eng")}},
        {QStringLiteral("ru"), {QStringLiteral("rus")}},
        {QStringLiteral("de"), {QStringLiteral("deu"), QStringLiteral("ger")}},
        {QStringLiteral("fr"), {QStringLiteral("fra"), QStringLiteral("fre")}},
        {QStringLiteral("es"), {QStringLiteral("spa")}},
        {QStringLiteral("cs"), {QStringLiteral("ces"), QStringLiteral("cze")}},
        {QStringLiteral("tr"), {QStringLiteral("tur")}},
        {QStringLiteral("sr"), {QStringLiteral("srp"), QStringLiteral("scc")}},
        {QStringLiteral("pt"), {QStringLiteral("por")}},
    };
    // The lookup runs one way: "en" yields "eng", but "eng" is no key and yields an empty list.
    return table.value(code);
}

QString audioLabel(const TrackInfo &t, int i)
{
    const QString details = joined({t.title, t.language, t.codec});
    return QString::number(i + 1) + QStringLiteral(": ") + (details.isEmpty() ? QString::number(i + 1) : details);
}

QString subLabel(const TrackInfo &t, int i)
{
    const QString details = joined({t.title, t.language});
    return details.isEmpty() ? QString::number(i + 1) : details;
}

QString choiceOf(const TrackInfo &t, int i)
{
    // The stored position counts from 0, unlike the labels: the third track without a language
    // becomes "i:2".
    return t.language.isEmpty() ? QStringLiteral("i:") + QString::number(i) : QStringLiteral("l:") + t.language;
}

std::optional<int> pick(const QList<TrackInfo> &tracks, const QString &wanted)
{
    if (wanted.startsWith(QLatin1String("l:"))) {
        const QString code = wanted.mid(2).toLower();
        const QStringList aliases = langAliases(code);
        for (int i = 0; i < tracks.size(); ++i) {
            const QString lang = tracks.at(i).language.toLower();
            if (lang == code || aliases.contains(lang))
                return i;
        }
        // A language that is not found ends here, so that plan can try the default language.
        return std::nullopt;
    }
    if (wanted.startsWith(QLatin1String("i:"))) {
        bool ok = false;
        int n = wanted.mid(2).toInt(&ok);
        // A failed toInt returns 0, which would name the first track; -1 fails the range check
        // below instead.
        if (!ok)
            n = -1;
        if (n >= 0 && n < tracks.size())
            return n;
    }
    return std::nullopt;
}

TrackPlan plan(const TrackLists &now, const std::optional<Remembered> &remembered, const QString &alang,
               const QString &slang)
{
    const Remembered r = remembered.value_or(Remembered{});
    TrackPlan out;

    std::optional<int> a = pick(now.audio, r.a);
    // The emptiness check matters: a bare "l:" would match the first track without a language.
    if (!a && !alang.isEmpty())
        a = pick(now.audio, QStringLiteral("l:") + alang);
    if (a && now.audio.at(*a).id != now.audioCur.id)
        out.audio = now.audio.at(*a);

    // "off" is settled before pick, which would answer nothing for it and let slang switch
    // subtitles on.
    if (r.s == QLatin1String("off")) {
        if (now.subCur.id != QLatin1String("no"))
            out.sub = TrackInfo{QStringLiteral("no")};
        return out;
    }
    std::optional<int> s = pick(now.subs, r.s);
    if (!s && !slang.isEmpty())
        s = pick(now.subs, QStringLiteral("l:") + slang);
    // While the current id is "auto" a found track differs from it, so it is set explicitly.
    if (s && now.subs.at(*s).id != now.subCur.id)
        out.sub = now.subs.at(*s);
    return out;
}

QString subFontFamily(const QString &sfont)
{
    if (sfont == QLatin1String("sans"))
        return QStringLiteral("Arial");
    if (sfont == QLatin1String("serif"))
        return QStringLiteral("Times New Roman");
    if (sfont == QLatin1String("cond"))
        return QStringLiteral("Arial Narrow");
    if (sfont == QLatin1String("mono"))
        return QStringLiteral("Consolas");
    return {};
}

SubtitleStyle subtitleStyle(int sizePercent, int posPercent, const QString &sfont)
{
    SubtitleStyle s;
    s.visible = true;
    s.color = Qt::white;
    s.background = QColor(0, 0, 0, 0x66);
    // 100 gives 46 pixels, 150 gives 69.
    s.fontSize = sizePercent / 100.0 * 46;
    s.fontWeight = 600;
    s.lineHeight = 1.3;
    s.fontFamily = subFontFamily(sfont);
    s.shadowColor = Qt::black;
    s.alignment = Qt::AlignHCenter;
    s.marginLeft = 40;
    s.marginTop = 0;
    s.marginRight = 40;
    // 5 per cent lifts the text 54 pixels.
    s.marginBottom = posPercent * 1080.0 / 100.0;
    return s;
}

} // namespace tracks
