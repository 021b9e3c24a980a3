/*
 * Drives the settings tab: open starts it once, select and choose change the section, and activate
 * carries out a row of the pane. Rows come from settings::sectionItems; rebuild resets the model
 * for a new section, and redraw updates it after a write or when the account facts change. Writes
 * are coroutines that wait for the store before redrawing, so the pane shows stored values. Focus
 * is requested through signals, and the home screen reaches this tab through a callback that open
 * installs and the destructor removes.
 */
#include "features/settings/settings_tab.h"

#include "core/clock.h"
#include "core/diag.h"
#include "core/i18n.h"
#include "core/services.h"
#include "core/store.h"
#include "features/diagnostics/screens.h"
#include "features/home/home_nav.h"
#include "features/parental/pin.h"
#include "features/updater/updater.h"
#include "provider/xtream_client.h"
#include "ui/controls.h"
#include "ui/navigator.h"
#include "ui/shell.h"
#include "ui/theme.h"

namespace {

// Which tab holds the home screen's settings focus, so that a tab going
// after a newer one was made leaves the newer one's in place.
struct SettingsFocusHolder {
    // Compared with this and not dereferenced, so a bare address is enough.
    const void *tab = nullptr;
};

const QString ellipsis = QStringLiteral("…");

} // namespace

SettingsTabState::SettingsTabState(QObject *parent) : SettingsTabState(qz::Services::current(), parent) {}

// The references are fetched once and kept, and the destructor still uses the services, so these
// must outlive the tab.
SettingsTabState::SettingsTabState(qz::Services &services, QObject *parent)
    : QObject(parent)
    , _services(services)
    , _store(services.store())
    , _texts(services.texts())
    , _nav(services.get<Navigator>())
    , _homeNav(services.get<HomeNav>())
    , _app(services.get<QZApp>())
    , _pin(services.get<Pin>())
    , _updater(services.get<Updater>())
{
}

SettingsTabState::~SettingsTabState()
{
    SettingsFocusHolder &holder = _services.get<SettingsFocusHolder>();
    // A tab that was never opened is not the holder either, so destroying it leaves the focus
    // callback alone.
    if (holder.tab == this) {
        holder.tab = nullptr;
        _homeNav.setSettingsFocus({});
    }
}

QObject *SettingsTabState::client() const
{
    return _client;
}

void SettingsTabState::setClient(QObject *client)
{
    if (client == _client)
        return;
    _client = client;
    emit clientChanged();
    // Before open there is nothing to redraw, as rebuild reads the client then. Later the account
    // section alone depends on it.
    if (_opened && _section == settings::AccountSection)
        redraw();
}

void SettingsTabState::setProfileKey(const QString &key)
{
    if (key == _profileKey)
        return;
    _profileKey = key;
    emit profileKeyChanged();
    if (_opened && _section == settings::AccountSection)
        redraw();
}

void SettingsTabState::setMessages(QzMessages *messages)
{
    if (messages == _messages)
        return;
    _messages = messages;
    emit messagesChanged();
}

XtreamClient *SettingsTabState::xtream() const
{
    // Null when no client is set, when it has been destroyed or when it is of another type;
    // callers must handle that.
    return qobject_cast<XtreamClient *>(_client.data());
}

// Labels are translated when this is called. The property is CONSTANT, so bindings are not told of
// a new language; chooseLanguage restarts the screens instead.
QVariantList SettingsTabState::sections() const
{
    QVariantList out;
    for (int s = 0; s < settings::sectionCount; ++s) {
        out << QVariantMap{{QStringLiteral("icon"), settings::sectionIcon(s)},
                           {QStringLiteral("label"), _texts.t(settings::sectionLabelKey(s))}};
    }
    return out;
}

QString SettingsTabState::expiryText(const std::optional<QDateTime> &expiry, const QString &unlimited)
{
    if (!expiry)
        return ellipsis;
    if (!expiry->isValid())
        return unlimited;
    // The local day can differ from the UTC one: 23:30 UTC shows as the next day at UTC+2.
    return expiry->toLocalTime().toString(QStringLiteral("yyyy-MM-dd"));
}

AccountFacts SettingsTabState::accountFacts() const
{
    AccountFacts facts;
    if (const XtreamClient *c = xtream()) {
        facts.user = c->user();
        facts.server = c->server();
    } else {
        // Without a client the facts come from the key. The split is at the first bar, so "s|a|b"
        // gives server "s" and user "a|b".
        facts.server = _profileKey.section(QLatin1Char('|'), 0, 0);
        facts.user = _profileKey.section(QLatin1Char('|'), 1);
    }
    facts.expiry = expiryText(_expiry, _texts.t(QStringLiteral("unlimited")));
    const QString name = _updater.version().name;
    facts.version = name.isEmpty() ? ellipsis : name;
    return facts;
}

void SettingsTabState::rebuild()
{
    _items.reset(settings::sectionItems(_section, _store, _texts, accountFacts()));
    if (_section == settings::AccountSection && !_accountAsked) {
        // Set before the login starts, so coming back to the section while it runs does not start
        // another. The rows are already drawn by then, and loadAccount redraws them with the
        // expiry.
        _accountAsked = true;
        loadAccount();
    }
}

// Reads the store afresh, so after a change it has to be called once the write has finished.
void SettingsTabState::redraw()
{
    _items.update(settings::sectionItems(_section, _store, _texts, accountFacts()));
}

// ---------------------------------------------------------------- menu and focus

void SettingsTabState::open()
{
    if (_opened)
        return;
    _opened = true;
    _services.get<SettingsFocusHolder>().tab = this;
    // HomeNav keeps this callback, so it holds a QPointer: a call after the tab is gone does
    // nothing.
    _homeNav.setSettingsFocus([self = QPointer<SettingsTabState>(this)] {
        if (self)
            self->focusMenu();
    });
    rebuild();
    focusLater();
}

