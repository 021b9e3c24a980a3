// Where catch-up and timeshift, the radio view and the track menu join the
// live player. Until they do, the shift keys show the info bar, a programme
// chosen in the guide plays nothing, and the menu holds the favourite entry.
#include "features/player/tv_state.h"

#include "playback/engine.h"

void TvState::_shiftKey(int direction, bool repeat)
{
    Q_UNUSED(direction)
    Q_UNUSED(repeat)
    _showInfo();
}

bool TvState::_askKey(int key, bool repeat)
{
    if (!repeat && (key == Qt::Key_Escape || key == Qt::Key_Backspace || key == Qt::Key_Back)) {
        _askOn = false;
        redraw();
    }
    return true;
}

void TvState::_askGo(int button)
{
    Q_UNUSED(button)
    _askItem.reset();
    _askOn = false;
    _playFromFan();
}

void TvState::_epgGo(const EpgItem &item)
{
    Q_UNUSED(item)
}

void TvState::_failShifted(const QString &message)
{
    Q_UNUSED(message)
    _start(_i);
}

bool TvState::_resumeFromPause()
{
    return false;
}

void TvState::_radio(const LiveChannel &ch)
{
    Q_UNUSED(ch)
    _radioTimer.stop();
    ++_radioGen;
    _coverFor.clear();
    _coverUrl.clear();
    _songTitle.clear();
    _audioInfo.clear();
    _audioCodec.clear();
    _lastIcyAt = 0;
    _icySeen = false;
}

void TvState::_audRead(int generation)
{
    Q_UNUSED(generation)
}

QVariantList TvState::audioChips() const
{
    return {};
}

QList<TvMenuEntry> TvState::trackMenuItems()
{
    return {};
}

void TvState::_applyRememberedTracks()
{
    // The remembered choice (rememberedTracks()), else the default languages,
    // is applied to the engine's tracks here.
}
