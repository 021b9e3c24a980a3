// Radio: the song playing (the stream's own titles first, the provider's
// when the stream has none), its cover, the codec and details line; and the
// audio track chips of the info bar.
#include "features/player/tv_state.h"

#include "core/diag.h"
#include "core/services.h"
#include "playback/engine.h"
#include "provider/xtream_client.h"

#include <QDateTime>

#include <cmath>

namespace {

// Players and providers may hand over the word "null" as a title, so it counts as no title. The
// match is exact and case-sensitive, and callers trim first.
bool usableTitle(const QString &t)
{
    return !t.isEmpty() && t != QLatin1String("null");
}

QString timeOfDay(qint64 secs)
{
    return QDateTime::fromSecsSinceEpoch(secs).toLocalTime().toString(QStringLiteral("HH:mm"));
}

} // namespace

// Clears everything known about the song and restarts the polling. It runs for television channels
// too, so that a late reply for the radio channel before finds a newer _radioGen and is dropped.
void TvState::_radio(const LiveChannel &ch)
{
    _radioTimer.stop();
    const int g = ++_radioGen;
    _coverFor.clear();
    _coverUrl.clear();
    _songTitle.clear();
    _audioInfo.clear();
    _audioCodec.clear();
    _lastIcyAt = 0;
    _icySeen = false;
    Q_UNUSED(g)
    if (!ch.radio)
        return;
    // Counting from 0 lets the first quiet tick ask the provider, then those counted 4, 8 and so
    // on.
    _radioTicks = 0;
    _radioTimer.setSingleShot(false);
    _radioTimer.start(radioTickMs);
}

// The stream's own title wins: once one has been seen, the provider is not asked again until
// _radio() resets _icySeen.
void TvState::radioTick(int g)
{
    if (g != _radioGen || !shown() || !_e || !hasChannel())
        return;
    // Read before the title, because the branches below return early and the codec line must be
    // refreshed on every tick.
    _audRead(g);
    const QString title = _e->prop(QStringLiteral("metadata/by-key/icy-title")).trimmed();
    if (g != _radioGen)
        return;
    if (usableTitle(title)) {
        _icySeen = true;
        if (title != _songTitle)
            _setSong(title);
        _lastIcyAt = now();
        return;
    }
    if (_icySeen || now() - _lastIcyAt <= icyQuietMs)
        return;
    // A stream without titles: the provider is asked on every fourth quiet
    // tick.
    if (_radioTicks++ % 4 == 0)
        askRadioTitle(channelId(), g);
}

// Fetches the provider's title. The wait can span a change of channel, so id and g are fixed at
// the call and g is compared with _radioGen before anything is set.
qz::Job<> TvState::askRadioTitle(qint64 id, int g)
{
    if (!_client)
        co_return;
    QString title;
    try {
        title = (co_await _client->radioTitle(id)).trimmed();
    } catch (const qz::Cancelled &) {
        // Cancellation has to reach the job itself. Other errors just end this attempt, and a
        // later quiet tick asks again.
        throw;
    } catch (const std::exception &) {
        co_return;
    }
    if (usableTitle(title) && title != _songTitle && g == _radioGen)
        _setSong(title);
}

// With tries at 0 this is a new song: title, diagnostics and redraw. Higher values come from
// askCover() and only repeat the cover request for a title already on screen.
void TvState::_setSong(const QString &title, int tries)
{
    if (tries == 0) {
        _songTitle = title;
        Diag::add(QStringLiteral("win song %1 %2").arg(channelId()).arg(title));
        redraw();
    }
    // Marks which title a cover reply must belong to; askCover() drops replies for an earlier one.
    _coverFor = title;
    askCover(title, tries, _radioGen);
}

