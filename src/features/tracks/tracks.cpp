/*
 * Builds the players' menu rows from an engine's tracks and applies remembered or default tracks
 * to a stream. listsOf takes a snapshot of the engine; trackItems turns it into rows for the menu,
 * and plan turns it into switches for winApplyTracks. For live channels the two paths meet in the
 * store: a picked row saves its choice under profile key and channel id, and applyChannelTracks
 * reads it back for a later stream. Row actions run after the building call has returned, so they
 * hold copies of what they need, apart from the engine and the store.
 */
#include "features/tracks/tracks.h"

#include "core/i18n.h"
#include "core/store.h"
#include "playback/engine.h"

#include <QPointer>

namespace tracks {

namespace {

WinMenuItem header(const QString &key, const QString &icon, const QColor &colour)
{
    WinMenuItem h;
    h.label = qz::t(key);
    h.icon = icon;
    h.colour = colour;
    h.header = true;
    return h;
}

WinMenuItem row(QString label, const QColor &colour, bool selected, std::function<void()> action)
{
    WinMenuItem r;
    r.label = std::move(label);
    r.colour = colour;
    r.selected = selected;
    r.action = std::move(action);
    return r;
}

} // namespace

QList<WinMenuItem> trackItems(const TrackLists &lists, FitMode::Value fit, const MenuOps &ops, bool picture)
{
    QList<WinMenuItem> out;
    // Captured by value in the row actions, which outlive this call; the check lets callers leave
    // onTrack empty.
    const auto told = [onTrack = ops.onTrack](const QString &kind, const QString &choice) {
        if (onTrack)
            onTrack(kind, choice);
    };

    if (!lists.audio.isEmpty()) {
        out << header(QStringLiteral("audio"), audioIcon, audioColour);
        // Right after a start libmpv's own choice ("auto") is the first track.
        const QString current =
            lists.audioCur.id == QLatin1String("auto") ? lists.audio.first().id : lists.audioCur.id;
        for (int i = 0; i < lists.audio.size(); ++i) {
            const TrackInfo t = lists.audio.at(i);
            out << row(audioLabel(t, i), audioColour, t.id == current, [ops, told, t, i] {
                // The engine is switched first, then the choice is reported, so a missing setter
                // still leaves the choice remembered.
                if (ops.setAudio)
                    ops.setAudio(t);
                told(QStringLiteral("a"), choiceOf(t, i));
            });
        }
    }

    if (!lists.subs.isEmpty()) {
        out << header(QStringLiteral("subs"), subsIcon, subsColour);
        // Left to libmpv ("auto"), the track it shows is the current one:
        // the menu never says Off while a subtitle is on the screen.
        const QString c = lists.subCur.id == QLatin1String("auto") ? lists.subShown : lists.subCur.id;
        const bool listed = std::any_of(lists.subs.cbegin(), lists.subs.cend(), [&c](const TrackInfo &t) { return t.id == c; });
        // Off is also marked when the current id matches no listed track, such as the empty
        // subShown when nothing is displayed. With subtitles listed, this section therefore has a
        // marked row in every case.
        const bool off = c == QLatin1String("no") || !listed;
        out << row(qz::t(QStringLiteral("off")), subsColour, off, [ops, told] {
            if (ops.setSub)
                ops.setSub(TrackInfo{QStringLiteral("no")});
            told(QStringLiteral("s"), QStringLiteral("off"));
        });
        for (int i = 0; i < lists.subs.size(); ++i) {
            const TrackInfo t = lists.subs.at(i);
            // Testing off as well keeps a track row from being marked together with the Off row.
            out << row(subLabel(t, i), subsColour, !off && t.id == c, [ops, told, t, i] {
                if (ops.setSub)
                    ops.setSub(t);
                told(QStringLiteral("s"), choiceOf(t, i));
            });
        }
    }

    if (picture) {
        out << header(QStringLiteral("picture"), pictureIcon, pictureColour);
        const std::pair<const char *, FitMode::Value> modes[] = {
            {"ar_fit", FitMode::Fit}, {"ar_zoom", FitMode::Zoom}, {"ar_stretch", FitMode::Stretch}};
        for (const auto &m : modes) {
            const FitMode::Value mode = m.second;
            // Fit modes go to setFit alone; onTrack hears only of audio and subtitle picks.
            out << row(qz::t(QString::fromLatin1(m.first)), pictureColour, mode == fit, [setFit = ops.setFit, mode] {
                if (setFit)
                    setFit(mode);
            });
        }
    }
    return out;
}

TrackLists listsOf(const MpvEngine &engine)
{
    TrackLists l;
    l.audio = engine.audioTracks();
    l.subs = engine.subTracks();
    l.audioCur = engine.audioTrack();
    l.subCur = engine.subTrack();
    // Asked for only under "auto", the one case in which trackItems reads subShown; otherwise it
    // stays empty.
    if (l.subCur.id == QLatin1String("auto"))
        l.subShown = engine.prop(QStringLiteral("current-tracks/sub/id"));
    return l;
}

} // namespace tracks

