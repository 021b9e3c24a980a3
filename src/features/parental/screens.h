#pragma once

#include <QString>

class Navigator;

// The dialogs of the parental lock, by the ids they are opened with.
namespace parental {
inline const QString pinDialog = QStringLiteral("parental.pin");

void registerScreens(Navigator &nav);
} // namespace parental
