/*
 * Gives a test isolated surroundings: environment variables, a temporary folder, and services
 * installed for the test's lifetime. Members are built in the order the class declares them, so
 * the variables already point into the folder when the services are created. Teardown runs the
 * other way, and the folder goes last.
 */
#include "testenv.h"

#include "app/screens.h"
#include "core/clock.h"
#include "core/config.h"
#include "core/i18n.h"
#include "core/services.h"
#include "core/store.h"
#include "ui/navigator.h"

#include <QCoroTask>
#include <QDir>

namespace qztest {

EnvVar::EnvVar(const char *name, const std::optional<QByteArray> &value) : _name(name)
{
    // A variable that is set but empty is kept as an empty value; only an absent one leaves
    // _before without a value.
    if (qEnvironmentVariableIsSet(name))
        _before = qgetenv(name);
    if (value)
        qputenv(name, *value);
    else
        qunsetenv(name);
}

EnvVar::~EnvVar()
{
    if (_before)
        qputenv(_name.constData(), *_before);
    else
        qunsetenv(_name.constData());
}

// Use is nested in qz::Services, which the header only declares, so its holder is defined here.
struct TestServices::Installed {
    explicit Installed(qz::Services &s) : use(s) {}
    qz::Services::Use use;
};

TestServices::TestServices(ClockKind clock, qint64 startMs)
    : _configDir("QZ_CONFIG_DIR", (_dir.path() + QStringLiteral("/config")).toUtf8())
    , _dataDir("QZ_DATA_DIR", (_dir.path() + QStringLiteral("/data")).toUtf8())
    , _cacheDir("QZ_CACHE_DIR", (_dir.path() + QStringLiteral("/cache")).toUtf8())
    , _services(std::make_unique<qz::Services>())
{
    _installed = std::make_unique<Installed>(*_services);
    QDir().mkpath(configDir());
    QDir().mkpath(_dir.path() + QStringLiteral("/data"));
    _services->setStore(std::make_unique<Store>(prefsFile())).init();
    _services->texts().setLang(QStringLiteral("en"));
    qz::registerScreens(navigator());
    if (clock == VirtualClock)
        _services->clock().setVirtual(startMs);
}

TestServices::~TestServices()
{
    // Pending writes must finish while the store and its folder still exist.
    if (_services->hasStore())
        QCoro::waitFor(_services->store().flush());
    // The installation refers to *_services, so it ends before they are destroyed.
    _installed.reset();
    _services.reset();
}

Store &TestServices::store()
{
    return _services->store();
}

Navigator &TestServices::navigator()
{
    return _services->get<Navigator>();
}

QString TestServices::configDir() const
{
    return _dir.path() + QStringLiteral("/config");
}

QString TestServices::prefsFile() const
{
    return configDir() + QStringLiteral("/prefs.json");
}

QString shotsDir()
{
    QString d = qEnvironmentVariable("QZ_SHOTS_DIR");
    if (d.isEmpty())
        d = buildDir() + QStringLiteral("/shots");
    QDir().mkpath(d);
    return d;
}

QString sourceDir()
{
    return QStringLiteral(QZ_SOURCE_DIR_STR);
}

QString buildDir()
{
    return QStringLiteral(QZ_BUILD_DIR_STR);
}

} // namespace qztest
