#pragma once

#include <QString>

class Navigator;

namespace updater {
// The download dialog of an update (the updater opens it over the current screen).
inline const QString downloadDialog = QStringLiteral("updater.download");

void registerScreens(Navigator &nav);
} // namespace updater
