#pragma once

#include <QString>

class Navigator;

// The dialogs of the live channel browser, by the ids they are opened with.
namespace live {
inline const QString searchDialog = QStringLiteral("live.search");

void registerScreens(Navigator &nav);
} // namespace live
