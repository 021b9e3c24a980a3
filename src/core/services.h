#pragma once

#include "core/config.h"

#include <QObject>

#include <memory>
#include <typeindex>
#include <utility>
#include <vector>

class Clock;
class Diag;
class I18n;
class QNetworkAccessManager;
class Store;

namespace qz {

// The process-wide services in one object: clock, configuration, settings
// store, log, the HTTP client of the core's own requests and the texts, and
// whatever the layers above add (the navigator, the parental lock, caches,
// the navigation values of the home screen), one object of each type.
//
// Start-up makes it in the documented order and hands it on: controllers take
// it in their constructor (those QML makes take the current one), QML reaches
// it through the singletons (Store, I18n, Navigator, QZApp), which answer from
// the current services. Tests make their own and install them with
// Services::Use; the static accessors that many places call (Clock::get(),
// Config::get(), Store::get(), I18n::get()) are thin forwarders to the
// current services, and nothing else is process-wide.
class Services : public QObject
{
    Q_OBJECT
public:
    // A real clock, the configuration from the environment, the texts; no
    // store until one is given.
    explicit Services(QObject *parent = nullptr);
    ~Services() override;

    Clock &clock() { return *_clock; }
    const Config &config() const { return _config; }
    // Reads the environment again into the same object: references to it stay valid.
    void reloadConfig();

    // The settings store. Either owned (setStore) or lent (lendStore, which
    // the lender keeps alive for as long as these services use it).
    bool hasStore() const { return _store != nullptr; }
    Store &store();
    Store &setStore(std::unique_ptr<Store> store);
    void lendStore(Store *store);

    I18n &texts() { return *_texts; }
    Diag &log();
    // The HTTP client of the core's own requests (User-Agent "QZPlayer").
    QNetworkAccessManager &http();

    // The one T of these services, made on first use: T(Services &) when
    // there is such a constructor, else T(). Objects go in the reverse order
    // they came.
    template<typename T>
    T &get()
    {
        if (T *t = find<T>())
            return *t;
        if constexpr (std::is_constructible_v<T, Services &>)
            return add(std::make_unique<T>(*this));
        else
            return add(std::make_unique<T>());
    }
    template<typename T>
    T *find() const
    {
        for (const auto &e : _extra) {
            if (e->type == std::type_index(typeid(T)))
                return static_cast<T *>(e->object);
        }
        return nullptr;
    }
    template<typename T>
    T &add(std::unique_ptr<T> object)
    {
        T *raw = object.get();
        _extra.push_back(std::make_unique<Holder<T>>(std::move(object)));
        return *raw;
    }

    // The current services: those installed last, else a fallback made on
    // first use (a real clock, no store).
    static Services &current();
    // Makes s the current services for good (start-up).
    static void install(Services *s);

    // Installs services as the current ones while it lives (tests): the
    // ones before come back when it goes, also when a check failed.
    class Use
    {
    public:
        explicit Use(Services &s);
        ~Use();
        Use(const Use &) = delete;
        Use &operator=(const Use &) = delete;

    private:
        Services *_previous;
    };

private:
    struct Entry {
        virtual ~Entry() = default;
        std::type_index type = std::type_index(typeid(void));
        void *object = nullptr;
    };
    template<typename T>
    struct Holder final : Entry {
        explicit Holder(std::unique_ptr<T> o) : owned(std::move(o))
        {
            type = std::type_index(typeid(T));
            object = owned.get();
        }
        std::unique_ptr<T> owned;
    };

    std::unique_ptr<Clock> _clock;
    Config _config;
    std::unique_ptr<I18n> _texts;
    std::unique_ptr<Store> _ownedStore;
    Store *_store = nullptr;
    QNetworkAccessManager *_http = nullptr;
    std::vector<std::unique_ptr<Entry>> _extra;
};

} // namespace qz
