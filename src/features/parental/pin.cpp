#include "features/parental/pin.h"

#include "features/parental/pin_dialog.h"

#include "core/config.h"
#include "core/i18n.h"
#include "core/store.h"
#include "provider/xtream_client.h"
#include "ui/controls.h"

#include <QQuickItem>
#include <QRegularExpression>

#include <array>

namespace {

Pin *g_pin = nullptr;

// Membership of a category id in a set of locked ids, for loops over every
// channel of a big list: a handful of ids are compared directly (length
// first, then a few characters), more go through the hash.
class IdMatcher
{
public:
    explicit IdMatcher(const QSet<QString> &ids) : _set(ids)
    {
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
    if (first == n)
        return channels;
    QList<LiveChannel> out;
    out.reserve(n - 1);
    out.append(channels.constBegin(), channels.constBegin() + first);
    for (qsizetype i = first + 1; i < n; ++i) {
        const LiveChannel &c = channels[i];
        if (!locked(c.categoryId))
            out.append(c);
    }
    return out;
}

bool onScreen(const QPointer<QQuickItem> &context)
{
    return context && context->window();
}

} // namespace

Pin &Pin::get()
{
    if (!g_pin)
        g_pin = new Pin(Store::get(), Config::get().fallbackPin);
    return *g_pin;
}

void Pin::setInstance(Pin *pin)
{
    g_pin = pin;
}

Pin *Pin::create(QQmlEngine *, QJSEngine *)
{
    QJSEngine::setObjectOwnership(&get(), QJSEngine::CppOwnership);
    return &get();
}

Pin::Pin(Store &store, QString fallbackPin, QObject *parent)
    : QObject(parent), _store(&store), _fallback(std::move(fallbackPin))
{
}

Pin::~Pin()
{
    if (g_pin == this)
        g_pin = nullptr;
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
    if (_store) {
        if (std::optional<QString> own = _store->userPin(account))
            return *own;
        if (std::optional<QString> panel = _store->panelPin(account))
            return *panel;
    }
    return _fallback;
}

void Pin::open(const QString &categoryId)
{
    if (_open.contains(categoryId))
        return;
    _open.insert(categoryId);
    emit opened(categoryId);
}

void Pin::tell(QQuickItem *context, const QString &textKey)
{
    if (QzMessages *bar = QzMessages::of(context))
        bar->show(I18n::get().t(textKey));
}

QCoro::Task<bool> Pin::ask(QQuickItem *context, const XtreamClient *client, QString title)
{
    // The PIN in force when the question is asked.
    const QString code = client ? this->code(*client) : codeFor(QString());
    QPointer<QQuickItem> ctx(context);
    const std::optional<QString> answer = co_await pinDialog(context, title, I18n::get().t(QStringLiteral("pin_enter")));
    if (!answer)
        co_return false;
    if (!answer->isEmpty() && *answer == code)
        co_return true;
    if (onScreen(ctx))
        tell(ctx, QStringLiteral("pin_wrong"));
    co_return false;
}

QCoro::Task<bool> Pin::unlock(QQuickItem *context, const XtreamClient *client, Category category)
{
    if (!locked(category))
        co_return true;
    QPointer<Pin> self(this);
    const bool ok = co_await ask(context, client, category.name);
    if (ok && self)
        self->open(category.id);
    co_return ok;
}

QCoro::Task<> Pin::change(QQuickItem *context, const XtreamClient *client)
{
    if (!client)
        co_return;
    const QString account = client->key();
    QPointer<QQuickItem> ctx(context);
    QPointer<Pin> self(this);
    I18n &texts = I18n::get();

    if (!co_await ask(context, client, texts.t(QStringLiteral("pin_current"))) || !onScreen(ctx))
        co_return;

    const QString newTitle = texts.t(QStringLiteral("pin_new"));
    const std::optional<QString> fresh = co_await pinDialog(ctx, newTitle, newTitle);
    if (!fresh || !onScreen(ctx))
        co_return;
    static const QRegularExpression digits(QStringLiteral("^\\d{4,8}$"));
    if (!digits.match(*fresh).hasMatch()) {
        tell(ctx, QStringLiteral("pin_digits"));
        co_return;
    }

    const QString againTitle = texts.t(QStringLiteral("pin_again"));
    const std::optional<QString> again = co_await pinDialog(ctx, againTitle, againTitle);
    if (!again)
        co_return;
    if (*again != *fresh) {
        if (onScreen(ctx))
            tell(ctx, QStringLiteral("pin_mismatch"));
        co_return;
    }
    // Typed twice alike: kept even when the screen went meanwhile.
    if (!self || !self->_store)
        co_return;
    co_await self->_store->setUserPin(account, *fresh);
    if (onScreen(ctx))
        tell(ctx, QStringLiteral("pin_saved"));
}
