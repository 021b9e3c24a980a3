/*
 * Fills the configuration from environment variables, falling back to defaults fixed at compile
 * time or to the user's standard folders. The values are read when the object is made, so a later
 * change of a variable shows only after reload(). Both get() and reload() go through the current
 * services object, which holds the configuration.
 */
#include "core/config.h"

#include "core/services.h"

#include <QStandardPaths>
#include <QtGlobal>

#ifndef QZ_DEFAULT_DIRECTORY_URL
// The #ifndef lets the build define its own default; the environment still overrides either one.
#define QZ_DEFAULT_DIRECTORY_URL "https://dir.rozuzu.tv"
#endif
#ifndef QZ_DEFAULT_LOG_URL
#define QZ_DEFAULT_LOG_URL "https://log.rozuzu.tv"
#endif
#ifndef QZ_DEFAULT_LOG_KEY
#define QZ_DEFAULT_LOG_KEY "Hq3TmV8sLpZ2cN6wRj4D"
#endif
#ifndef QZ_DEFAULT_UPDATE_URL
#define QZ_DEFAULT_UPDATE_URL "https://upd.rozuzu.tv"
#endif
#ifndef QZ_DEFAULT_FALLBACK_PIN
#define QZ_DEFAULT_FALLBACK_PIN "5174"
#endif
#ifndef QZ_DEFAULT_LOGO_MD5
#define QZ_DEFAULT_LOGO_MD5 ""
#endif

#ifndef QZ_VERSION_TEXT
#error "QZ_VERSION_TEXT comes from the build (CMakeLists.txt: project version and QZ_BUILD_NUMBER)"
#endif

namespace {
// An empty variable counts as unset, so a default cannot be overridden with an empty value.
QString envOr(const char *name, const QString &fallback)
{
    const QByteArray v = qgetenv(name);
    return v.isEmpty() ? fallback : QString::fromUtf8(v);
}
} // namespace

Config::Config()
{
    directoryUrl = envOr("QZ_DIRECTORY_URL", QStringLiteral(QZ_DEFAULT_DIRECTORY_URL));
    logUrl = envOr("QZ_LOG_URL", QStringLiteral(QZ_DEFAULT_LOG_URL));
    logKey = envOr("QZ_LOG_KEY", QStringLiteral(QZ_DEFAULT_LOG_KEY));
    updateUrl = envOr("QZ_UPDATE_URL", QStringLiteral(QZ_DEFAULT_UPDATE_URL));
    // SkipEmptyParts drops empty parts and the trimmed test drops blank ones: "A.test, ,b.test"
    // gives a.test and b.test. Names are stored in lower case, so compare with lower-case hosts.
    for (const QString &h : envOr("QZ_UPDATE_HTTP_HOSTS", {}).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        if (!h.trimmed().isEmpty())
            updateHttpHosts << h.trimmed().toLower();
    }
    for (const QString &h : envOr("QZ_COVER_HTTP_HOSTS", {}).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        if (!h.trimmed().isEmpty())
            coverHttpHosts << h.trimmed().toLower();
    }
    fallbackPin = envOr("QZ_FALLBACK_PIN", QStringLiteral(QZ_DEFAULT_FALLBACK_PIN));
    logoMd5 = envOr("QZ_LOGO_MD5", QStringLiteral(QZ_DEFAULT_LOGO_MD5));
    version = versionText();
    // The generic locations leave out the application's name, so programs with different names
    // share these folders.
    configDir = envOr("QZ_CONFIG_DIR",
                      QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                          + QStringLiteral("/dirozuzu"));
    dataDir = envOr("QZ_DATA_DIR",
                    QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                        + QStringLiteral("/dirozuzu"));
    cacheDir = envOr("QZ_CACHE_DIR",
                     QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
                         + QStringLiteral("/dirozuzu"));
}

QString Config::versionText()
{
    return QStringLiteral(QZ_VERSION_TEXT);
}

const Config &Config::get()
{
    return qz::Services::current().config();
}

void Config::reload()
{
    qz::Services::current().reloadConfig();
}
