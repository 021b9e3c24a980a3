/*
 * Takes one text or a saved profile to a signed-in account. A playlist link goes from runEdit() to
 * signInDirect(); other text goes to runContinue(), which resolves the server and opens the
 * activation screen; a saved profile goes through runProfile(). The public methods refuse to start
 * while _busy or _editing is set, and the coroutines set and clear these flags around their waits.
 * loginWith() and askUserPass() stand outside the class because the activation screen uses them
 * too.
 */
#include "features/signin/login_screen.h"

#include "core/diag.h"
#include "core/i18n.h"
#include "core/services.h"
#include "core/store.h"
#include "features/signin/input_page.h"
#include "features/signin/screens.h"
#include "provider/xtream_client.h"
#include "ui/navigator.h"

namespace {

// The error's kind picks the translation: a kind "x" looks up "err_x".
QString errorText(const XtreamError &e)
{
    return qz::t(QStringLiteral("err_") + e.kind());
}

} // namespace

// The texts are taken by value because a coroutine outlives the call expression; the store is a
// reference and must live until the coroutine ends.
QCoro::Task<std::optional<QString>> loginWith(Store &store, QString server, QString user, QString pass, QString op)
{
    XtreamClient client(server, user, pass);
    try {
        co_await client.login();
    } catch (const XtreamError &e) {
        Diag::add(QStringLiteral("login fail ") + client.server() + QLatin1Char(' ') + e.text());
        co_return errorText(e);
    }
    Profile p;
    p.name = user;
    // Saved as the client reports it, which need not be the text that was passed in.
    p.server = client.server();
    p.user = user;
    p.pass = pass;
    p.op = op;
    // Outside the try block, so a failing save reaches the caller as an exception and not as a
    // provider error text.
    co_await store.saveProfile(p);
    Diag::add(QStringLiteral("login ok ") + p.server);
    co_return std::nullopt;
}

qz::Job<std::optional<std::pair<QString, QString>>> askUserPass(Navigator &nav, qz::StopToken stop)
{
    QString user;
    // Repeats until both texts are filled in. Cancelling either page ends it with nothing.
    for (;;) {
        InputPageSetup userPage;
        userPage.step = 1;
        userPage.steps = 2;
        userPage.title = qz::t(QStringLiteral("user"));
        // Holds the name from the round before, so an empty password does not cost the user the
        // typing.
        userPage.text = user;
        const std::optional<QString> typed = co_await openInputPage(nav, userPage);
        if (!typed)
            co_return std::nullopt;
        user = typed->trimmed();
        // A name of nothing but spaces is asked for again.
        if (user.isEmpty())
            continue;

        InputPageSetup passPage;
        passPage.step = 2;
        passPage.steps = 2;
        passPage.title = qz::t(QStringLiteral("pass"));
        passPage.password = true;
        const std::optional<QString> pass = co_await openInputPage(nav, passPage);
        if (!pass)
            co_return std::nullopt;
        // The password is not trimmed, since spaces may belong to it; only a completely empty one
        // starts the next round.
        if (!pass->isEmpty())
            co_return std::make_pair(user, *pass);
    }
}

LoginScreenState::LoginScreenState(QObject *parent) : LoginScreenState(qz::Services::current(), parent) {}

LoginScreenState::LoginScreenState(qz::Services &services, QObject *parent)
    : QObject(parent), _services(services), _store(services.store()), _nav(services.get<Navigator>())
{
    connect(&_store, &Store::changed, this, [this](const QString &key) {
        if (key == QLatin1String("profiles"))
            emit profilesChanged();
    });
}

// Builds the list for the view without the password; the key is what the view hands back to
// useProfile() and removeProfile().
QVariantList LoginScreenState::profiles() const
{
    QVariantList out;
    for (const Profile &p : _store.profiles()) {
        out << QVariantMap{
            {QStringLiteral("name"), p.name},
            {QStringLiteral("server"), p.server},
            {QStringLiteral("user"), p.user},
            {QStringLiteral("op"), p.op},
            {QStringLiteral("key"), p.key()},
        };
    }
    return out;
}

// Gives a copy, so the coroutines keep their profile even when the stored list changes while they
// wait. An unknown key gives nothing, and the callers then do nothing.
std::optional<Profile> LoginScreenState::profileOf(const QString &key) const
{
    for (const Profile &p : _store.profiles()) {
        if (p.key() == key)
            return p;
    }
    return std::nullopt;
}

void LoginScreenState::setBusy(bool b)
{
    if (_busy == b)
        return;
    _busy = b;
    emit busyChanged();
}

void LoginScreenState::setError(const QString &e)
{
    if (_error == e)
        return;
    _error = e;
    emit errorChanged();
}

void LoginScreenState::setEntered(const QString &e)
{
    if (_entered == e)
        return;
    _entered = e;
    emit enteredChanged();
}

void LoginScreenState::edit()
{
    // Guards the entry from the view only. runEdit() and runContinue() call each other directly,
    // past this test.
    if (_busy || _editing)
        return;
    runEdit();
}

void LoginScreenState::proceed()
{
    if (_busy || _editing)
        return;
    runContinue();
}

void LoginScreenState::useProfile(const QString &key)
{
    if (_busy || _editing)
        return;
    if (auto p = profileOf(key))
        runProfile(*p);
}

