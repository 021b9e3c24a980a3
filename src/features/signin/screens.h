#pragma once

#include <QString>

class Navigator;

// The screens of signing in, by the ids they are opened with.
namespace signin {
inline const QString loginScreen = QStringLiteral("signin.login");
inline const QString inputScreen = QStringLiteral("signin.input");
inline const QString activateScreen = QStringLiteral("signin.activate");

void registerScreens(Navigator &nav);
} // namespace signin
