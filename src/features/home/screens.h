#pragma once

#include <QString>
#include <QUrl>

class Navigator;

// The home screen of a signed-in user and the views of its sections.
namespace home {
inline const QString homeScreen = QStringLiteral("home");

void registerScreens(Navigator &nav);

// The view that draws a section's body. Sections of other folders are drawn
// by their own views once those are built in; until then a stand-in of this
// folder draws it (the settings stand-in still reaches the diagnostics and
// the sign-out), and `standIn` tells so.
struct SectionView {
    QUrl view;
    bool standIn = false;
};
SectionView sectionView(const QString &section);
} // namespace home