void LoginScreenState::removeProfile(const QString &key)
{
    if (_busy || _editing)
        return;
    if (auto p = profileOf(key))
        runRemove(*p);
}

qz::Job<> LoginScreenState::runEdit()
{
    InputPageSetup setup;
    setup.step = 1;
    setup.steps = 2;
    setup.title = qz::t(QStringLiteral("server_or_code"));
    setup.text = _entered;
    setup.hint = qz::t(QStringLiteral("server_hint"));
    setup.note = qz::t(QStringLiteral("link_hint"));
    setup.address = true;
    _editing = true;
    const std::optional<QString> typed = co_await openInputPage(_nav, setup);
    _editing = false;
    // Cancelled: the text entered before stays as it was.
    if (!typed) {
        emit focusRequested(QStringLiteral("field"));
        co_return;
    }
    setError({});
    // Must be tried before the text is kept: a link holds a password, and so it never gets into
    // _entered, which the view can read.
    if (auto link = playlistLink(*typed)) {
        co_await signInDirect(*link);
        co_return;
    }
    setEntered(typed->trimmed());
    emit focusRequested(QStringLiteral("button"));
    co_await runContinue();
}

qz::Job<> LoginScreenState::runContinue()
{
    const QString text = _entered.trimmed();
    // With nothing entered, the input page comes first. It leads back here after a text is typed,
    // so submitting blanks opens the page again until the user types something or cancels.
    if (text.isEmpty()) {
        co_await runEdit();
        co_return;
    }
    // An operator code is kept in upper case for the profile, so "ab" would be stored as "AB" if
    // it is a code; for an address op stays empty.
    const QString op = XtreamClient::isOpCode(text) ? text.toUpper() : QString();
    setBusy(true);
    setError({});
    QString server;
    try {
        server = co_await XtreamClient::resolveServer(text, tasks().token());
    } catch (const XtreamError &e) {
        Diag::add(QStringLiteral("login resolve ") + e.text());
        setBusy(false);
        setError(errorText(e));
        co_return;
    } catch (const std::exception &) {
        // A failure that is not the provider's ends quietly, with no error text.
        setBusy(false);
        co_return;
    }
    setBusy(false);
    // Resumes when the activation screen has closed, and only then gives the focus back to the
    // button.
    co_await _nav.open(signin::activateScreen, {{QStringLiteral("server"), server}, {QStringLiteral("op"), op}});
    emit focusRequested(QStringLiteral("button"));
}

qz::Job<> LoginScreenState::signInDirect(PlaylistLink link)
{
    setBusy(true);
    setError({});
    std::optional<QString> failed;
    try {
        // A link carries a server address and no operator code, hence the empty op.
        failed = co_await loginWith(_store, link.server, link.user, link.pass, QString());
    } catch (const std::exception &) {
        setBusy(false);
        co_return;
    }
    setBusy(false);
    // Shows the refusal, or clears the error when there was none.
    setError(failed.value_or(QString()));
    if (!failed)
        _nav.restart();
}

qz::Job<> LoginScreenState::runProfile(Profile p)
{
    // The password is opened only now. One whose key is lost is asked for
    // again, for the profile's server and user.
    std::optional<QString> pass = _store.password(p);
    if (!pass) {
        InputPageSetup page;
        page.step = 2;
        page.steps = 2;
        page.title = qz::t(QStringLiteral("pass"));
        page.password = true;
        _editing = true;
        pass = co_await openInputPage(_nav, page);
        _editing = false;
        // Cancelling or leaving the password empty ends the attempt; the stored profile is
        // untouched.
        if (!pass || pass->isEmpty())
            co_return;
    }
    setBusy(true);
    setError({});
    QString server = p.server;
    // A profile made from an operator code has its code resolved again, so it follows the operator
    // to a new server.
    if (XtreamClient::isOpCode(p.op)) {
        try {
            server = co_await XtreamClient::resolveServer(p.op, tasks().token());
        } catch (const std::exception &) {
            // The stored server is used.
        }
    }
    try {
        XtreamClient client(server, p.user, *pass);
        co_await client.login();
        // Reached only after a successful login, so a refused one leaves the stored entry alone.
        // When the server has changed, the entry under the old address goes before the new one is
        // saved.
        if (client.server() != p.server)
            co_await _store.removeProfile(p);
        Profile now = p.withServer(client.server());
        now.name = p.user;
        // The password that just worked is saved with the profile, which also replaces one that
        // could no longer be opened.
        now.pass = *pass;
        co_await _store.saveProfile(now);
        Diag::add(QStringLiteral("login profile ok ") + now.server);
        setBusy(false);
        _nav.restart();
    } catch (const XtreamError &e) {
        Diag::add(QStringLiteral("login profile fail ") + e.text());
        setBusy(false);
        setError(errorText(e));
    } catch (const std::exception &) {
        setBusy(false);
    }
}

qz::Job<> LoginScreenState::runRemove(Profile p)
{
    try {
        co_await _store.removeProfile(p);
    } catch (const std::exception &) {
    }
    // Sent whether or not the removal succeeded, so the view reads the list again and shows what
    // is really stored.
    emit profilesChanged();
    emit focusRequested(QStringLiteral("profiles"));
}
