// The channel list overlay (the "fan"): navigation, categories, channels and
// the guide of the chosen channel, and the keys and taps that move in it.
#include "features/player/tv_state.h"

#include "core/diag.h"
#include "features/parental/pin.h"
#include "features/player/tv_columns.h"
#include "provider/xtream_client.h"

namespace {

bool isConfirmKey(int k)
{
    return k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Select;
}
bool isBackKey(int k)
{
    return k == Qt::Key_Escape || k == Qt::Key_Backspace || k == Qt::Key_Back;
}

int stepOf(int k)
{
    switch (k) {
    case Qt::Key_Up: return -1;
    case Qt::Key_Down: return 1;
    case Qt::Key_PageUp: return -TvState::pageStep;
    case Qt::Key_PageDown: return TvState::pageStep;
    default: return 0;
    }
}

// Skips separators even when their id matches and gives the first hit, or -1 if the channel is not
// in the list.
int positionOf(const QList<LiveChannel> &list, qint64 id)
{
    for (int k = 0; k < list.size(); ++k) {
        if (list.at(k).streamId == id && !list.at(k).separator)
            return k;
    }
    return -1;
}

} // namespace

// One width per column, from the navigation to the details of a programme. The last takes whatever
// is left, so the open columns fill w: with w = 1000, column 2 gives 0, 150, 280, 270 and 300,
// column 3 gives 0, 0, 220, 300 and 480. The navigation keeps its fixed width whatever w is.
QList<qreal> TvState::fanWidths(qreal w, int column) const
{
    // Radio has no guide: always laid out as with the categories focused.
    if (_radioMode || column < 2)
        return {qreal(navColW), 0.20 * w, 0.32 * w, 0, 0};
    if (column == 2)
        return {0, 0.15 * w, 0.28 * w, 0.27 * w, w - 0.70 * w};
    return {0, 0, 0.22 * w, 0.30 * w, w - 0.52 * w};
}

void TvState::_openFan()
{
    if (!shown())
        return;
    // Browsing works on copies: _pGroup and _pList change with the chosen category, while _group
    // and _list go on serving the zapping until _playFromFan() copies the browsed pair back.
    _pGroup = _group;
    _pList = _list;
    _channelColumn->reset();
    // A playing group that is not among the categories leaves the first row selected.
    _groupSel = 0;
    for (int k = 0; k < _req.groups.size(); ++k) {
        if (_req.groups.at(k).id == _group) {
            _groupSel = k;
            break;
        }
    }
    _chanSel = std::max(_i, 0);
    const QString mode = _radioMode ? QStringLiteral("radio") : QStringLiteral("live");
    _navSel = 0;
    for (int k = 0; k < _nav.size(); ++k) {
        if (_nav.at(k).key == mode)
            _navSel = k;
    }
    _epgChannel.reset();
    _epgList.clear();
    _epgSel = 0;
    _guideColumn->reset();
    _groupColumn->refresh();
    _fanCol = 2;
    _infoTimer.stop();
    _infoOn = false;
    _fanOn = true;
    redraw();
    // Called with the row already selected, it counts as a move down, so it steps off a separator.
    // It also starts the timer for the guide.
    _selC(_chanSel);
    _fanTimer.start(fanMs);
    emit centreColumn(1, _groupSel, false);
    emit centreColumn(2, _chanSel, false);
}

// Also drops the exit box and stops the guide timer, so a guide still waiting for its delay is not
// asked for. What was browsed needs no clearing, as _openFan() overwrites it.
void TvState::_closeFan()
{
    _fanTimer.stop();
    _guideTimer.stop();
    _fanOn = false;
    _exitOn = false;
    redraw();
}

void TvState::_armFan()
{
    _fanTimer.stop();
    _fanTimer.start(fanMs);
}

