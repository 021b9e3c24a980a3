/*
 * Hides adult categories and their channels until the PIN is entered. A category is locked while
 * it is flagged adult and its id is not in _open, which open() fills. Channel lists are filtered
 * by a set of locked ids, built either from the categories passed in or from the registry that
 * registerCategories() fills, so calls that use the registry need it filled first. The dialogs are
 * coroutines: entered() gets the text, ask() compares it, and unlock() and change() act on the
 * outcome.
 */
#include "features/parental/pin.h"

#include "features/parental/pin_dialog.h"
#include "features/parental/screens.h"

#include "core/clock.h"
#include "core/config.h"
#include "core/i18n.h"
#include "core/services.h"
#include "core/store.h"
#include "provider/xtream_client.h"
#include "ui/navigator.h"

#include <QRegularExpression>

#include <array>

namespace {

// Membership of a category id in a set of locked ids, for loops over every
// channel of a big list: a handful of ids are compared directly (length
// first, then a few characters), more go through the hash.
class IdMatcher
{
public:
    explicit IdMatcher(const QSet<QString> &ids) : _set(ids)
    {
        // Up to six ids are copied into the array; with seven or more it stays empty and the set
        // is asked.
        if (ids.size() <= qsizetype(_few.size())) {
            for (const QString &id : ids)
                _few[_n++] = id;
            _useFew = true;
        }
    }
    bool empty() const { return _set.isEmpty(); }
    bool operator()(const QString &id) const
    {
        if (!_useFew)
            return _set.contains(id);
        for (int i = 0; i < _n; ++i) {
            if (_few[i] == id)
                return true;
        }
        return false;
    }

private:
    // Only a reference, so the set must outlive the matcher.
    const QSet<QString> &_set;
    std::array<QString, 6> _few;
    int _n = 0;
    bool _useFew = false;
};

// The channels whose category is not matched; the input itself when none is.
QList<LiveChannel> without(const QList<LiveChannel> &channels, const QSet<QString> &lockedIds)
{
    if (lockedIds.isEmpty())
        return channels;
    const IdMatcher locked(lockedIds);
    const qsizetype n = channels.size();
    qsizetype first = 0;
    while (first < n && !locked(channels[first].categoryId))
        ++first;
    // Nothing is locked, so the implicitly shared list goes back without copying its channels.
    if (first == n)
        return channels;
    QList<LiveChannel> out;
    // At least the channel at first is left out, so n - 1 is the most that can remain.
    out.reserve(n - 1);
    out.append(channels.constBegin(), channels.constBegin() + first);
    // The channel at first is known to be locked and is skipped: with first at 2 of 5, channels 0
    // and 1 were added as a block and the loop tests 3 and 4.
    for (qsizetype i = first + 1; i < n; ++i) {
        const LiveChannel &c = channels[i];
        if (!locked(c.categoryId))
            out.append(c);
    }
    return out;
}

} // namespace

Pin::Pin(qz::Services &services, QObject *parent)
    : QObject(parent)
    , _store(services.store())
    , _nav(services.get<Navigator>())
    , _clock(services.clock())
    , _texts(services.texts())
    , _fallback(services.config().fallbackPin)
{
}

Pin::~Pin() = default;

Pin &Pin::get()
{
    return qz::Services::current().get<Pin>();
}

Pin *Pin::create(QQmlEngine *, QJSEngine *)
{
    // Without this the QML engine would take ownership of the object and could delete it while C++
    // code still uses it.
    QJSEngine::setObjectOwnership(&get(), QJSEngine::CppOwnership);
    return &get();
}

bool Pin::locked(const Category &category) const
{
    return category.adult && !_open.contains(category.id);
}

void Pin::registerCategories(const QList<Category> &categories)
{
    for (const Category &c : categories) {
        auto it = _reg.find(c.id);
        if (it == _reg.end()) {
            _reg.insert(c.id, c);
            _adultRegistered += c.adult ? 1 : 0;
        } else {
            // The count moves by the difference of the flags: adult to plain gives -1, plain to
            // adult +1, no change 0. lockedRegistered() relies on it.
            _adultRegistered += (c.adult ? 1 : 0) - (it->adult ? 1 : 0);
            *it = c;
        }
    }
}

QSet<QString> Pin::lockedIds(const QList<Category> &categories) const
{
    QSet<QString> ids;
    for (const Category &c : categories) {
        if (locked(c))
            ids.insert(c.id);
    }
    return ids;
}

bool Pin::lockedId(const QString &categoryId) const
{
    const auto it = _reg.constFind(categoryId);
    // An id that was never registered counts as not locked.
    return it != _reg.constEnd() && locked(*it);
}

std::optional<Category> Pin::byId(const QString &categoryId) const
{
    const auto it = _reg.constFind(categoryId);
    if (it == _reg.constEnd())
        return std::nullopt;
    return *it;
}

