/*
 * Ties the live search dialog's id to its view in the navigator.
 */
#include "features/live/screens.h"

#include "ui/navigator.h"

namespace live {

void registerScreens(Navigator &nav)
{
    nav.registerDialog(searchDialog, Navigator::viewUrl(QStringLiteral("Qz/Live"), QStringLiteral("SearchDialog")));
}

} // namespace live