// Clamps the wanted row, then walks over separators in the direction of the move. If it meets the
// end of the list on a separator, nothing changes: with a separator at row 0 and the selection on
// row 1, Up asks for row 0, cannot go further and leaves row 1 selected.
void TvState::_selC(int index)
{
    if (_pList.isEmpty())
        return;
    const int n = int(_pList.size());
    int d = std::clamp(index, 0, n - 1);
    const int direction = index < _chanSel ? -1 : 1;
    while (_pList.at(d).separator && d + direction >= 0 && d + direction < n)
        d += direction;
    if (_pList.at(d).separator)
        return;
    _chanSel = d;
    redraw();
    emit centreColumn(2, d, true);
    // Each move starts the delay again, so running through the list does not ask for a guide at
    // every row passed.
    _guideTimer.stop();
    _guideTimer.start(guideMs);
}

void TvState::loadGuideOfSelection()
{
    if (!shown() || _pList.isEmpty())
        return;
    guideOfSelection(_pList.at(std::clamp(_chanSel, 0, int(_pList.size()) - 1)).streamId);
}

// The selection can move, or the list be replaced, while the guide loads. The row is therefore
// read again after the wait and compared by channel id; an answer for another channel is not
// shown, though _loadEpg() has cached it if the fetch succeeded.
qz::Job<> TvState::guideOfSelection(qint64 id)
{
    const QList<EpgItem> items = co_await _loadEpg(id);
    if (!shown() || _pList.isEmpty())
        co_return;
    const LiveChannel &at = _pList.at(std::clamp(_chanSel, 0, int(_pList.size()) - 1));
    if (at.streamId != id)
        co_return;
    setEpg(at, items);
}

// Selects the programme running now, or the first row if none is. Programme times are in seconds
// and now() in milliseconds. The stop time is exclusive: with programmes 100 to 200 and 200 to
// 300, t = 200 selects the second.
void TvState::setEpg(const LiveChannel &ch, QList<EpgItem> items)
{
    _epgChannel = ch;
    _epgList = std::move(items);
    _epgSel = 0;
    const qint64 t = now() / 1000;
    for (int k = 0; k < _epgList.size(); ++k) {
        if (_epgList.at(k).start <= t && t < _epgList.at(k).stop) {
            _epgSel = k;
            break;
        }
    }
    _guideColumn->reset();
    // What the guide column offered tells much when catch-up goes wrong.
    Diag::add(QStringLiteral("win guide %1: %2").arg(ch.streamId).arg(_epgList.size()));
    redraw();
    emit centreColumn(3, _epgSel, false);
}

// Shows a category's channels while the focus stays in the categories and the playing list is
// untouched. The first row that is no separator gets selected; a list of separators alone ends on
// its last row, which _playFromFan() refuses to play.
void TvState::_selG(int index)
{
    if (_req.groups.isEmpty())
        return;
    _groupSel = std::clamp(index, 0, int(_req.groups.size()) - 1);
    _pGroup = _req.groups.at(_groupSel).id;
    _pList = _chOf(_pGroup);
    _channelColumn->reset();
    _groupColumn->refresh();
    _chanSel = _pList.isEmpty() ? 0 : int(_pList.size()) - 1;
    for (int k = 0; k < _pList.size(); ++k) {
        if (!_pList.at(k).separator) {
            _chanSel = k;
            break;
        }
    }
    redraw();
    emit centreColumn(1, _groupSel, true);
    emit channelColumnTop();
}

// The two special keys filter all channels through the lock, any other key is a category id. The
// order of _all is kept.
QList<LiveChannel> TvState::_chOf(const QString &key) const
{
    if (key == QLatin1String("*"))
        return _pin.visibleAll(_all);
    if (key == QLatin1String("fav")) {
        QList<LiveChannel> out;
        for (const LiveChannel &c : _pin.visibleAll(_all)) {
            if (_favs.contains(c.streamId))
                out << c;
        }
        return out;
    }
    // An empty list lets _selG() move across a locked category without showing its channels;
    // _grpOpen() is the way in.
    if (_pin.lockedId(key))
        return {};
    QList<LiveChannel> out;
    for (const LiveChannel &c : _all) {
        if (c.categoryId == key)
            out << c;
    }
    return out;
}

