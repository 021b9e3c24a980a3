#include "features/signin/login_screen.h"

#include "provider/xtream_client.h"
#include "core/diag.h"
#include "core/i18n.h"
#include "features/signin/input_page.h"
#include "ui/navigation.h"
#include "ui/shell.h"
#include "core/store.h"

#include <QUrl>
#include <QUrlQuery>

namespace {

// A query value as a form encodes it: "+" stands for a space.
QString queryValue(const QString &encodedQuery, const QString &name)
{
    QString q = encodedQuery;
    q.replace(QLatin1Char('+'), QStringLiteral("%20"));
    return QUrlQuery(q).queryItemValue(name, QUrl::FullyDecoded);
}

int defaultPort(const QString &scheme)
{
    if (scheme == QLatin1String("http"))
        return 80;
    if (scheme == QLatin1String("https"))
        return 443;
    return -1;
}

QString errorText(const XtreamError &e)
{
    return qz::t(QStringLiteral("err_") + e.kind());
}

} // namespace

std::optional<PlaylistLink> playlistLink(const QString &text)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty() || !url.hasQuery())
        return std::nullopt;
    const QString query = url.query(QUrl::FullyEncoded);
    PlaylistLink link{{}, queryValue(query, QStringLiteral("username")), queryValue(query, QStringLiteral("password"))};
    if (link.user.isEmpty() || link.pass.isEmpty())
        return std::nullopt;
    QUrl server;
    server.setScheme(url.scheme());
    server.setHost(url.host());
    if (url.port() != -1 && url.port() != defaultPort(url.scheme()))
        server.setPort(url.port());
    link.server = server.toString(QUrl::FullyEncoded);
    return link;
}

QCoro::Task<std::optional<QString>> loginWith(QString server, QString user, QString pass, QString op)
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
    p.server = client.server();
    p.user = user;
    p.pass = pass;
    p.op = op;
    co_await Store::get().saveProfile(p);
    Diag::add(QStringLiteral("login ok ") + p.server);
    co_return std::nullopt;
}

QCoro::Task<std::optional<std::pair<QString, QString>>> askUserPass(QQuickItem *from)
{
    QPointer<QQuickItem> at(from);
    QString user;
    for (;;) {
        if (!at)
            co_return std::nullopt;
        InputPageSetup userPage;
        userPage.step = 1;
        userPage.steps = 2;
        userPage.title = qz::t(QStringLiteral("user"));
        userPage.text = user;
        const std::optional<QString> typed = co_await openInputPage(at, userPage);
        if (!typed || !at)
            co_return std::nullopt;
        user = typed->trimmed();
        if (user.isEmpty())
            continue;

        InputPageSetup passPage;
        passPage.step = 2;
        passPage.steps = 2;
        passPage.title = qz::t(QStringLiteral("pass"));
        passPage.password = true;
        const std::optional<QString> pass = co_await openInputPage(at, passPage);
        if (!pass || !at)
            co_return std::nullopt;
        if (!pass->isEmpty())
            co_return std::make_pair(user, *pass);
    }
}

LoginScreenState::LoginScreenState(QObject *parent) : QObject(parent)
{
    connect(&Store::get(), &Store::changed, this, [this](const QString &key) {
        if (key == QLatin1String("profiles"))
            emit profilesChanged();
    });
}

void LoginScreenState::setScreen(QQuickItem *s)
{
    if (_screen == s)
        return;
    _screen = s;
    emit screenChanged();
}