QSet<QString> Pin::lockedRegistered() const
{
    QSet<QString> ids;
    // With no adult category registered the walk is skipped, and visibleAll() gets its input back.
    if (_adultRegistered == 0)
        return ids;
    for (auto it = _reg.constBegin(); it != _reg.constEnd(); ++it) {
        if (locked(*it))
            ids.insert(it.key());
    }
    return ids;
}

QList<LiveChannel> Pin::visible(const QList<Category> &categories, const QList<LiveChannel> &channels) const
{
    // Goes by the flags of the categories given here, whatever the registry says; visibleAll()
    // goes by the registry.
    return without(channels, lockedIds(categories));
}

QList<LiveChannel> Pin::visibleAll(const QList<LiveChannel> &channels) const
{
    return without(channels, lockedRegistered());
}

QString Pin::code(const XtreamClient &client) const
{
    return codeFor(client.key());
}

QString Pin::codeFor(const QString &account) const
{
    // The user's own PIN comes before the panel's, and the configured one serves only when the
    // store has neither for the account.
    if (std::optional<QString> own = _store.userPin(account))
        return *own;
    if (std::optional<QString> panel = _store.panelPin(account))
        return *panel;
    return _fallback;
}

void Pin::open(const QString &categoryId)
{
    // An id already open is passed over, so opened is not emitted for it again.
    if (_open.contains(categoryId))
        return;
    _open.insert(categoryId);
    emit opened(categoryId);
}

void Pin::tell(const Asker &asker, const QString &textKey)
{
    if (asker.messages && !asker.screen.stopped())
        asker.messages->show(_texts.t(textKey));
}

qz::Job<std::optional<QString>> Pin::entered(QString title, QString hint, qz::StopToken screen)
{
    co_await _clock.sleep(PinDialogState::openDelayMs);
    // The screen may have gone during the delay, and then no dialog is put up for it.
    if (screen.stopped())
        co_return std::nullopt;
    const Navigator::Result answer = co_await _nav.dialog(
        parental::pinDialog, {{QStringLiteral("title"), title}, {QStringLiteral("hint"), hint}});
    // A dismissed dialog gives nullopt, which callers can tell from an empty text that was
    // confirmed.
    if (!answer)
        co_return std::nullopt;
    co_return answer->toString();
}

qz::Job<bool> Pin::ask(const XtreamClient *client, QString title, Asker asker)
{
    // The PIN in force when the question is asked.
    const QString code = client ? this->code(*client) : codeFor(QString());
    const std::optional<QString> answer =
        co_await entered(title, _texts.t(QStringLiteral("pin_enter")), asker.screen);
    // Cancelling ends quietly; the message about a wrong PIN is only for an answer that was given.
    if (!answer)
        co_return false;
    // An empty answer is refused even if the PIN in force is itself empty.
    if (!answer->isEmpty() && *answer == code)
        co_return true;
    tell(asker, QStringLiteral("pin_wrong"));
    co_return false;
}

qz::Job<bool> Pin::unlock(const XtreamClient *client, Category category, Asker asker)
{
    // A category that is not adult, or is already open, succeeds without a question.
    if (!locked(category))
        co_return true;
    const bool ok = co_await ask(client, category.name, asker);
    if (ok)
        open(category.id);
    co_return ok;
}

qz::Job<> Pin::change(const XtreamClient *client, Asker asker)
{
    if (!client)
        co_return;
    // Taken before the dialogs, so the client is not needed again once ask() has read its PIN.
    const QString account = client->key();

    if (!co_await ask(client, _texts.t(QStringLiteral("pin_current")), asker) || asker.screen.stopped())
        co_return;

    const QString newTitle = _texts.t(QStringLiteral("pin_new"));
    const std::optional<QString> fresh = co_await entered(newTitle, newTitle, asker.screen);
    if (!fresh || asker.screen.stopped())
        co_return;
    // Four to eight digits and nothing else: "1234" passes, while "123", "12a4" and a text of nine
    // digits are refused.
    static const QRegularExpression digits(QStringLiteral("^\\d{4,8}$"));
    if (!digits.match(*fresh).hasMatch()) {
        tell(asker, QStringLiteral("pin_digits"));
        co_return;
    }

    const QString againTitle = _texts.t(QStringLiteral("pin_again"));
    const std::optional<QString> again = co_await entered(againTitle, againTitle, asker.screen);
    if (!again)
        co_return;
    if (*again != *fresh) {
        tell(asker, QStringLiteral("pin_mismatch"));
        co_return;
    }
    // Typed twice alike: kept even when the screen went meanwhile.
    co_await _store.setUserPin(account, *fresh);
    // tell() checks the screen itself, so a save that ends after the screen has gone stays silent.
    tell(asker, QStringLiteral("pin_saved"));
}
