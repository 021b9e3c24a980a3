#pragma once

#include <QString>

class Navigator;

namespace qz {

// The home screen (a stand-in until the browsing screens come).
inline const QString homeScreen = QStringLiteral("home");

// Registers the screens of every feature with the navigator.
void registerScreens(Navigator &nav);

} // namespace qz
