/*
 * Keeps navigation requests and callbacks that outlive single screens, one object per services
 * object. Setters signal only real changes, so writing the same value again wakes no binding.
 */
#include "features/home/home_nav.h"

#include "core/services.h"

HomeNav::HomeNav(qz::Services &, QObject *parent) : QObject(parent) {}

HomeNav *HomeNav::create(QQmlEngine *, QJSEngine *)
{
    HomeNav *nav = &get();
    // The services object holds this instance; without this the QML engine would take ownership
    // and could delete it.
    QJSEngine::setObjectOwnership(nav, QJSEngine::CppOwnership);
    return nav;
}

HomeNav &HomeNav::get()
{
    return qz::Services::current().get<HomeNav>();
}

void HomeNav::setPlayerCover(int cover)
{
    if (cover == _playerCover)
        return;
    _playerCover = cover;
    emit playerCoverChanged();
}

void HomeNav::setReopenPlayer(bool on)
{
    if (on == _reopenPlayer)
        return;
    _reopenPlayer = on;
    emit reopenPlayerChanged();
}

void HomeNav::setOpenWithMenu(bool on)
{
    if (on == _openWithMenu)
        return;
    _openWithMenu = on;
    emit openWithMenuChanged();
}

bool HomeNav::runSettingsFocus()
{
    if (!_settingsFocus)
        return false;
    _settingsFocus();
    return true;
}

bool HomeNav::runUpdateCheck()
{
    if (!_updateCheck)
        return false;
    _updateCheck();
    return true;
}
