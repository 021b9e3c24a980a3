// The generated catalogue: categories, live channels (TV, radio, separator
// headings), movies and series, all derived from the seed. The big list answers
// are written once and kept, so that a 100 000-channel list costs one copy.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace demo {

struct Options;
class Json;

enum class ChannelKind { Tv, Radio, Separator };
// DeadEmpty: 200 without a byte; OffAir: a short "not on air" clip, then the end.
enum class Source { Pattern, Hd1080, Uhd, Sd576i, MultiAudio, Radio, DeadEmpty, OffAir };
// Slow: answers after slow_logo_ms; Hang: never answers (both on the second host).
enum class LogoMode { Normal, Missing404, VemoMissing, Placeholder, Empty, Null, Slow, Hang };

struct Category {
    std::string id;
    std::string name;
    int adultMark = 0; // 0 none, 1 "censored": 1, 2 "is_adult": "1"
};

struct Channel {
    int index = 0;
    int num = 0;
    int64_t streamId = 0;
    std::string name;
    std::string categoryId; // empty: uncategorised, served as null
    ChannelKind kind = ChannelKind::Tv;
    Source source = Source::Pattern;
    bool archive = false;
    int archiveDays = 0;    // the value as served (>= 32 means hours)
    bool daysAsText = false;
    bool isSepMember = false; // carries "is_sep": "1"
    std::string epgId;        // empty: served as null
    LogoMode logo = LogoMode::Normal;
    int logoW = 120, logoH = 80;
    bool adult = false;
    // days of catch-up that the archive really covers
    int archiveWindowDays() const { return !archive ? 0 : archiveDays < 32 ? archiveDays : archiveDays / 24; }
};

struct Movie {
    int index = 0;
    int64_t streamId = 0;
    std::string name;
    std::string categoryId;
    std::string ext; // empty: served as null (the player then asks for .mp4)
    bool wrongExt = false; // ext is not what the file is: that address answers 200 without a byte
};

struct Episode {
    int64_t id = 0;
    int season = 0;
    int num = 0;
    std::string title;
    std::string ext;
};

struct Series {
    int index = 0;
    int64_t seriesId = 0;
    std::string name;
    std::string categoryId;
    std::string releaseDate;
    std::vector<int> seasons;      // season numbers in order (0: specials)
    bool listsSeasons = true;      // false: "seasons": [] although there are episodes
    std::vector<Episode> episodes;
};

class Catalog {
public:
    // base: the panel's address; logoBase: the second host (slow and silent logos).
    void build(const Options &opt, const std::string &base, const std::string &logoBase);

    const std::vector<Category> &liveCategories() const { return liveCats_; }
    const std::vector<Channel> &channels() const { return channels_; }
    const Channel *channel(int64_t streamId) const;
    const Movie *movie(int64_t streamId) const;
    const Series *series(int64_t seriesId) const;
    const Episode *episode(int64_t id) const;

    // Answers. The lists of a whole catalogue are written once and shared by
    // every answer; the lists of one category are written per request (small).
    using Text = std::shared_ptr<const std::string>;
    Text liveCategories();
    // lock: "" as generated; "first": an adult category comes first; "all":
    // every category is adult (mode vod_lock).
    Text vodCategories(const std::string &lock = {});
    Text seriesCategories(const std::string &lock = {});
    Text liveStreamsShared();
    Text liveStreams(const std::string &categoryId); // the whole list when empty
    Text vodStreams(const std::string &categoryId);
    Text seriesList(const std::string &categoryId);
    Text seriesInfo(int64_t seriesId);
    Text vodInfo(int64_t movieId);

    int64_t idBase() const { return idBase_; }

    const std::vector<Movie> &movies() const { return movies_; }
    const std::vector<Series> &allSeries() const { return series_; }

private:
    void buildChannels(int n);
    void buildVod(int n);
    void writeChannel(std::string &out, const Channel &c) const;
    void writeMovie(std::string &out, const Movie &m) const;
    void writeSeries(std::string &out, const Series &s) const;
    void writeEpisode(Json &j, const Series &s, const Episode &e) const;
    std::string categoriesJson(const std::vector<Category> &cats) const;
    std::string logoUrl(const Channel &c) const;
    std::string picture(const char *kind, int64_t id) const;
    // The poster of a movie and the cover of a series as listed: some empty,
    // some that answer 404, some that are no picture.
    std::string posterOf(const Movie &m) const;
    std::string coverOf(const Series &s) const;
    std::string lockedCategories(std::vector<Category> cats, const std::string &lock, const char *adultName) const;
    template <class T, class Write>
    Text list(const std::vector<T> &items, const std::string &categoryId, Write write) const;

    std::string base_, logoBase_;
    uint64_t seed_ = 1;
    int64_t idBase_ = 0;
    std::vector<Category> liveCats_, vodCats_, seriesCats_;
    std::vector<Channel> channels_;
    std::vector<Movie> movies_;
    std::vector<Series> series_;

    std::once_flag liveOnce_, vodOnce_, seriesOnce_, catsOnce_;
    Text liveJson_, vodJson_, seriesJson_, liveCatsJson_, vodCatsJson_, seriesCatsJson_;
};

// Id spaces (added to idBase): live 1000 + 3 * index, movies 2 000 000 + index,
// series 300 + index, episodes 3 000 000 + series * 1000 + season * 50 + episode.
constexpr int64_t kLiveBase = 1000;
constexpr int64_t kMovieBase = 2000000;
constexpr int64_t kSeriesBase = 300;
constexpr int64_t kEpisodeBase = 3000000;

} // namespace demo
