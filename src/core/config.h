#pragma once

#include <QString>
#include <QStringList>

namespace qz {
class Services;
}

// Build-time configuration of the player. Every value can be overridden by an
// environment variable so that tests and the demo point the player at local
// services. Keys and PINs live here, never as literals in the logic. One lives
// in each services object; get() is the current services' one.
class Config
{
public:
    static const Config &get();

    QString directoryUrl;   // operator-code directory base address   (QZ_DIRECTORY_URL)
    QString logUrl;         // log collector base address              (QZ_LOG_URL)
    QString logKey;         // log upload key, header X-QZ-Key         (QZ_LOG_KEY)
    QString updateUrl;      // update host                             (QZ_UPDATE_URL)
    // Hosts whose update manifest and installer may come over plain HTTP
    // (test and demo hosts only; every other address must be HTTPS).
    QStringList updateHttpHosts; // comma-separated                     (QZ_UPDATE_HTTP_HOSTS)
    // Hosts whose radio covers may come over plain HTTP (test and demo
    // hosts only; every other cover address must be HTTPS).
    QStringList coverHttpHosts; // comma-separated                      (QZ_COVER_HTTP_HOSTS)
    QString fallbackPin;    // parental PIN when none is known         (QZ_FALLBACK_PIN)
    QString logoMd5;        // MD5 of the logo service's placeholder   (QZ_LOGO_MD5)
    QString version;        // "0.9.31+79", from the build (versionText)
    QString configDir;      // per-user config folder                 (QZ_CONFIG_DIR)
    QString dataDir;        // per-user data folder (logs)             (QZ_DATA_DIR)
    QString cacheDir;       // per-user cache folder (channel logos)   (QZ_CACHE_DIR)

    // The version of this build, "0.9.31+79": the one place it is written.
    static QString versionText();

    // Re-reads the environment into the current configuration (the object
    // stays, so references to it see the new values); tests call this after
    // changing a variable.
    static void reload();

private:
    friend class qz::Services;
    Config();
};
