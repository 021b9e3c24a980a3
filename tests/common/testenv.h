#pragma once

#include "platform/platform.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>

#include <memory>
#include <optional>

class Navigator;
class Store;
namespace qz {
class Services;
}

namespace qztest {

// Sets (or, given nothing, unsets) an environment variable while it lives;
// the value before (or its absence) comes back when it goes, also when a
// check failed on the way.
class EnvVar
{
public:
    EnvVar(const char *name, const std::optional<QByteArray> &value);
    ~EnvVar();
    EnvVar(const EnvVar &) = delete;
    EnvVar &operator=(const EnvVar &) = delete;

private:
    QByteArray _name;
    std::optional<QByteArray> _before;
};

// A test's own services: a fresh folder for the preferences, the log and the
// cache (QZ_CONFIG_DIR, QZ_DATA_DIR, QZ_CACHE_DIR), a settings store in it, the texts in English,
// every screen registered with the navigator, and, when asked, virtual time.
// Installed as the current services while it lives; the environment, the
// services before it and the real clock come back when it goes.
class TestServices
{
public:
    enum ClockKind { RealClock, VirtualClock };
    static constexpr qint64 defaultStartMs = 1'700'000'000'000;

    explicit TestServices(ClockKind clock = RealClock, qint64 startMs = defaultStartMs);
    ~TestServices();
    TestServices(const TestServices &) = delete;
    TestServices &operator=(const TestServices &) = delete;

    qz::Services &services() { return *_services; }
    Store &store();
    Navigator &navigator();
    // The folder of this test's files, and its config folder.
    QString dir() const { return _dir.path(); }
    QString configDir() const;
    // A second store on the same preferences file, as another run of the
    // player would see it (what a test prepares before the app starts).
    QString prefsFile() const;

private:
    QTemporaryDir _dir;
    EnvVar _configDir;
    EnvVar _dataDir;
    EnvVar _cacheDir;
    std::unique_ptr<qz::Services> _services;
    struct Installed;
    std::unique_ptr<Installed> _installed;
};

// The host's side of the app channel ("logDir", "memInfo", "exitInfo"),
// answering what a test sets; an invalid answer for anything else.
class TestChannel : public QzAppChannel
{
public:
    QHash<QString, QVariant> answers;
    QVariant invoke(const QString &method, const QVariant &) override { return answers.value(method); }
};

// The folder where tests keep screenshots for people to look at.
QString shotsDir();

// Where the repository and the build live.
QString sourceDir();
QString buildDir();

} // namespace qztest
