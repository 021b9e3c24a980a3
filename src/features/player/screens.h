#pragma once

class Navigator;

namespace player {
// The live TV player ("player.tv", PlayerRouter::tvScreen).
void registerScreens(Navigator &nav);
} // namespace player