// The title is taken by value because the coroutine outlives the caller's string, such as the
// local one in radioTick().
qz::Job<> TvState::askCover(QString title, int tries, int g)
{
    if (!_client)
        co_return;
    QString cover;
    try {
        cover = co_await _client->radioCover(title);
    } catch (const qz::Cancelled &) {
        throw;
    } catch (const std::exception &) {
        co_return;
    }
    // While the request ran, the channel, the song or the screen may have gone; each would put the
    // wrong cover up.
    if (g != _radioGen || _coverFor != title || !shown())
        co_return;
    if (XtreamClient::coverAllowed(cover)) {
        _coverUrl = cover;
        redraw();
        co_return;
    }
    // Without an acceptable address the cover of the song before must not stay beside the new
    // title.
    _coverUrl.clear();
    redraw();
    // A song gets at most three requests, with tries at 0, 1 and 2, and a pause of coverRetryMs
    // between them.
    if (tries >= 2)
        co_return;
    co_await _clockRef.sleep(coverRetryMs);
    if (g == _radioGen && _coverFor == title)
        _setSong(title, tries + 1);
}

void TvState::coverFailed(const QString &error)
{
    Diag::add(QStringLiteral("win cover: ") + error);
}

void TvState::coverShown()
{
    Diag::add(QStringLiteral("win cover shown"));
}

QString TvState::radioNow() const
{
    if (!hasChannel())
        return {};
    const std::optional<EpgItem> n = _nowOf(channelId());
    return n ? timeOfDay(n->start) + QStringLiteral(" \u2013 ") + timeOfDay(n->stop) + QStringLiteral("   ") + n->title
             : QString();
}

// Turns the decoder's name into a short label. The description matters for AAC alone, where "he"
// anywhere in it selects HE-AAC. Unknown names are shown in capitals; an empty name or "null"
// gives no label.
QString TvState::audioLabel(const QString &name, const QString &description)
{
    const QString n = name.toLower();
    if (n == QLatin1String("mp3") || n == QLatin1String("mp3float") || n == QLatin1String("mp2"))
        return n == QLatin1String("mp2") ? QStringLiteral("MP2") : QStringLiteral("MP3");
    if (n == QLatin1String("aac") || n == QLatin1String("aac_latm") || n == QLatin1String("aac_fixed"))
        return description.toLower().contains(QLatin1String("he")) ? QStringLiteral("HE-AAC") : QStringLiteral("AAC");
    if (n == QLatin1String("opus"))
        return QStringLiteral("OPUS");
    if (n == QLatin1String("vorbis"))
        return QStringLiteral("OGG");
    if (n == QLatin1String("flac"))
        return QStringLiteral("FLAC");
    if (n.isEmpty() || n == QLatin1String("null"))
        return {};
    return n.toUpper();
}

// Builds a line such as "128 kbps  ·  44.1 kHz  ·  stereo"; a value that is missing, unreadable or
// not positive is left out.
QString TvState::audioDetails(const QString &icyBr, const QString &bitrate, const QString &rate, const QString &channels)
{
    QStringList parts;
    bool ok = false;
    // The stream's own figure may be a list: "128,128" gives 128. It is already in kbps, while the
    // fallback is in bits per second, so 127998 is divided and rounded to 128.
    qint64 kbps = icyBr.section(QLatin1Char(','), 0, 0).trimmed().toLongLong(&ok);
    if (!ok || kbps < 1) {
        const double bps = bitrate.trimmed().toDouble(&ok);
        kbps = ok && std::isfinite(bps) ? qint64(std::llround(bps / 1000.0)) : 0;
    }
    const qint64 hz = rate.trimmed().toLongLong();
    const qint64 ch = channels.trimmed().toLongLong();
    if (kbps > 0)
        parts << QString::number(kbps) + QStringLiteral(" kbps");
    if (hz > 0) {
        // Whole kilohertz carry no decimals: 48000 gives "48", 44100 gives "44.1".
        const QString khz = hz % 1000 == 0 ? QString::number(hz / 1000) : QString::number(double(hz) / 1000.0, 'f', 1);
        parts << khz + QStringLiteral(" kHz");
    }
    if (ch == 1)
        parts << QStringLiteral("mono");
    else if (ch == 2)
        parts << QStringLiteral("stereo");
    else if (ch > 2)
        parts << QString::number(ch) + QStringLiteral(" ch");
    return parts.join(QStringLiteral("  \u00B7  "));
}