// Confirming a category, unlike moving over it, asks for the PIN where needed and takes the focus
// on to the channels. A refused PIN leaves selection and column as they were.
qz::Job<> TvState::_grpOpen(int index)
{
    if (_req.groups.isEmpty())
        co_return;
    const int at = std::clamp(index, 0, int(_req.groups.size()) - 1);
    const QString key = _req.groups.at(at).id;
    if (const std::optional<Category> cat = _pin.byId(key); cat && _pin.locked(*cat)) {
        // No closing by itself while the PIN is asked for.
        _fanTimer.stop();
        const bool ok = co_await _pin.unlock(_client.data(), *cat, Pin::Asker{_pinMessages, tasks().token()});
        // The fan may have been closed during the question, and then its timer must stay off.
        if (_fanOn)
            _armFan();
        emit focusWanted();
        if (!ok || !shown())
            co_return;
    }
    _selG(at);
    _fanCol = 2;
    redraw();
}

void TvState::_playFromFan()
{
    if (_pList.isEmpty())
        return;
    const LiveChannel c = _pList.at(std::clamp(_chanSel, 0, int(_pList.size()) - 1));
    if (c.separator)
        return;
    // Asked before _list is replaced below, because _i still counts rows of the old list here.
    const bool same = hasChannel() && channelId() == c.streamId;
    _group = _pGroup;
    _list = _pList;
    _closeFan();
    const int k = std::max(positionOf(_list, c.streamId), 0);
    // The channel already playing goes on undisturbed unless it needs a
    // fresh start.
    if (!same || _failed || _loading || _shiftStart != 0 || _archiveItem) {
        _start(k);
    } else {
        // The same channel can sit elsewhere in the new list, say row 40 of all channels and row 3
        // of its category. Moving _i along makes the next zap start from the new neighbours
        // without interrupting the picture.
        _i = k;
        redraw();
    }
}

void TvState::openExitBox()
{
    _exitOn = true;
    // 1 is the answer that stays, so a hasty confirm only closes the box.
    _exitSel = 1;
    redraw();
}

// An entry for the mode already on screen just moves the focus to the categories. Any other entry
// is left in _action, set before the player closes.
void TvState::_navGo(int index)
{
    if (index < 0 || index >= _nav.size() || !shown())
        return;
    const QString key = _nav.at(index).key;
    if (key == QLatin1String("exit")) {
        openExitBox();
        return;
    }
    if (key == (_radioMode ? QLatin1String("radio") : QLatin1String("live"))) {
        _fanCol = 1;
        redraw();
        return;
    }
    _action = key;
    _close();
}

// Takes every key while the fan is open, known or not, so none reaches the plain picture. Left
// goes back one column at a time; Back closes the fan from any column but the navigation, where it
// asks about leaving or closes the player.
bool TvState::fanKey(int key, bool repeat)
{
    _armFan();
    if (isBackKey(key)) {
        if (repeat)
            return true;
        if (_fanCol != 0)
            _closeFan();
        else if (_req.root)
            openExitBox();
        else
            _close();
        return true;
    }
    if (key == Qt::Key_Left) {
        if (_fanCol > 0) {
            --_fanCol;
            redraw();
        }
        return true;
    }
    if (key == Qt::Key_Right) {
        // The guide column can be entered only once it has rows, and never for radio.
        if (_fanCol < 2 || (_fanCol == 2 && !_epgList.isEmpty() && !_radioMode)) {
            ++_fanCol;
            redraw();
        }
        return true;
    }
    const int step = stepOf(key);
    // The confirm key that opened the fan may still be held down; its repeats must not play a
    // channel straight away.
    const bool confirm = isConfirmKey(key) && !repeat;
    switch (_fanCol) {
    case 0:
        if (step != 0 && !_nav.isEmpty()) {
            _navSel = std::clamp(_navSel + step, 0, int(_nav.size()) - 1);
            redraw();
            emit centreColumn(0, _navSel, true);
        } else if (confirm) {
            _navGo(_navSel);
        }
        break;
    case 1:
        if (step != 0)
            _selG(_groupSel + step);
        else if (confirm)
            _grpOpen(_groupSel);
        break;
    case 2:
        if (step != 0)
            _selC(_chanSel + step);
        else if (confirm)
            _playFromFan();
        break;
    default:
        if (_epgList.isEmpty())
            break;
        if (step != 0) {
            _epgSel = std::clamp(_epgSel + step, 0, int(_epgList.size()) - 1);
            redraw();
            emit centreColumn(3, _epgSel, true);
        } else if (confirm) {
            _epgGo(_epgList.at(_epgSel));
        }
        break;
    }
    return true;
}

