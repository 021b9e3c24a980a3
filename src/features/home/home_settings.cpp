/*
 * Opens the diagnostics screen and signs the user out from the fallback settings page, and turns
 * the home navigation's settings focus callback into a signal for the view.
 */
#include "features/home/home_settings.h"

#include "core/diag.h"
#include "core/services.h"
#include "core/store.h"
#include "features/diagnostics/screens.h"
#include "features/home/home_nav.h"
#include "ui/navigator.h"
#include "ui/shell.h"

HomeSettingsState::HomeSettingsState(QObject *parent) : HomeSettingsState(qz::Services::current(), parent) {}

HomeSettingsState::HomeSettingsState(qz::Services &services, QObject *parent)
    : QObject(parent)
    , _store(services.store())
    , _nav(services.get<Navigator>())
    , _homeNav(services.get<HomeNav>())
    , _app(services.get<QZApp>())
{
    _homeNav.setSettingsFocus([this] { emit focusRequested(); });
}

HomeSettingsState::~HomeSettingsState()
{
    // The callback captures this, so it must not outlive the object.
    _homeNav.setSettingsFocus({});
}

void HomeSettingsState::openDiagnostics()
{
    _nav.open(diagnostics::diagScreen);
}

void HomeSettingsState::signOut()
{
    runSignOut();
}

qz::Job<> HomeSettingsState::runSignOut()
{
    Diag::add(QStringLiteral("app sign out"));
    // The restart waits for the logout, so the new run finds it done.
    co_await _store.logout();
    _app.restart();
}
