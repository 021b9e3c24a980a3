#include "features/home/screens.h"

#include "ui/navigator.h"

#include <QFile>

namespace home {

namespace {

// A view that is built into the application: its file is in the resources.
bool builtIn(const QUrl &view)
{
    // A view URL's path starts with a slash, so "/a/B.qml" is looked up as ":/a/B.qml", the form
    // QFile uses for resources.
    return QFile::exists(QLatin1Char(':') + view.path());
}

QUrl ownView(const QString &file)
{
    return Navigator::viewUrl(QStringLiteral("Qz/Home"), file);
}

} // namespace

void registerScreens(Navigator &nav)
{
    nav.registerScreen(homeScreen, ownView(QStringLiteral("HomeScreen")));
}

SectionView sectionView(const QString &section)
{
    if (section == QLatin1String("home"))
        return {ownView(QStringLiteral("HomeTab")), false};
    QUrl view;
    if (section == QLatin1String("live") || section == QLatin1String("radio"))
        view = Navigator::viewUrl(QStringLiteral("Qz/Live"), QStringLiteral("LiveTab"));
    else if (section == QLatin1String("movies"))
        view = Navigator::viewUrl(QStringLiteral("Qz/Vod"), QStringLiteral("MoviesTab"));
    else if (section == QLatin1String("series"))
        view = Navigator::viewUrl(QStringLiteral("Qz/Vod"), QStringLiteral("SeriesTab"));
    else if (section == QLatin1String("settings"))
        view = Navigator::viewUrl(QStringLiteral("Qz/Settings"), QStringLiteral("SettingsTab"));
    if (!view.isEmpty() && builtIn(view))
        return {view, false};
    if (section == QLatin1String("settings"))
        return {ownView(QStringLiteral("HomeSettings")), true};
    return {ownView(QStringLiteral("SectionStandIn")), true};
}

} // namespace home
