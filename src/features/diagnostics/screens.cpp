/*
 * Ties the diagnostics key to its QML view, so the navigator can find it.
 */
#include "features/diagnostics/screens.h"

#include "ui/navigator.h"

namespace diagnostics {

void registerScreens(Navigator &nav)
{
    nav.registerScreen(diagScreen, Navigator::viewUrl(QStringLiteral("Qz/Diagnostics"), QStringLiteral("DiagScreen")));
}

} // namespace diagnostics
