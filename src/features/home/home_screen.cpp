/*
 * Decides which home sections are on offer and which is current, and turns rail choices, player
 * actions and Back into changes of section. After construction each change goes through
 * setCurrent(), whose bodyChanged() makes the view read bodyView and bodyProps again. Reopening
 * the player is a request left in HomeNav for the live browser to pick up. Delayed focus moves
 * check shown(), so the view must have set screenKey by the time they fire.
 */
#include "features/home/home_screen.h"

#include "core/clock.h"
#include "core/diag.h"
#include "core/i18n.h"
#include "core/services.h"
#include "core/store.h"
#include "features/home/home_nav.h"
#include "features/home/screens.h"
#include "platform/host_services.h"
#include "provider/xtream_client.h"
#include "ui/navigator.h"

#include <algorithm>

namespace {
const QString kHome = QStringLiteral("home");
const QString kLive = QStringLiteral("live");
const QString kRadio = QStringLiteral("radio");
const QString kSettings = QStringLiteral("settings");
} // namespace

// Statics in one file are initialised in order of definition, so the k constants must stay above
// this list.
const QStringList HomeScreenState::allSections = {kHome, kLive, kRadio, QStringLiteral("movies"),
                                                  QStringLiteral("series"), kSettings};

HomeScreenState::HomeScreenState(QObject *parent) : HomeScreenState(qz::Services::current(), parent) {}

HomeScreenState::HomeScreenState(qz::Services &services, QObject *parent)
    : QObject(parent)
    , _services(services)
    , _store(services.store())
    , _nav(services.get<Navigator>())
    , _homeNav(services.get<HomeNav>())
    , _texts(services.texts())
{
    // Chosen before update(), which then finds it on offer and neither logs nor announces a change
    // of section.
    _current = _store.autostart() ? kLive : kHome;
    update();
    // The settings tab may switch "autostart": the Home section comes and goes with it.
    connect(&_store, &Store::changed, this, [this](const QString &key) {
        if (key == QLatin1String("autostart"))
            update();
    });
}

HomeScreenState::~HomeScreenState() = default;

void HomeScreenState::setScreenKey(int key)
{
    if (key == _screenKey)
        return;
    _screenKey = key;
    emit screenKeyChanged();
}

void HomeScreenState::setProfile(const QVariant &profile)
{
    const Profile p = profile.value<Profile>();
    if (p == _profile)
        return;
    _profile = p;
    // A client of another account would mix two accounts' lists.
    delete std::exchange(_client, nullptr);
    emit profileChanged();
}

XtreamClient *HomeScreenState::client()
{
    // Null as long as the profile has no server, so callers must check. The client is a child of
    // this object and goes with it at the latest.
    if (!_client && !_profile.server.isEmpty())
        _client = new XtreamClient(_profile.server, _profile.user, _profile.pass, this);
    return _client;
}

QObject *HomeScreenState::clientObject()
{
    return client();
}

void HomeScreenState::update()
{
    // With autostart on and no station found, this gives live, movies, series, settings. Live and
    // settings pass no condition, so the list is never empty and first() below is valid.
    QStringList present;
    for (const QString &s : allSections) {
        if (s == kHome && _store.autostart())
            continue;
        if (s == kRadio && !_hasRadio)
            continue;
        present << s;
    }
    if (present != _sections) {
        _sections = present;
        emit sectionsChanged();
    }
    // Switching autostart on while Home is current lands here and moves to live.
    if (!_sections.contains(_current))
        setCurrent(_sections.first());
}

// With `anew` the same section gets a fresh body: bodyChanged() is emitted without
// currentChanged().
void HomeScreenState::setCurrent(const QString &section, bool anew)
{
    if (section == _current && !anew)
        return;
    const bool changed = section != _current;
    _current = section;
    if (changed) {
        // Which section a user was in says much when a report comes in.
        Diag::add(QStringLiteral("home section ") + section);
        emit currentChanged();
    }
    emit bodyChanged();
}

void HomeScreenState::setReturnToPlayer(bool on)
{
    if (on == _returnToPlayer)
        return;
    _returnToPlayer = on;
    emit returnToPlayerChanged();
}

QUrl HomeScreenState::bodyView() const
{
    return home::sectionView(_current).view;
}

// Not const, because asking for the client may create it. Live and radio get the same `radio`
// property, false for one and true for the other.
QVariantMap HomeScreenState::bodyProps()
{
    QVariantMap props{{QStringLiteral("client"), QVariant::fromValue(clientObject())},
                      {QStringLiteral("profileKey"), profileKey()}};
    if (_current == kLive || _current == kRadio)
        props.insert(QStringLiteral("radio"), _current == kRadio);
    if (_current == kSettings)
        props.insert(QStringLiteral("backToPlayer"), _returnToPlayer);
    if (home::sectionView(_current).standIn)
        props.insert(QStringLiteral("section"), _current);
    return props;
}

