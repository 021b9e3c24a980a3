#pragma once

#include <QString>

class Navigator;

namespace vod {
// The episode list of a series; its view takes client, series (a Series)
// and profileKey.
inline const QString episodesScreen = QStringLiteral("vod.episodes");

// The episode list and the movie and episode player ("player.vod", which
// the player routing opens for requests without channels).
void registerScreens(Navigator &nav);
} // namespace vod
