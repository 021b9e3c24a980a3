// The generated programme guide and the radio song titles.
#pragma once

#include <cstdint>
#include <string>

namespace demo {

struct Channel;
struct Panel;

std::string shortEpgJson(const Panel &p, const Channel &c, int limit, int64_t now);
std::string dataTableJson(const Panel &p, const Channel &c, int64_t now);

// The song a radio station plays at the instant now; songs change every period seconds.
std::string songTitle(const Channel &c, int64_t now, int period);
// The position of a song title in the play list, or -1.
int songByTitle(const std::string &title);

} // namespace demo