bool HomeScreenState::shown() const
{
    // Key 0 means the view has not set one yet, which counts as not shown.
    return _screenKey != 0 && _nav.top() == _screenKey;
}

void HomeScreenState::open()
{
    if (_opened)
        return;
    _opened = true;
    Diag::add(QStringLiteral("home open ") + _current);
    checkForUpdateLater();
    lookForRadio();
    // The live browser places the focus itself; any other first section
    // gets it as if it had been chosen.
    if (_current != kLive)
        moveIntoBody();
}

void HomeScreenState::select(const QString &section)
{
    if (!_sections.contains(section))
        return;
    // Coming to live from another section resumes the player if there is one to return to or this
    // profile has a last channel; otherwise the plain channel list opens below.
    if (section == kLive && _current != kLive
        && (_returnToPlayer || _store.lastChannel(profileKey()).has_value())) {
        goBackToPlayer();
        return;
    }
    setReturnToPlayer(false);
    setCurrent(section);
    if (section != kLive)
        moveIntoBody();
}

void HomeScreenState::goBackToPlayer()
{
    // Both requests must be in place before setCurrent(), whose signal brings up the browser that
    // reads them.
    _homeNav.setReopenPlayer(true);
    _homeNav.setOpenWithMenu(true);
    setReturnToPlayer(false);
    // A new live browser, which acts on the request as it starts.
    setCurrent(kLive, true);
}

void HomeScreenState::openLive()
{
    setReturnToPlayer(false);
    setCurrent(kLive);
}

void HomeScreenState::onAction(const QString &action)
{
    if (action == QLatin1String("exit")) {
        leave();
        return;
    }
    // Handled apart from the other sections: outside the radio this action changes nothing.
    if (action == kLive) {
        // From the radio the player comes back on the last television channel.
        if (_current == kRadio) {
            _homeNav.setReopenPlayer(true);
            setReturnToPlayer(false);
            setCurrent(kLive);
        }
        return;
    }
    if (!_sections.contains(action))
        return;
    setCurrent(action);
    // Back then reopens the player from the chosen section, but asks about leaving when Home was
    // chosen.
    setReturnToPlayer(action != kHome);
    moveIntoBody();
}

void HomeScreenState::back()
{
    if (_returnToPlayer)
        goBackToPlayer();
    else
        askExit();
}

// Up on the first tile and Down on the last are swallowed so that the focus stays in the rail.
// Right is swallowed only in settings, even if no focus action is registered; elsewhere it passes
// on.
bool HomeScreenState::railKey(int key, const QString &tile)
{
    if (_sections.isEmpty())
        return false;
    switch (key) {
    case Qt::Key_Up:
        return tile == _sections.first();
    case Qt::Key_Down:
        return tile == _sections.last();
    case Qt::Key_Right:
        if (_current != kSettings)
            return false;
        _homeNav.runSettingsFocus();
        return true;
    default:
        return false;
    }
}

void HomeScreenState::leave()
{
    Diag::add(QStringLiteral("app exit"));
    // The host of this system answers nothing on the channel: the window
    // closes, and the program ends with it.
    if (!Host::get().channel(QStringLiteral("exit")).isValid())
        Host::get().closeWindow();
}

// The body gets the focus after 350 ms and its first control 50 ms later, at 400 ms in all. Each
// wait is followed by a fresh shown() check, since another screen may have come on top meanwhile.
qz::Job<> HomeScreenState::moveIntoBody()
{
    const qz::StopToken move = _bodyMove.next(tasks().token());
    co_await qz::until(move, _services.clock().sleep(bodyFocusMs));
    if (!shown())
        co_return;
    emit focusBody();
    co_await qz::until(move, _services.clock().sleep(firstControlMs));
    if (!shown())
        co_return;
    emit focusFirstControl();
}

qz::Job<> HomeScreenState::lookForRadio()
{
    XtreamClient *c = client();
    if (!c)
        co_return;
    try {
        const QList<LiveChannel> all = co_await c->liveAll();
        // One station is enough; update() then adds the section without moving the current one.
        if (std::any_of(all.cbegin(), all.cend(), [](const LiveChannel &ch) { return ch.radio; })) {
            _hasRadio = true;
            update();
        }
    } catch (const std::exception &) {
        // Without the list there is simply no Radio section.
    }
}

qz::Job<> HomeScreenState::checkForUpdateLater()
{
    co_await _services.clock().sleep(updateCheckMs);
    _homeNav.runUpdateCheck();
}

qz::Job<> HomeScreenState::askExit()
{
    // A second Back while the question is open must not stack another one.
    if (_asking)
        co_return;
    _asking = true;
    const std::optional<int> chosen = co_await _nav.ask(
        _texts.t(QStringLiteral("exit_q")), {_texts.t(QStringLiteral("exit")), _texts.t(QStringLiteral("cancel"))}, {}, 1);
    _asking = false;
    // Answer 0 is "exit". Cancel is 1, and a question closed without an answer holds no value,
    // which never equals 0.
    if (chosen == 0)
        leave();
}
