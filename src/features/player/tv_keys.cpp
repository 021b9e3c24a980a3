// Keys, taps and the wheel; zapping and channel number entry.
#include "features/player/tv_state.h"

#include "core/i18n.h"
#include "core/services.h"
#include "features/parental/pin.h"

namespace {

bool isConfirm(int k)
{
    return k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Select;
}
bool isBack(int k)
{
    return k == Qt::Key_Escape || k == Qt::Key_Backspace || k == Qt::Key_Back;
}
bool isMenuKey(int k)
{
    return k == Qt::Key_M || k == Qt::Key_Menu;
}
bool isPlayPause(int k)
{
    return k == Qt::Key_Space || k == Qt::Key_MediaTogglePlayPause || k == Qt::Key_MediaPlay
           || k == Qt::Key_MediaPause || k == Qt::Key_P;
}
bool isUp(int k)
{
    return k == Qt::Key_Up || k == Qt::Key_PageUp || k == Qt::Key_ChannelUp;
}
bool isDown(int k)
{
    return k == Qt::Key_Down || k == Qt::Key_PageDown || k == Qt::Key_ChannelDown;
}
bool isLeft(int k)
{
    return k == Qt::Key_Left || k == Qt::Key_AudioRewind;
}
bool isRight(int k)
{
    return k == Qt::Key_Right || k == Qt::Key_AudioForward;
}
bool isInfo(int k)
{
    return k == Qt::Key_I || k == Qt::Key_Info;
}
// Alt with Enter counts here; key() tests it first, so that it never acts as a plain confirm.
bool isFullScreenKey(int k, int modifiers)
{
    return k == Qt::Key_F11 || ((k == Qt::Key_Return || k == Qt::Key_Enter) && (modifiers & Qt::AltModifier));
}

} // namespace

// 0 is a real digit, so callers must test for a negative result.
int TvState::_digitOf(int key)
{
    // Keypad digits come with the same key codes (and the keypad modifier).
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return key - Qt::Key_0;
    return -1;
}

// The order is the order of the layers, top first. The exit box has to come before the fan because
// it can lie over an open one. False is returned only when the player is hidden or plainKey() does
// not know the key.
bool TvState::key(int key, int modifiers, bool repeat)
{
    if (!shown())
        return false;
    if (isFullScreenKey(key, modifiers)) {
        if (!repeat)
            _fullscreen();
        return true;
    }
    if (_exitOn)
        return exitKey(key, repeat);
    // Any key that gets here closes the menu and does nothing else. Standing before the menu key
    // test, it also makes that key close an open menu rather than open it again.
    if (_menuOn) {
        _closeMenu();
        return true;
    }
    if (isMenuKey(key)) {
        if (!repeat)
            _openMenu();
        return true;
    }
    if (_askOn) {
        _askKey(key, repeat);
        return true;
    }
    if (isPlayPause(key)) {
        // With the fan open the key is taken but has no effect.
        if (!_fanOn && !repeat)
            _playPause();
        return true;
    }
    if (_fanOn)
        return fanKey(key, repeat);
    return plainKey(key, modifiers, repeat);
}

// Answer 0 leaves and 1 stays. With two answers, Left and Right both swap them. Every key is
// taken, and closing the box brings back what lay below, fan included.
bool TvState::exitKey(int key, bool repeat)
{
    if (key == Qt::Key_Left || key == Qt::Key_Right) {
        _exitSel = 1 - _exitSel;
        redraw();
    } else if (isConfirm(key) && !repeat) {
        if (_exitSel == 0) {
            exitApp();
            return true;
        }
        _exitOn = false;
        redraw();
    } else if (isBack(key) && !repeat) {
        _exitOn = false;
        redraw();
    }
    return true;
}

