#include "testenv.h"

#include "core/config.h"
#include "core/store.h"

#include <QDir>

namespace qztest {

std::unique_ptr<QTemporaryDir> isolateConfig()
{
    auto dir = std::make_unique<QTemporaryDir>();
    qputenv("QZ_CONFIG_DIR", (dir->path() + QStringLiteral("/config")).toUtf8());
    qputenv("QZ_DATA_DIR", (dir->path() + QStringLiteral("/data")).toUtf8());
    qputenv("QZ_CACHE_DIR", (dir->path() + QStringLiteral("/cache")).toUtf8());
    Config::reload();
    return dir;
}

Store *freshStore(const QString &dir)
{
    QDir().mkpath(dir);
    auto *s = new Store(dir + QStringLiteral("/prefs.json"));
    s->init();
    Store::setInstance(s);
    return s;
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