void TvState::tapNav(int index)
{
    if (shown() && _fanOn)
        _navGo(index);
}

void TvState::tapGroup(int index)
{
    if (shown() && _fanOn)
        _grpOpen(index);
}

void TvState::tapChannel(int index)
{
    if (!shown() || !_fanOn || index < 0 || index >= _pList.size() || _pList.at(index).separator)
        return;
    // The first tap on a row selects it and the next one plays it. A row selected by keys plays at
    // the first tap.
    if (index == _chanSel) {
        _playFromFan();
        return;
    }
    _selC(index);
    _fanCol = 2;
    redraw();
}

void TvState::tapGuide(int index)
{
    if (!shown() || !_fanOn || index < 0 || index >= _epgList.size())
        return;
    _epgSel = index;
    _fanCol = 3;
    redraw();
}

// Asks for a channel's running programme unless the full guide is cached, a request is on its way,
// or a recent short answer still covers this moment. A recent answer whose programmes have ended
// is asked for again.
void TvState::_wantNow(qint64 id)
{
    if (_radioMode || !_client || !shown())
        return;
    if (_epgCache.contains(id) || _nowPending.contains(id))
        return;
    if (const auto it = _nowCache.constFind(id);
        it != _nowCache.constEnd() && now() - it->fetchedAt < nowFreshMs && _nowOf(id))
        return;
    _nowPending.insert(id);
    _nowQueue.append(id);
    _nowPump();
}

// Keeps at most nowRunning requests going. An id stays in _nowPending from queueing to the end of
// its fetch, so it cannot be queued twice. Wishes 1, 2, 3 are served as 3, 2, 1.
void TvState::_nowPump()
{
    // The newest wish first: the rows on screen fill before those scrolled past.
    while (_nowActive < nowRunning && !_nowQueue.isEmpty()) {
        const qint64 id = _nowQueue.takeLast();
        ++_nowActive;
        fetchNow(id);
    }
}

qz::Job<> TvState::fetchNow(qint64 id)
{
    const qz::StopToken mine = tasks().token();
    QList<EpgItem> items;
    try {
        if (_client)
            items = co_await _client->shortEpg(id, 2);
    } catch (const qz::Cancelled &) {
        // Only the end of this state's own tasks stops the job here. A request cancelled for
        // another reason counts as no answer, and the bookkeeping below still runs.
        if (mine.stopped())
            throw;
    } catch (const std::exception &) {
        // No programme for now; the row asks again when it is drawn later.
    }
    _nowCache.insert(id, CachedGuide{now(), items});
    // The slot must be free before _nowPump() runs at the end, or the next wish in the queue would
    // not start.
    --_nowActive;
    _nowPending.remove(id);
    if (shown()) {
        _channelColumn->refreshChannel(id);
        if (hasChannel() && channelId() == id)
            redraw();
    }
    _nowPump();
}