QVariantList LoginScreenState::profiles() const
{
    QVariantList out;
    for (const Profile &p : Store::get().profiles()) {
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

std::optional<Profile> LoginScreenState::profileOf(const QString &key) const
{
    for (const Profile &p : Store::get().profiles()) {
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

QCoro::Task<> LoginScreenState::runEdit()
{
    QPointer<LoginScreenState> self(this);
    InputPageSetup setup;
    setup.step = 1;
    setup.steps = 2;
    setup.title = qz::t(QStringLiteral("server_or_code"));
    setup.text = _entered;
    setup.hint = qz::t(QStringLiteral("server_hint"));
    setup.note = qz::t(QStringLiteral("link_hint"));
    setup.address = true;
    _editing = true;
    const std::optional<QString> typed = co_await openInputPage(_screen, setup);
    if (!self)
        co_return;
    _editing = false;
    if (!typed) {
        emit focusRequested(QStringLiteral("field"));
        co_return;
    }
    setError({});
    if (auto link = playlistLink(*typed)) {
        co_await signInDirect(*link);
        co_return;
    }
    setEntered(typed->trimmed());
    emit focusRequested(QStringLiteral("button"));
    co_await runContinue();
}

QCoro::Task<> LoginScreenState::runContinue()
{
    QPointer<LoginScreenState> self(this);
    const QString text = _entered.trimmed();
    if (text.isEmpty()) {
        co_await runEdit();
        co_return;
    }
    const QString op = XtreamClient::isOpCode(text) ? text.toUpper() : QString();
    setBusy(true);
    setError({});
    QString server;
    try {
        server = co_await XtreamClient::resolveServer(text);
    } catch (const XtreamError &e) {
        Diag::add(QStringLiteral("login resolve ") + e.text());
        if (self) {
            setBusy(false);
            setError(errorText(e));
        }
        co_return;
    } catch (const std::exception &) {
        if (self)
            setBusy(false);
        co_return;
    }
    if (!self)
        co_return;
    setBusy(false);
    co_await qz::openScreen(_screen, QStringLiteral("ActivateScreen"),
                            {{QStringLiteral("server"), server}, {QStringLiteral("op"), op}});
    if (self)
        emit focusRequested(QStringLiteral("button"));
}

QCoro::Task<> LoginScreenState::signInDirect(PlaylistLink link)
{
    QPointer<LoginScreenState> self(this);
    setBusy(true);
    setError({});
    std::optional<QString> failed;
    try {
        failed = co_await loginWith(link.server, link.user, link.pass, QString());
    } catch (const std::exception &) {
        if (self)
            setBusy(false);
        co_return;
    }
    if (!self)
        co_return;
    setBusy(false);
    setError(failed.value_or(QString()));
    if (!failed)
        QZApp::get().restart();
}

QCoro::Task<> LoginScreenState::runProfile(Profile p)
{
    QPointer<LoginScreenState> self(this);
    // The password is opened only now. One whose key is lost is asked for
    // again, for the profile's server and user.
    std::optional<QString> pass = Store::get().password(p);
    if (!pass) {
        InputPageSetup page;
        page.step = 2;
        page.steps = 2;
        page.title = qz::t(QStringLiteral("pass"));
        page.password = true;
        _editing = true;
        pass = co_await openInputPage(_screen, page);
        if (!self)
            co_return;
        _editing = false;
        if (!pass || pass->isEmpty())
            co_return;
    }
    setBusy(true);
    setError({});
    QString server = p.server;
    if (XtreamClient::isOpCode(p.op)) {
        try {
            server = co_await XtreamClient::resolveServer(p.op);
        } catch (const std::exception &) {
            // The stored server is used.
        }
        if (!self)
            co_return;
    }
    try {
        XtreamClient client(server, p.user, *pass);
        co_await client.login();
        Store &store = Store::get();
        if (client.server() != p.server)
            co_await store.removeProfile(p);
        Profile now = p.withServer(client.server());
        now.name = p.user;
        now.pass = *pass;
        co_await store.saveProfile(now);
        Diag::add(QStringLiteral("login profile ok ") + now.server);
        if (!self)
            co_return;
        setBusy(false);
        QZApp::get().restart();
    } catch (const XtreamError &e) {
        Diag::add(QStringLiteral("login profile fail ") + e.text());
        if (self) {
            setBusy(false);
            setError(errorText(e));
        }
    } catch (const std::exception &) {
        if (self)
            setBusy(false);
    }
}

QCoro::Task<> LoginScreenState::runRemove(Profile p)
{
    QPointer<LoginScreenState> self(this);
    try {
        co_await Store::get().removeProfile(p);
    } catch (const std::exception &) {
    }
    if (!self)
        co_return;
    emit profilesChanged();
    emit focusRequested(QStringLiteral("profiles"));
}
