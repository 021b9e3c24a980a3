#pragma once

#include "features/tracks/track_rules.h"
#include "features/tracks/win_menu.h"
#include "playback/engine_types.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class MpvEngine;
class Store;

// The track and picture menu of both players, built from an engine, and the
// remembered track choices applied to a new stream.

// The section colours of the menu.
namespace tracks {
inline const QColor audioColour = QColor::fromRgba(0xFF6FB7FF);
inline const QColor subsColour = QColor::fromRgba(0xFFFFC857);
inline const QColor pictureColour = QColor::fromRgba(0xFFB39DFF);
// The icon font's glyphs of the section headers and the favourites row.
inline const QString audioIcon = QStringLiteral("\ue01d");    // equalizer
inline const QString subsIcon = QStringLiteral("\ue048");     // subtitles
inline const QString pictureIcon = QStringLiteral("\ue85b");  // aspect ratio
inline const QString favIcon = QStringLiteral("\ue83a");      // star outline
inline const QColor favColour = QColor::fromRgba(0xFFFFC857); // gold

// What choosing a row does.
struct MenuOps {
    std::function<void(const TrackInfo &)> setAudio;
    std::function<void(const TrackInfo &)> setSub;
    std::function<void(FitMode::Value)> setFit;
    // Told of every picked track: kind "a" or "s" and the choice; may be empty.
    std::function<void(const QString &kind, const QString &choice)> onTrack;
};
// The audio, subtitle and (with picture) picture sections for these lists.
QList<WinMenuItem> trackItems(const TrackLists &lists, FitMode::Value fit, const MenuOps &ops, bool picture = true);

// The lists and current choices of an engine.
TrackLists listsOf(const MpvEngine &engine);
} // namespace tracks

// The menu's sections from the engine's current lists (read now; a list that
// changes while the menu is open does not change it). fit: the current fit
// mode, onFit called with a chosen one; onTrack, when given, is told of each
// picked track ("a" or "s", and its choice); picture = false leaves the
// picture section out (radio).
QList<WinMenuItem> winTrackItems(MpvEngine &engine, FitMode::Value fit, std::function<void(FitMode::Value)> onFit,
                                 std::function<void(const QString &, const QString &)> onTrack = {},
                                 bool picture = true);

// Applies the remembered choices (nothing: only the default languages of
// the settings "alang" and "slang" apply) to the engine's current tracks.
// Run once per stream, when its first non-empty audio track list arrives.
void winApplyTracks(MpvEngine &engine, const std::optional<tracks::Remembered> &remembered, const Store &store);

// The style of text subtitles from the settings: "ssz_live" (live) or
// "ssz_vod", "spos", "sfont".
SubtitleStyle winSubs(bool live, const Store &store);

namespace tracks {

// What the live TV player's menu needs to know.
struct LiveMenu {
    FitMode::Value fit = FitMode::Fit;
    std::function<void(FitMode::Value)> onFit;
    std::optional<qint64> channelId; // the current channel, if any
    QString profileKey;              // empty: no favourites row, nothing remembered
    bool radio = false;              // no picture section
    // The favourites changed through the menu's favourites row.
    std::function<void()> favouritesChanged;
};
// The live player's menu: the favourites row ("Add to favourites" or
// "Remove from favourites", when a channel is current and a profile key is
// set), then winTrackItems, each picked track remembered for the channel
// (Store::setChTrack).
QList<WinMenuItem> liveMenuItems(MpvEngine &engine, Store &store, const LiveMenu &menu);

// The remembered choices of a channel (Store::chTracks), or nothing.
std::optional<Remembered> rememberedFor(const Store &store, const QString &profileKey, qint64 channelId);
// winApplyTracks with the channel's remembered choices (none without a
// profile key).
void applyChannelTracks(MpvEngine &engine, const Store &store, const QString &profileKey, qint64 channelId);

} // namespace tracks
