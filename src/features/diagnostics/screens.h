/*
 * Holds the diagnostics screen's navigator key and its registration call.
 */
#pragma once

#include <QString>

class Navigator;

namespace diagnostics {
inline const QString diagScreen = QStringLiteral("diagnostics");

void registerScreens(Navigator &nav);
} // namespace diagnostics