QList<WinMenuItem> winTrackItems(MpvEngine &engine, FitMode::Value fit, std::function<void(FitMode::Value)> onFit,
                                 std::function<void(const QString &, const QString &)> onTrack, bool picture)
{
    // The actions reach the engine only while it lives: the menu goes with
    // its player, but a row may still be chosen while the player closes.
    QPointer<MpvEngine> e(&engine);
    tracks::MenuOps ops;
    // The QPointer turns null when the engine is destroyed; isDisposed covers an engine object
    // that still exists but has been shut down. Both are tested when the row is chosen, not when
    // the menu is built.
    ops.setAudio = [e](const TrackInfo &t) {
        if (e && !e->isDisposed())
            e->setAudio(t);
    };
    ops.setSub = [e](const TrackInfo &t) {
        if (e && !e->isDisposed())
            e->setSub(t);
    };
    ops.setFit = std::move(onFit);
    ops.onTrack = std::move(onTrack);
    return tracks::trackItems(tracks::listsOf(engine), fit, ops, picture);
}

void winApplyTracks(MpvEngine &engine, const std::optional<tracks::Remembered> &remembered, const Store &store)
{
    // Both decisions come from one snapshot taken before any switch, so setting the audio track
    // cannot influence the subtitle choice.
    const tracks::TrackPlan p = tracks::plan(tracks::listsOf(engine), remembered, store.audioLang(), store.subLang());
    if (p.audio)
        engine.setAudio(*p.audio);
    if (p.sub)
        engine.setSub(*p.sub);
}

SubtitleStyle winSubs(bool live, const Store &store)
{
    // Live and recorded playback differ only in text size; position and font are shared.
    return tracks::subtitleStyle(live ? store.subLive() : store.subVod(), store.subPos(), store.subFont());
}

namespace tracks {

QList<WinMenuItem> liveMenuItems(MpvEngine &engine, Store &store, const LiveMenu &menu)
{
    QList<WinMenuItem> out;
    // Both parts of the storage key are needed; without either, the menu shows no favourites row
    // and saves no choices.
    const bool remembers = menu.channelId && !menu.profileKey.isEmpty();
    if (remembers) {
        const qint64 id = *menu.channelId;
        const QString account = menu.profileKey;
        // Read once while building, so the label keeps its wording for as long as this menu is
        // open.
        const bool fav = store.favorites(account).contains(id);
        WinMenuItem f;
        f.label = qz::t(fav ? QStringLiteral("fav_del") : QStringLiteral("fav_add"));
        f.icon = favIcon;
        f.colour = favColour;
        // The store is captured by reference and must outlive the menu; account and id are copies,
        // so the row keeps acting on the channel the menu was built for even if the player moves
        // on.
        f.action = [&store, account, id, changed = menu.favouritesChanged] {
            // The store's memory changes at once; the file follows.
            store.toggleFavorite(account, id);
            if (changed)
                changed();
        };
        out << f;
    }
    std::function<void(const QString &, const QString &)> onTrack;
    if (remembers) {
        onTrack = [&store, account = menu.profileKey, id = *menu.channelId](const QString &kind, const QString &choice) {
            store.setChTrack(account, id, kind, choice);
        };
    }
    // Without a channel or profile key onTrack is still empty here, and picks change the engine
    // without being stored.
    out << winTrackItems(engine, menu.fit, menu.onFit, std::move(onTrack), !menu.radio);
    return out;
}

std::optional<Remembered> rememberedFor(const Store &store, const QString &profileKey, qint64 channelId)
{
    if (profileKey.isEmpty())
        return std::nullopt;
    // The first entry with the channel's id wins.
    for (const Store::ChTrack &t : store.chTracks(profileKey)) {
        if (t.id == channelId)
            return Remembered{t.a, t.s};
    }
    return std::nullopt;
}

void applyChannelTracks(MpvEngine &engine, const Store &store, const QString &profileKey, qint64 channelId)
{
    // A channel without an entry passes nothing on, which leaves the choice to the default
    // languages.
    winApplyTracks(engine, rememberedFor(store, profileKey, channelId), store);
}

} // namespace tracks