bool TvState::plainKey(int key, int modifiers, bool repeat)
{
    Q_UNUSED(modifiers)
    if (isBack(key)) {
        if (repeat)
            return true;
        // Back undoes one layer at a time: the info bar, then a shift in time, then the player
        // itself. A shift still being chosen comes before the bar, so one press drops it.
        if (_infoOn && _shiftTarget == 0) {
            _infoTimer.stop();
            _infoOn = false;
            redraw();
        } else if (shifted() || _shiftTarget != 0) {
            // The timer goes first, or the pending shift could still take effect after the fresh
            // start.
            _shiftTimer.stop();
            _start(_i);
        } else if (_req.root) {
            // A root player has nothing to go back to, so Back shows the bar instead of closing.
            _showInfo();
        } else {
            _close();
        }
        return true;
    }
    if (isUp(key)) {
        _zap(-1);
        return true;
    }
    if (isDown(key)) {
        _zap(+1);
        return true;
    }
    if (isConfirm(key)) {
        if (!repeat)
            _openFan();
        return true;
    }
    if (isLeft(key)) {
        if (hasChannel() && (isCatchup(channel()) || _archiveItem))
            _shiftKey(-1, repeat);
        else
            _showInfo();
        return true;
    }
    if (isRight(key)) {
        // Going forward needs a shift that is running or being chosen; going back, above, can
        // start one from the live picture.
        if (hasChannel() && (shifted() || _shiftTarget != 0) && isCatchup(channel()))
            _shiftKey(+1, repeat);
        else
            _showInfo();
        return true;
    }
    if (isInfo(key)) {
        _showInfo();
        return true;
    }
    if (const int d = _digitOf(key); d >= 0) {
        _digit(d);
        return true;
    }
    return false;
}

void TvState::_zap(int direction)
{
    if (_list.isEmpty())
        return;
    const int n = int(_list.size());
    int k = _i;
    // At most once round the list: a list of separators only restarts the
    // entry it is on.
    for (int step = 0; step < n; ++step) {
        // The second n keeps the row positive when going up: with n = 5 and k = 0, -1 % 5 is -1,
        // and (-1 + 5) % 5 is 4, the last row.
        k = ((k + direction) % n + n) % n;
        if (!_list.at(k).separator)
            break;
    }
    _start(k);
}

void TvState::_digit(int value)
{
    _digitTimer.stop();
    _digits += QString::number(value);
    // Only the last four digits count: 1, 2, 3, 4, 5 leaves 2345. Each digit also starts the
    // waiting time again.
    if (_digits.size() > 4)
        _digits = _digits.right(4);
    redraw();
    _digitTimer.start(digitMs);
}

namespace {
int positionOfNumber(const QList<LiveChannel> &list, qint64 n)
{
    for (int k = 0; k < list.size(); ++k) {
        if (list.at(k).num == n && !list.at(k).separator)
            return k;
    }
    return -1;
}
} // namespace

// The playing list is searched first, so a number that also occurs elsewhere stays within it. A
// hit among all visible channels makes those the list to zap through; no hit leaves list and
// channel alone. Leading zeros do not matter, as 007 is read as 7.
void TvState::commitDigits()
{
    if (!shown())
        return;
    const qint64 n = _digits.toLongLong();
    _digits.clear();
    int at = positionOfNumber(_list, n);
    if (at < 0) {
        // Not in the list playing: all channels the lock lets through.
        QList<LiveChannel> visible = _pin.visibleAll(_all);
        at = positionOfNumber(visible, n);
        if (at >= 0) {
            _list = std::move(visible);
            _group = QStringLiteral("*");
        }
    }
    if (at >= 0) {
        _start(at);
    } else {
        QString text = _services.texts().t(QStringLiteral("no_channel"));
        // The text has a place for the number, which is taken out and the number put at the end.
        text.remove(QStringLiteral("%d"));
        _msg(text.trimmed() + QLatin1Char(' ') + QString::number(n));
    }
    redraw();
}

// A tap closes what lies over the picture, the menu before the fan, and opens the fan only when
// neither is there.
void TvState::tapPicture()
{
    if (!shown())
        return;
    if (_menuOn)
        _closeMenu();
    else if (_fanOn)
        _closeFan();
    else
        _openFan();
}

void TvState::doubleTapPicture()
{
    if (shown())
        _fullscreen();
}

void TvState::secondaryTapPicture()
{
    if (shown())
        _openMenu();
}

void TvState::wheel(int deltaY)
{
    // Over an open fan the wheel must not change the channel.
    if (!shown() || _fanOn)
        return;
    _zap(deltaY > 0 ? +1 : -1);
}

// The buttons are numbered like _exitSel: 0 leaves, any other only closes the box.
void TvState::tapExit(int button)
{
    if (!shown() || !_exitOn)
        return;
    if (button == 0) {
        exitApp();
        return;
    }
    _exitOn = false;
    redraw();
}
