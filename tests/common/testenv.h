#pragma once

#include <QString>
#include <QTemporaryDir>

#include <memory>

class QQuickView;
class Store;

namespace qztest {

// A fresh config folder for the process, set as QZ_CONFIG_DIR / QZ_DATA_DIR /
// QZ_CACHE_DIR.
// Returned so the caller keeps it alive.
std::unique_ptr<QTemporaryDir> isolateConfig();

// A store on a file in a fresh folder, installed as the process-wide store.
Store *freshStore(const QString &dir);

// The folder where tests keep screenshots for people to look at.
QString shotsDir();

// Where the repository and the build live.
QString sourceDir();
QString buildDir();

} // namespace qztest
