#pragma once

#include "playback/engine_types.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// What the track menu and the remembered track choices decide, as plain
// functions over the engine's track lists, so that every rule is testable
// without a stream.
//
// A track choice names a track so that the same one can be found again in a
// later stream of a channel: "l:" + the track's language as the stream names
// it, "i:" + its position among the tracks of its kind (for a track without a
// language), or "off" (subtitles switched off).
namespace tracks {

// The engine's lists and current choices at one moment.
struct TrackLists {
    QList<TrackInfo> audio;
    QList<TrackInfo> subs;
    TrackInfo audioCur{QStringLiteral("auto")};
    TrackInfo subCur{QStringLiteral("auto")};
    // The subtitle track libmpv shows while the choice is "auto" ("" none):
    // with subs-fallback it shows the first full track of a stream.
    QString subShown;
};

// The remembered choices of one channel ("" where none is kept).
struct Remembered {
    QString a;
    QString s;
};

// The three-letter codes a two-letter code also matches ("de" → "deu",
// "ger"); empty for a code outside the table.
QStringList langAliases(const QString &code);

// "1: English · eng · aac": the position from 1, then title, language and
// codec where the stream names them; the position again when none is named.
QString audioLabel(const TrackInfo &t, int i);
// "English · eng", or the position from 1 when neither title nor language is named.
QString subLabel(const TrackInfo &t, int i);
// The choice that finds the track at position i again.
QString choiceOf(const TrackInfo &t, int i);

// The position of the track a choice names, or nothing: "l:" the first track
// of that language (case ignored, two-letter codes matching their aliases),
// "i:" a position inside the list; any other choice names nothing.
std::optional<int> pick(const QList<TrackInfo> &tracks, const QString &wanted);

// The tracks to switch to once a stream's tracks are known; nothing where the
// current choice stays.
struct TrackPlan {
    std::optional<TrackInfo> audio;
    std::optional<TrackInfo> sub;
};
// The remembered choice of each kind, else the default language of the
// settings (alang, slang; "" for none); a remembered "off" keeps subtitles
// off whatever the default language. A track that is already current is not
// chosen again.
TrackPlan plan(const TrackLists &now, const std::optional<Remembered> &remembered, const QString &alang,
               const QString &slang);

// The font family of a subtitle font setting ("" for the toolkit's default).
QString subFontFamily(const QString &sfont);
// The style of text subtitles from the subtitle settings: size in per cent
// (of 46 pixels), height above the bottom in per cent of 1080 pixels, font.
SubtitleStyle subtitleStyle(int sizePercent, int posPercent, const QString &sfont);

} // namespace tracks
