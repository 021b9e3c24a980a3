#include "core/services.h"

#include "core/clock.h"
#include "core/diag.h"
#include "core/i18n.h"
#include "core/qzhttp.h"
#include "core/store.h"

// The forwarders of the static accessors live here, beside what they forward
// to, so that clock.cpp stands alone (the parser fuzzers link it by itself).
Clock &Clock::get()
{
    return qz::Services::current().clock();
}

namespace qz {

namespace {
Services *g_current = nullptr;
} // namespace

Services::Services(QObject *parent) : QObject(parent), _clock(new Clock), _texts(new I18n) {}

Services::~Services()
{
    // The services added last may use those before them.
    while (!_extra.empty())
        _extra.pop_back();
    if (g_current == this)
        g_current = nullptr;
}

void Services::reloadConfig()
{
    _config = Config();
}

Store &Services::store()
{
    Q_ASSERT_X(_store, "Services::store", "no settings store was given");
    return *_store;
}

Store &Services::setStore(std::unique_ptr<Store> store)
{
    _ownedStore = std::move(store);
    _store = _ownedStore.get();
    return *_store;
}

void Services::lendStore(Store *store)
{
    if (_ownedStore.get() != store)
        _ownedStore.reset();
    _store = store;
}

Diag &Services::log()
{
    return Diag::get();
}

QNetworkAccessManager &Services::http()
{
    if (!_http)
        _http = QzHttp::createHttpClient(this);
    return *_http;
}

Services &Services::current()
{
    if (!g_current)
        g_current = new Services; // no start-up ran (tools, tests): kept for the process
    return *g_current;
}

void Services::install(Services *s)
{
    g_current = s;
}

Services::Use::Use(Services &s) : _previous(g_current)
{
    g_current = &s;
}

Services::Use::~Use()
{
    g_current = _previous;
}

} // namespace qz
