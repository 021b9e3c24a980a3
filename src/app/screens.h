#pragma once

#include "features/home/screens.h"

#include <QString>

class Navigator;

namespace qz {

// The screen the start-up decision opens for a signed-in user.
inline const QString homeScreen = home::homeScreen;

// Registers the screens of every feature with the navigator.
void registerScreens(Navigator &nav);

} // namespace qz
