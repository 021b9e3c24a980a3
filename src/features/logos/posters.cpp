#include "features/logos/posters.h"

#include "core/config.h"
#include "core/services.h"

Logos::Settings Posters::settingsFrom(const Config &config)
{
    Settings s;
    s.diskDir = config.cacheDir.isEmpty() ? QString() : config.cacheDir + QStringLiteral("/posters");
    // Posters are larger than logos and fewer are shown at once.
    s.diskBytes = 128ll << 20;
    s.memoryBytes = 64ll << 20;
    s.maxBytes = 8ll << 20;
    s.provider = QString::fromLatin1(imageProvider);
    return s;
}

Posters::Posters(qz::Services &services, QObject *parent) : Logos(services, settingsFrom(services.config()), parent) {}