// Called by each radio tick and once when the engine is ready, so the line need not wait for the
// first tick. Unchanged values cause no redraw.
void TvState::_audRead(int g)
{
    if (!_e)
        return;
    const QString label = audioLabel(_e->prop(QStringLiteral("audio-codec-name")), _e->prop(QStringLiteral("audio-codec")));
    const QString info = audioDetails(_e->prop(QStringLiteral("metadata/by-key/icy-br")),
                                      _e->prop(QStringLiteral("audio-bitrate")),
                                      _e->prop(QStringLiteral("audio-params/samplerate")),
                                      _e->prop(QStringLiteral("audio-params/channel-count")));
    if (g != _radioGen || !shown())
        return;
    if (label == _audioCodec && info == _audioInfo)
        return;
    _audioCodec = label;
    _audioInfo = info;
    redraw();
}

namespace {

// Works on the codec of a listed track, which comes without a description, so HE-AAC is not told
// apart here as it is in audioLabel().
QString codecLabel(const QString &codec)
{
    const QString c = codec.toLower();
    if (c == QLatin1String("mp2") || c == QLatin1String("mp2float"))
        return QStringLiteral("MP2");
    if (c == QLatin1String("mp3") || c == QLatin1String("mp3float"))
        return QStringLiteral("MP3");
    if (c == QLatin1String("ac3"))
        return QStringLiteral("AC3");
    if (c == QLatin1String("eac3"))
        return QStringLiteral("E-AC3");
    if (c == QLatin1String("aac") || c == QLatin1String("aac_latm"))
        return QStringLiteral("AAC");
    if (c == QLatin1String("opus"))
        return QStringLiteral("OPUS");
    if (c == QLatin1String("dts"))
        return QStringLiteral("DTS");
    if (c == QLatin1String("flac"))
        return QStringLiteral("FLAC");
    if (c == QLatin1String("vorbis"))
        return QStringLiteral("OGG");
    return c.toUpper();
}

} // namespace

// Makes one chip per track that has a language, title or codec to show. Up to three chips keep the
// track order; from four on, the active one moves to the front and the rest are counted.
QList<TvState::Chip> TvState::chipsOf(const QList<TrackInfo> &tracks, const QString &current)
{
    QList<Chip> chips;
    for (const TrackInfo &t : tracks) {
        const QString lang = (!t.language.isEmpty() ? t.language : t.title).toUpper().left(3);
        const QString codec = codecLabel(t.codec);
        QStringList parts;
        if (!lang.isEmpty())
            parts << lang;
        if (!codec.isEmpty())
            parts << codec;
        if (parts.isEmpty())
            continue;
        // With "auto" no id matches, so the first track that yields a chip is marked active.
        const bool active = t.id == current || (current == QLatin1String("auto") && chips.isEmpty());
        chips << Chip{parts.join(QStringLiteral(" \u00B7 ")), active};
    }
    if (chips.size() < 4)
        return chips;
    QList<Chip> ordered;
    for (const Chip &c : std::as_const(chips)) {
        if (c.active)
            ordered << c;
    }
    for (const Chip &c : std::as_const(chips)) {
        if (!c.active)
            ordered << c;
    }
    // Five chips with the fourth active become 4, 1, 2 and "+2".
    ordered = ordered.mid(0, 3);
    ordered << Chip{QStringLiteral("+%1").arg(chips.size() - 3), false};
    return ordered;
}

QList<TvState::Chip> TvState::_audChips() const
{
    if (!_e)
        return {};
    return chipsOf(_e->audioTracks(), _e->audioTrack().id);
}

QVariantList TvState::audioChips() const
{
    QVariantList out;
    // _videoW is 0 until the engine reports a picture size, so sound without a picture gets no
    // chips.
    if (_videoW <= 0)
        return out;
    for (const Chip &c : _audChips())
        out << QVariantMap{{QStringLiteral("text"), c.text}, {QStringLiteral("active"), c.active}};
    return out;
}