qz::Job<> SettingsTabState::focusLater()
{
    // The section is read after the wait, so one selected in the meantime gets the focus.
    co_await _services.clock().sleep(openFocusMs);
    focusMenu();
}

void SettingsTabState::focusMenu()
{
    emit menuFocusRequested(_section);
}

void SettingsTabState::select(int section)
{
    // The test for the same section also matters when focus returns from the pane to its menu row:
    // the pane is not built again.
    if (section < 0 || section >= settings::sectionCount || section == _section)
        return;
    _section = section;
    emit sectionChanged();
    rebuild();
}

void SettingsTabState::choose(int section)
{
    // The section comes first, so the pane holds its new items when focus is requested. If it is
    // already selected, just the focus moves.
    select(section);
    emit paneFocusRequested();
}

bool SettingsTabState::menuKey(int key)
{
    switch (key) {
    case Qt::Key_Right:
        emit paneFocusRequested();
        return true;
    case Qt::Key_Down:
        // Down on the last row (4) and Up on row 0 count as used, which keeps the focus from
        // leaving the menu at its ends. Elsewhere the view moves the focus itself.
        return _section == settings::sectionCount - 1;
    case Qt::Key_Up:
        return _section == 0;
    default:
        return false;
    }
}

bool SettingsTabState::paneKey(int key)
{
    if (key != Qt::Key_Left)
        return false;
    focusMenu();
    return true;
}

// ---------------------------------------------------------------- items

void SettingsTabState::activate(int row)
{
    const QList<SettingsItem> &items = _items.items();
    if (row < 0 || row >= items.size())
        return;
    // A copy, because the work started below can replace the model's rows.
    const SettingsItem item = items.at(row);
    if (item.kind == SettingsItem::Option) {
        // These two need more than a stored value: the new language or scheme must also be applied
        // to the running screens.
        if (item.id == QLatin1String("lang"))
            chooseLanguage(item.value.toString());
        else if (item.id == QLatin1String("scheme"))
            chooseScheme(item.value.toString());
        else
            write(item.id, item.value);
        return;
    }
    if (item.kind != SettingsItem::Action)
        return;
    if (item.id == QLatin1String("update"))
        checkForUpdate();
    else if (item.id == QLatin1String("diag"))
        openDiagnostics();
    else if (item.id == QLatin1String("logout"))
        signOut();
    else if (item.id == QLatin1String("autostart") || item.id == QLatin1String("show_buf"))
        toggle(item.id);
    else if (item.id == QLatin1String("pin"))
        _pin.change(xtream(), Pin::Asker{_messages, tasks().token()});
}

// The parameters are taken by value, because the coroutine can outlive the row they came from. An
// int such as 125 goes to setInteger, a text such as "mono" to setText.
qz::Job<> SettingsTabState::write(QString pref, QVariant value)
{
    if (value.typeId() == QMetaType::Int)
        co_await _store.setInteger(pref, value.toInt());
    else
        co_await _store.setText(pref, value.toString());
    redraw();
}

// Flips what the store holds now, not what the row shows. Any id but "autostart" means show_buf,
// and activate passes no others.
qz::Job<> SettingsTabState::toggle(QString id)
{
    if (id == QLatin1String("autostart"))
        co_await _store.setAutostart(!_store.autostart());
    else
        co_await _store.setShowBuf(!_store.showBuf());
    redraw();
}

qz::Job<> SettingsTabState::chooseLanguage(QString code)
{
    // Stored first, then set in the texts, then the restart, so the new screens find both in
    // place. No redraw is needed.
    co_await _store.setLang(code);
    _texts.setLang(code);
    Diag::add(QStringLiteral("settings lang ") + (code.isEmpty() ? QStringLiteral("auto") : code));
    // Every screen is built again in the new language.
    _app.restart();
}

qz::Job<> SettingsTabState::chooseScheme(QString id)
{
    co_await _store.setScheme(id);
    // The scheme has to be set before refresh, which makes the screens read their colours; redraw
    // then moves the mark to the chosen row.
    qzSetScheme(id);
    // Every screen reads its colours again; screens, scroll and focus stay.
    _app.refresh();
    redraw();
}

qz::Job<> SettingsTabState::loadAccount()
{
    XtreamClient *c = xtream();
    if (!c)
        co_return;
    try {
        const Account account = co_await c->login();
        _expiry = account.expiry;
    } catch (const std::exception &) {
        // The expiry stays "…".
        co_return;
    }
    // The user may have changed section during the login. The expiry is kept either way and shows
    // when the account section is next built.
    if (_section == settings::AccountSection)
        redraw();
}

qz::Job<> SettingsTabState::checkForUpdate()
{
    const std::optional<UpdateInfo> info = co_await _updater.check();
    if (!info) {
        // The message bar may have gone while the check ran; its QPointer is then null.
        if (_messages)
            _messages->show(_texts.t(QStringLiteral("up_to_date")));
        co_return;
    }
    UpdateScreen screen;
    // Ties the offer to this tab's task scope. The lambda holds a QPointer, so it returns null
    // once the bar is destroyed.
    screen.stop = tasks().token();
    screen.messages = [m = _messages] { return m.data(); };
    _updater.offer(screen, *info);
}

qz::Job<> SettingsTabState::openDiagnostics()
{
    co_await _nav.open(diagnostics::diagScreen);
}

qz::Job<> SettingsTabState::signOut()
{
    // Waits for the logout to finish, so the restarted screens begin from the signed-out store.
    co_await _store.logout();
    Diag::add(QStringLiteral("settings logout"));
    _app.restart();
}
