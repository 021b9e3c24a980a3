// The generated programme guide and the radio song titles.
#pragma once

#include <cstdint>
#include <string>

namespace demo {

struct Channel;
struct Panel;

std::string shortEpgJson(const Panel &p, const Channel &c, int limit, int64_t now);
std::string dataTableJson(const Panel &p, const Channel &c, int64_t now);

// The song a radio station plays at the instant now (changes every kSongSeconds).
std::string songTitle(const Channel &c, int64_t now);
// Index of that song in the list (for covers).
int songIndex(const Channel &c, int64_t now);
constexpr int kSongSeconds = 10;

} // namespace demo
