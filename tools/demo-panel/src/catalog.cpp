/*
 * Generates a catalogue of channels, films and series from a seed and writes it as the JSON lists
 * and details that the API sends. build has to run before anything else, as the lookups and
 * writers read the vectors it fills. Names, types and oddities follow from the index and a hash of
 * seed and index, so equal options give an equal catalogue. Ids are computed from the index too,
 * which lets the lookups turn them back into positions. Full lists are written once, on first
 * request, and then shared between callers; a later build would not renew them.
 */
#include "catalog.h"

#include "json.h"
#include "panel.h"
#include "util.h"

#include <algorithm>

namespace demo {

namespace {

// The picks below use h % 16 for this table and % 8 for the next three. Those numbers are written
// out, so a table that shrinks would be read past its end, and added words would never be picked.
const char *kWords[] = {"Nova", "Orbit", "Alpha", "Delta", "Prime", "Vista", "Echo", "Lumen",
                        "Polar", "Terra", "Civic", "Astra", "Metro", "Zenit", "Kappa", "Onyx"};
const char *kGenres[] = {"TV", "News", "Sports", "Cinema", "Kids", "Music", "Docs", "Life"};
const char *kAdj[] = {"Silent", "Last", "Golden", "Hidden", "Broken", "Northern", "Secret", "Final"};
const char *kNoun[] = {"River", "Harbour", "Signal", "Garden", "Mountain", "Letter", "Journey", "Winter"};

// One hand-made channel. The rows below fill the fields by position, so a new field belongs at the
// end or in all rows.
struct Fixed {
    const char *name;
    const char *cat;
    ChannelKind kind;
    Source src;
    int archiveDays; // 0: no catch-up
    // Makes the list write tv_archive_duration as text, "3" in place of 3.
    bool daysAsText;
    // Adds is_sep to the entry. One of the separators in the table has it; the others can be
    // recognised by name alone.
    bool isSep;
    // Null means no guide; buildChannels turns it into an empty string, which the list writes as
    // null.
    const char *epg;
};

// The first channels of every catalogue, in this order (see README.md).
const Fixed kFixed[] = {
    {"##### NEWS #####", "1", ChannelKind::Separator, Source::Pattern, 0, false, false, nullptr},
    {"Demo News", "1", ChannelKind::Tv, Source::Pattern, 3, true, false, "news.demo"},
    {"Demo Sport 1080p", "2", ChannelKind::Tv, Source::Hd1080, 7, false, false, "sport.demo"},
    {"RA: Demo Radio One", "8", ChannelKind::Radio, Source::Radio, 0, false, false, nullptr},
    {"Demo Cinema SD 576i", "3", ChannelKind::Tv, Source::Sd576i, 72, true, false, "cinema.demo"},
    {"Demo Multi Audio", "3", ChannelKind::Tv, Source::MultiAudio, 0, false, false, "multi.demo"},
    {"XXX Demo Night", "9", ChannelKind::Tv, Source::Pattern, 0, false, false, nullptr},
    {"Demo Arena 4K", "2", ChannelKind::Tv, Source::Uhd, 0, false, false, "arena.demo"},
    {"===== [ KIDS ] =====", "4", ChannelKind::Separator, Source::Pattern, 0, false, true, nullptr},
    {"Demo Kids", "4", ChannelKind::Tv, Source::Pattern, 1, false, false, "kids.demo"},
    {"RA: Demo Radio Two", "8", ChannelKind::Radio, Source::Radio, 0, false, false, nullptr},
    {"\u2022\u2022\u2022\u2022 [ Regional ] \u2022\u2022\u2022\u2022", "5", ChannelKind::Separator, Source::Pattern, 0, false, false, nullptr},
    {"DE: Regionalfernsehen S\u00fcd", "5", ChannelKind::Tv, Source::Pattern, 0, false, false, "sued.de"},
    {"Demo World News", "1", ChannelKind::Tv, Source::Pattern, 0, false, false, "world.demo"},
    {"Demo Lost Category", "999", ChannelKind::Tv, Source::Pattern, 0, false, false, nullptr},
    {"Demo Dead Channel", "12", ChannelKind::Tv, Source::DeadEmpty, 0, false, false, nullptr},
    {"Demo Off Air", "12", ChannelKind::Tv, Source::OffAir, 0, false, false, nullptr},
};

// Gives 1990 to 2023: 40 % 34 is 6, so a hash of 40 gives "1996".
std::string yearOf(uint64_t h) { return std::to_string(1990 + int(h % 34)); }

} // namespace

void Catalog::build(const Options &opt, const std::string &base, const std::string &logoBase) {
    base_ = base;
    // Without an address of their own, logos come from the main one. Just the slow and hanging
    // logos use this base, so they can be kept apart from other requests.
    logoBase_ = logoBase.empty() ? base : logoBase;
    seed_ = opt.seed;
    // Adds 2^33 to all ids, which pushes them past 32 bits and shows up clients that store them in
    // an int.
    idBase_ = opt.bigIds ? (int64_t(1) << 33) : 0;
    // Even the smallest catalogue has 10 channels, so at least the first 10 of the fixed ones are
    // present. Film and series counts derive from this clamped number.
    const int n = std::clamp(opt.channels, 10, 200000);
    buildChannels(n);
    buildVod(n);
}

void Catalog::buildChannels(int n) {
    // The third value is the adult mark: 1 is written as censored, 2 as is_adult, 0 as nothing.
    // Categories 11 and 12 are left out of the filler rotation below, and no channel at all is put
    // into 11.
    liveCats_ = {{"1", "News", 0},          {"2", "Sports", 0},
                 {"3", "Cinema", 0},        {"4", "Kids", 0},
                 {"5", "DE \u27be Regional ", 0}, {"6", "Documentary", 0},
                 {"7", "Music", 0},         {"8", "RADIO STATIONS", 0},
                 {"9", "FOR ADULTS", 1},    {"10", "xxx Late", 2},
                 {"11", "Empty Category", 0}, {"12", "Off Air", 0}};
    // Large lists get one more category per 250 channels: 1000 channels make 4 regions, 400 or
    // fewer make none, and 100,000 reach the limit of 400.
    const int regions = n > 400 ? std::min(400, n / 250) : 0;
    for (int r = 0; r < regions; ++r)
        liveCats_.push_back({std::to_string(100 + r), "Region " + std::to_string(r + 1), 0});

    // Categories that filler channels rotate through (no radio, adult, empty or off-air ones).
    std::vector<std::string> fillCats = {"1", "2", "3", "4", "5", "6", "7"};
    // These ids have to match the ones given to liveCats_ above, or filler channels would land in
    // categories that are not listed. Film categories use some of the same numbers, which is
    // harmless because the lists are filtered separately.
    for (int r = 0; r < regions; ++r)
        fillCats.push_back(std::to_string(100 + r));

    // Logo sizes of real logo services, from tiny icons to wide banners.
    static const std::pair<int, int> kLogoSizes[] = {{120, 80}, {32, 32}, {64, 64}, {200, 200},
                                                     {256, 144}, {400, 225}, {512, 256}, {300, 100}};
    channels_.clear();
    channels_.reserve(n);
    for (int i = 0; i < n; ++i) {
        Channel c;
        c.index = i;
        c.num = i + 1;
        // Ids go up in steps of three, so numbers in between belong to no channel. channel()
        // relies on this step to turn an id back into an index.
        c.streamId = idBase_ + kLiveBase + 3 * int64_t(i);
        // One hash supplies several choices by using different bits: the low ones for the word,
        // those from 8 for the genre, those from 16 for the archive days.
        const uint64_t h = mix(seed_, i);
        // The fixed table decides alone for its indexes, and the patterns after it start behind
        // it. Fields it does not set keep their defaults.
        if (i < int(std::size(kFixed))) {
            const Fixed &f = kFixed[i];
            c.name = f.name;
            c.categoryId = f.cat;
            c.kind = f.kind;
            c.source = f.src;
            c.archive = f.archiveDays > 0;
            c.archiveDays = f.archiveDays;
            c.daysAsText = f.daysAsText;
            c.isSepMember = f.isSep;
            c.epgId = f.epg ? f.epg : "";
            c.adult = c.categoryId == "9";
        } else if (i % 50 == 20) {
            c.kind = ChannelKind::Separator;
            // Separators stand at 20, 70, 120 and so on. Dividing by 50 moves each one to the next
            // category: index 70 gives fillCats[1].
            c.categoryId = fillCats[(i / 50) % fillCats.size()];
            c.name = "----- " + std::string(kGenres[h % 8]) + " " + std::to_string(i / 50) + " -----";
        } else if (i % 40 == 25) {
            // Radio stations come at 25, 65, 105 and so on. These indexes are odd and those of the
            // separators even, so the two patterns never meet.
            c.kind = ChannelKind::Radio;
            c.source = Source::Radio;
            c.categoryId = "8";
            c.name = "RA: " + std::string(kWords[h % 16]) + " FM " + std::to_string(c.num);
        } else {
            // Seven neighbours share a category: indexes 21 to 27 all give 3 and so fillCats[3],
            // which is "4". Clients thus see runs of one category, not a change at each entry.
            c.categoryId = fillCats[(i / 7) % fillCats.size()];
            c.name = std::string(kWords[h % 16]) + " " + kGenres[(h >> 8) % 8] + " " + std::to_string(c.num);
            // Names with emoji and letters beyond the basic plane, as real lists have them.
            if (i % 37 == 30) c.name = "\U0001F3AC " + c.name;                 // clapper board
            else if (i % 37 == 12) c.name += " \U0001D407\U0001D403";        // mathematical bold "HD"
            else if (i % 101 == 55) c.name = "\U0001F468\u200D\U0001F469\u200D\U0001F467 " + c.name; // family (joined)
            // Uncategorised channels (category_id null); none in the first 200, where the
            // channel of the unlisted category is the last of its kind.
            if (i >= 200 && i % 61 == 33) c.categoryId.clear();
            // Every fourth filler has catch-up, for 1 to 7 days. The flag and the number of days
            // have to agree, as both are written to the list.
            c.archive = i % 4 == 0;
            c.archiveDays = c.archive ? int(1 + (h >> 16) % 7) : 0;
            c.daysAsText = i % 5 == 2;
            // A third of the fillers keep an empty guide id, which the list writes as null.
            if (i % 3 != 0)
                c.epgId = "ch" + std::to_string(c.num) + ".demo";
        }
        if (c.kind != ChannelKind::Separator) {
            // The first match wins, so the order sets the priority: index 26 fits both % 17 == 9
            // and % 19 == 7 and gets the first of them. The fixed channels take part as well;
            // index 5 has a missing logo.
            if (i % 17 == 5) c.logo = LogoMode::Missing404;
            else if (i % 17 == 9) c.logo = LogoMode::VemoMissing;
            else if (i % 17 == 13) c.logo = LogoMode::Placeholder;
            else if (i % 19 == 7) c.logo = LogoMode::Empty;
            else if (i % 23 == 11) c.logo = LogoMode::Null;
            else if (i % 53 == 41) c.logo = LogoMode::Slow;
            else if (i % 59 == 50) c.logo = LogoMode::Hang;
            // The size is picked for these channels whatever their logo mode, but it appears in
            // the address of normal logos alone.
            std::tie(c.logoW, c.logoH) = kLogoSizes[i % std::size(kLogoSizes)];
        } else {
            c.logo = LogoMode::Empty;
        }
        channels_.push_back(std::move(c));
    }
}

void Catalog::buildVod(int n) {
    vodCats_ = {{"101", "Action", 0}, {"102", "Comedy", 0}, {"103", "Documentary", 0},
                {"104", "Kids Movies", 0}, {"105", "VOD XXX", 1}};
    // A quarter as many films as channels, but at least 12, so the special cases at the low
    // indexes exist in any catalogue: 10 channels give 12 films, 1000 give 250.
    const int m = std::clamp(n / 4, 12, 20000);
    movies_.clear();
    movies_.reserve(m);
    for (int i = 0; i < m; ++i) {
        // The middle number differs between uses of the hash (7 here, 11 for series), so a film
        // and a series with the same index do not share their picks. Changing it renames the
        // generated films.
        const uint64_t h = mix(seed_, 7, i);
        Movie mv;
        mv.index = i;
        mv.streamId = idBase_ + kMovieBase + i;
        if (i == 0) {
            mv.name = "Demo Movie with Subtitles";
            mv.ext = "mkv";
            mv.categoryId = "101";
        } else if (i == 1) {
            mv.name = "Demo Movie";
            mv.ext = "mp4";
            mv.categoryId = "101";
        } else if (i == 2) {
            // Listed as Matroska; the file is MP4, and the listed address gives nothing.
            mv.name = "Demo Movie Wrong Container";
            mv.ext = "mkv";
            mv.wrongExt = true;
            mv.categoryId = "101";
        } else {
            mv.name = std::string("The ") + kAdj[h % 8] + " " + kNoun[(h >> 4) % 8] + " (" + yearOf(h >> 9) + ")";
            // The test for 5 comes first: index 10 also fits % 7 == 3 but becomes "mkv". Index 3
            // has no ending, which is written as null.
            mv.ext = i % 5 == 0 ? "mkv" : i % 7 == 3 ? "" : "mp4";
            // The lines below override this choice. % 4 reaches the first four categories and
            // never the adult one, which is filled by every ninth film: 4, 13, 22. Film 5 names a
            // category that is in no list.
            mv.categoryId = vodCats_[i % 4].id; // adult movies only every 9th
            if (i % 9 == 4) mv.categoryId = "105";
            if (i == 5) mv.categoryId = "999";
        }
        movies_.push_back(std::move(mv));
    }

    seriesCats_ = {{"201", "Drama", 0}, {"202", "Comedy Series", 0}, {"203", "Kids Series", 0}};
    // A twentieth as many series as channels, and at least 6, so the special indexes 1, 2 and 4
    // are there in the smallest catalogue.
    const int s = std::clamp(n / 20, 6, 5000);
    series_.clear();
    series_.reserve(s);
    for (int i = 0; i < s; ++i) {
        const uint64_t h = mix(seed_, 11, i);
        Series se;
        se.index = i;
        se.seriesId = idBase_ + kSeriesBase + i;
        se.name = i == 0 ? std::string("Demo Series") : std::string(kAdj[h % 8]) + " " + kNoun[(h >> 5) % 8] + " Stories";
        se.categoryId = seriesCats_[i % 3].id;
        // Every fourth series has no date. The month is one digit from 1 to 9 and the day runs
        // from 10 to 19, so the pasted text is a valid date without further checks.
        se.releaseDate = i % 4 == 3 ? "" : yearOf(h >> 11) + "-0" + std::to_string(1 + h % 9) + "-1" + std::to_string(h % 10);
        // Series 1 gets no seasons and so no episodes, which leads seriesInfo to its empty-array
        // answer. The others have one to three.
        const int seasons = i == 1 ? 0 : 1 + i % 3;
        if (i == 2) se.seasons.push_back(0); // specials first, as panels list them
        for (int sn = 1; sn <= seasons; ++sn) se.seasons.push_back(sn);
        // Series 4 has two seasons with episodes but leaves them out of the list of seasons, so a
        // client has to find them through the episodes.
        se.listsSeasons = i != 4;
        for (int sn : se.seasons) {
            // Specials have two episodes, other seasons two to five: series 2, season 1 gives 2 +
            // 3 = 5.
            const int eps = sn == 0 ? 2 : 2 + (i + sn) % 4;
            for (int e = 1; e <= eps; ++e) {
                Episode ep;
                // A series owns 1000 ids and a season 50 of them: series 2, season 3, episode 1
                // lies at 2000 + 150 + 1 = 2151 past the base. With at most 3 seasons of 5
                // episodes nothing overlaps; a series reaching 1000 would break episode().
                ep.id = idBase_ + kEpisodeBase + int64_t(i) * 1000 + sn * 50 + e;
                ep.season = sn;
                ep.num = e;
                char code[16];
                snprintf(code, sizeof code, "S%02dE%02d", sn, e);
                ep.title = se.name + " - " + code;
                ep.ext = e % 3 == 2 ? "mkv" : "mp4";
                se.episodes.push_back(std::move(ep));
            }
        }
        series_.push_back(std::move(se));
    }
}

// Undoes the id formula of buildChannels: an offset of 6 is index 2, while 7 falls between two
// channels and gives null. The pointer leads into the vector, so it is valid until build runs
// again.
const Channel *Catalog::channel(int64_t id) const {
    const int64_t rel = id - idBase_ - kLiveBase;
    if (rel < 0 || rel % 3 != 0 || rel / 3 >= int64_t(channels_.size()))
        return nullptr;
    return &channels_[rel / 3];
}

// Film ids have no gaps, so the offset is the index itself. A negative offset has to be refused
// before the comparison with the size.
const Movie *Catalog::movie(int64_t id) const {
    const int64_t rel = id - idBase_ - kMovieBase;
    if (rel < 0 || rel >= int64_t(movies_.size()))
        return nullptr;
    return &movies_[rel];
}

const Series *Catalog::series(int64_t id) const {
    const int64_t rel = id - idBase_ - kSeriesBase;
    if (rel < 0 || rel >= int64_t(series_.size()))
        return nullptr;
    return &series_[rel];
}

// Dividing the offset by 1000 gives the series, and the search then compares full ids, since most
// numbers in a series' range belong to no episode. An offset of 2151 leads to series 2, and 2199
// leads there too but finds nothing.
const Episode *Catalog::episode(int64_t id) const {
    const int64_t rel = id - idBase_ - kEpisodeBase;
    if (rel < 0)
        return nullptr;
    const Series *s = series(idBase_ + kSeriesBase + rel / 1000);
    if (!s)
        return nullptr;
    for (const Episode &e : s->episodes)
        if (e.id == id)
            return &e;
    return nullptr;
}

// The logo mode is put into the file name, so the address alone tells the image side how to
// behave. Empty and Null both give "" here; writeChannel tells them apart.
std::string Catalog::logoUrl(const Channel &c) const {
    const std::string id = std::to_string(c.streamId);
    switch (c.logo) {
    case LogoMode::Missing404: return base_ + "/images/logo/missing-" + id + ".png";
    case LogoMode::VemoMissing: return base_ + "/images/logo/vemo-" + id + ".png";
    case LogoMode::Placeholder: return base_ + "/images/logo/ph-" + id + ".png";
    case LogoMode::Slow: return logoBase_ + "/images/logo/slow-" + id + ".png";
    case LogoMode::Hang: return logoBase_ + "/images/logo/hang-" + id + ".png";
    case LogoMode::Empty:
    case LogoMode::Null: return "";
    case LogoMode::Normal: break;
    }
    // Logos of 120 by 80 have the plain name; other sizes are added to it, as in "<id>-32x32.png".
    if (c.logoW == 120 && c.logoH == 80)
        return base_ + "/images/logo/" + id + ".png";
    return base_ + "/images/logo/" + id + "-" + std::to_string(c.logoW) + "x" + std::to_string(c.logoH) + ".png";
}

std::string Catalog::picture(const char *kind, int64_t id) const {
    return base_ + "/images/" + kind + "/" + std::to_string(id) + ".png";
}

// The adult mark is written in two forms, a number under censored or text under is_adult, and left
// out when 0, so a client has to understand both.
std::string Catalog::categoriesJson(const std::vector<Category> &cats) const {
    std::string out;
    Json j(out);
    j.beginArray();
    for (const Category &c : cats) {
        j.beginObject().kv("category_id", c.id).kv("category_name", c.name).kv("parent_id", 0);
        if (c.adultMark == 1) j.kv("censored", 1);
        if (c.adultMark == 2) j.kv("is_adult", "1");
        j.endObject();
    }
    j.endArray();
    return out;
}

Catalog::Text Catalog::liveCategories() {
    // All three lists are built under one flag. Callers that arrive meanwhile wait until it is
    // done, so none sees a pointer that is still unset.
    std::call_once(catsOnce_, [&] {
        liveCatsJson_ = std::make_shared<const std::string>(categoriesJson(liveCats_));
        vodCatsJson_ = std::make_shared<const std::string>(categoriesJson(vodCats_));
        seriesCatsJson_ = std::make_shared<const std::string>(categoriesJson(seriesCats_));
    });
    return liveCatsJson_;
}
Catalog::Text Catalog::vodCategories(const std::string &lock) {
    // Locked lists are built anew for each call and not kept, so changing the setting takes effect
    // at once and leaves the cached list as it was.
    if (lock == "first" || lock == "all")
        return std::make_shared<const std::string>(lockedCategories(vodCats_, lock, "VOD XXX"));
    // Called for its effect alone: it fills the film and series lists too. Without it the pointer
    // returned next could be null.
    liveCategories();
    return vodCatsJson_;
}
Catalog::Text Catalog::seriesCategories(const std::string &lock) {
    if (lock == "first" || lock == "all")
        return std::make_shared<const std::string>(lockedCategories(seriesCats_, lock, "Adult Series"));
    // As for films, this makes sure that the shared lists exist before one is returned.
    liveCategories();
    return seriesCatsJson_;
}

// The categories with an adult one first (the list's own, else a new one), or
// with every one adult.
std::string Catalog::lockedCategories(std::vector<Category> cats, const std::string &lock, const char *adultName) const {
    // The list came in by value, so marking or moving entries here does not change the catalogue.
    // A lock other than "all" is handled as "first".
    if (lock == "all") {
        for (Category &c : cats) c.adultMark = 1;
        return categoriesJson(cats);
    }
    auto adult = std::find_if(cats.begin(), cats.end(), [](const Category &c) { return c.adultMark != 0; });
    // The entry is copied before the erase, which would leave the iterator invalid. Films have
    // "105" to move to the front; series have no adult category, so "209" is made up, and no
    // series belongs to it.
    Category first = adult != cats.end() ? *adult : Category{"209", adultName, 1};
    if (adult != cats.end()) cats.erase(adult);
    cats.insert(cats.begin(), first);
    return categoriesJson(cats);
}

// The empty case comes first: film 22 fits both % 6 == 4 and % 13 == 9 and has no poster. List and
// details both call this, so they agree on the address.
std::string Catalog::posterOf(const Movie &m) const {
    const int i = m.index;
    if (i % 6 == 4) return {};
    const std::string id = std::to_string(m.streamId);
    if (i % 11 == 8) return base_ + "/images/poster/missing-" + id + ".png";
    if (i % 13 == 9) return base_ + "/images/poster/broken-" + id + ".png";
    return picture("poster", m.streamId);
}

// Used for the series list. Series 19 fits both tests and gets the empty answer, because that one
// comes first.
std::string Catalog::coverOf(const Series &s) const {
    if (s.index % 5 == 4) return {};
    if (s.index % 7 == 5) return base_ + "/images/cover/missing-" + std::to_string(s.seriesId) + ".png";
    return picture("cover", s.seriesId);
}

// One live entry, with the type drift of real panels: numbers sometimes as
// text, nulls where panels send them.
void Catalog::writeChannel(std::string &out, const Channel &c) const {
    const int i = c.index;
    Json j(out);
    j.beginObject();
    // The divisors differ from member to member, so the odd forms fall on different channels: num
    // is text at 3, 10, 17 and stream_id at 5, 16, 27. A client that guesses the type from the
    // first entry will fail.
    if (i % 7 == 3) j.kv("num", std::to_string(c.num)); else j.kv("num", c.num);
    j.kv("name", c.name);
    j.kv("stream_type", c.kind == ChannelKind::Radio ? "radio_streams" : i % 13 == 6 ? "created_live" : "live");
    if (i % 11 == 5) j.kv("stream_id", std::to_string(c.streamId)); else j.kv("stream_id", c.streamId);
    // A channel without an icon comes in two forms: null for this mode and "" for Empty, which
    // logoUrl supplies.
    if (c.logo == LogoMode::Null) j.kvNull("stream_icon"); else j.kv("stream_icon", logoUrl(c));
    if (c.epgId.empty()) j.kvNull("epg_channel_id"); else j.kv("epg_channel_id", c.epgId);
    j.kv("added", std::to_string(1600000000 + i * 37));
    if (c.isSepMember) j.kv("is_sep", "1");
    // Even channels that are not for adults leave the member out, so missing has to mean the same
    // as "0".
    if (c.adult) j.kv("is_adult", "1"); else if (i % 2 == 1) j.kv("is_adult", "0");
    // The empty case has to come first, because stoll throws on an empty string. Ids given to
    // channels in buildChannels are all digits, so the conversion holds for the rest; an id with
    // letters would break it.
    if (c.categoryId.empty()) j.kvNull("category_id");
    else if (i % 29 == 17) j.kv("category_id", int64_t(std::stoll(c.categoryId)));
    else j.kv("category_id", c.categoryId);
    if (i % 2) j.kvNull("custom_sid"); else j.kv("custom_sid", "");
    if (i % 5 == 2) j.kv("tv_archive", c.archive ? "1" : "0"); else j.kv("tv_archive", c.archive ? 1 : 0);
    j.kv("direct_source", "");
    if (c.daysAsText) j.kv("tv_archive_duration", std::to_string(c.archiveDays)); else j.kv("tv_archive_duration", c.archiveDays);
    j.endObject();
}

// Joins the entries of one kind into a JSON array. An empty category means no filter, so channels
// without a category can be reached through the full list alone. A category that nothing matches
// gives "[]", not an error.
template <class T, class Write>
Catalog::Text Catalog::list(const std::vector<T> &items, const std::string &categoryId, Write write) const {
    auto out = std::make_shared<std::string>();
    // Room is set aside for the full list only; a filtered one is usually far smaller. The 360
    // bytes per entry are an estimate, and the string still grows if it is too low.
    if (categoryId.empty())
        out->reserve(items.size() * 360);
    *out += '[';
    bool first = true;
    for (const T &item : items) {
        if (!categoryId.empty() && item.categoryId != categoryId) continue;
        // The separator is written before each entry except the first one that passes the filter.
        // Testing the position in the vector would leave a leading comma whenever the first item
        // is skipped.
        if (!first) *out += ",\n";
        first = false;
        write(*out, item);
    }
    *out += ']';
    return out;
}

Catalog::Text Catalog::liveStreamsShared() {
    // The text is written on the first call and then shared. Callers hold it as const, so several
    // requests can send it at the same time.
    std::call_once(liveOnce_, [&] {
        liveJson_ = list(channels_, "", [this](std::string &o, const Channel &c) { writeChannel(o, c); });
    });
    return liveJson_;
}

Catalog::Text Catalog::liveStreams(const std::string &categoryId) {
    // The full list is kept, since it is the largest and the same for all callers; one for a
    // category is written anew each time.
    if (categoryId.empty())
        return liveStreamsShared();
    return list(channels_, categoryId, [this](std::string &o, const Channel &c) { writeChannel(o, c); });
}

namespace {

// A movie's rating as panels write it: "6.8", "7", "" or null, the same in the list and the details.
void writeRating(Json &j, int index, int r) {
    // r runs from 0 to 89 and means tenths. For 68, case 0 gives "6.8" and case 1 gives "7", from
    // 1 + 6. Case 2 is empty text and the rest null, so no rating also has two forms.
    switch (index % 4) {
    case 0: j.kv("rating", std::to_string(r / 10) + "." + std::to_string(r % 10)); break;
    case 1: j.kv("rating", std::to_string(1 + r / 10)); break;
    case 2: j.kv("rating", ""); break;
    default: j.kvNull("rating"); break;
    }
}

} // namespace

void Catalog::writeMovie(std::string &out, const Movie &m) const {
    const int i = m.index;
    // vodInfo uses the same hash and the same % 90, which is what makes the ratings agree. Change
    // both or neither.
    const uint64_t h = mix(seed_, 13, i);
    Json j(out);
    j.beginObject().kv("num", i + 1).kv("name", m.name).kv("stream_type", "movie").kv("stream_id", m.streamId);
    const std::string poster = posterOf(m);
    if (poster.empty()) j.kvNull("stream_icon"); else j.kv("stream_icon", poster);
    const int r = int(h % 90);
    writeRating(j, i, r);
    // Half of the ten-point value: 68 gives 3.4. It is written even when the rating itself is
    // empty or null.
    j.kv("rating_5based", double(r) / 20.0);
    j.kv("added", std::to_string(1519215426 + i * 61));
    j.kv("category_id", m.categoryId);
    if (m.ext.empty()) j.kvNull("container_extension"); else j.kv("container_extension", m.ext);
    if (i % 2) j.kvNull("custom_sid"); else j.kv("custom_sid", "");
    j.kv("direct_source", "");
    j.endObject();
}

Catalog::Text Catalog::vodStreams(const std::string &categoryId) {
    auto write = [this](std::string &o, const Movie &m) { writeMovie(o, m); };
    if (!categoryId.empty())
        return list(movies_, categoryId, write);
    // Only the unfiltered list is kept. Like the other cached texts it is written under its own
    // flag, so a request for films does not wait for the channels.
    std::call_once(vodOnce_, [&] { vodJson_ = list(movies_, "", write); });
    return vodJson_;
}

void Catalog::writeSeries(std::string &out, const Series &s) const {
    // seriesInfo computes the same hash, so list and details show the same rating.
    const uint64_t h = mix(seed_, 17, s.index);
    Json j(out);
    j.beginObject().kv("num", s.index + 1).kv("name", s.name);
    // Three forms by index: "series", null, and for % 3 == 2 no member at all.
    if (s.index % 3 == 1) j.kvNull("stream_type"); else if (s.index % 3 == 0) j.kv("stream_type", "series");
    j.kv("series_id", s.seriesId);
    j.kv("cover", coverOf(s));
    j.kv("plot", "A generated series number " + std::to_string(s.index + 1) + " of the demo panel.");
    j.kv("cast", "Ada Demo, Ben Sample").kv("director", "").kv("genre", "Drama / Demo");
    j.kv("releaseDate", s.releaseDate);
    j.kv("last_modified", std::to_string(1526617994 + s.index));
    j.kv("rating", std::to_string(h % 10)).kv("rating_5based", double(h % 10) / 2.0);
    // Having no background picture is null for odd series and an empty array for even ones.
    if (s.index % 2) j.kvNull("backdrop_path"); else j.key("backdrop_path").beginArray().endArray();
    j.kv("youtube_trailer", "").kv("episode_run_time", "0").kv("category_id", s.categoryId);
    j.endObject();
}

Catalog::Text Catalog::seriesList(const std::string &categoryId) {
    auto write = [this](std::string &o, const Series &s) { writeSeries(o, s); };
    if (!categoryId.empty())
        return list(series_, categoryId, write);
    std::call_once(seriesOnce_, [&] { seriesJson_ = list(series_, "", write); });
    return seriesJson_;
}

// Takes the open writer, not a string, because the entry is placed inside the array that
// seriesInfo has begun. That array must be open before the call and be closed after it.
void Catalog::writeEpisode(Json &j, const Series &s, const Episode &e) const {
    const uint64_t h = mix(seed_, 19, uint64_t(e.id));
    j.beginObject().kv("id", std::to_string(e.id));
    // The number is text for even episodes: 1, "2", 3, "4". Sorting by the raw value would mix the
    // two types.
    if (e.num % 2) j.kv("episode_num", e.num); else j.kv("episode_num", std::to_string(e.num));
    j.kv("title", e.title).kv("container_extension", e.ext);
    j.key("info").beginObject();
    if (e.num % 3 == 0) j.kv("tmdb_id", std::to_string(1800000 + h % 100000)); else j.kv("tmdb_id", int64_t(1800000 + h % 100000));
    // A series without a date lends none to its episodes, so they get one made from their number:
    // episode 3 has "2021-05-04".
    j.kv("releasedate", s.releaseDate.empty() ? std::string("2021-05-0") + std::to_string(1 + e.num % 9) : s.releaseDate);
    j.kv("plot", "Episode " + std::to_string(e.num) + (e.season == 0 ? " of the specials" : " of season " + std::to_string(e.season)) +
                     " of " + s.name + ".");
    j.kv("duration_secs", 60).kv("duration", "00:01:00");
    if (e.num % 4 == 3) j.kv("movie_image", ""); else j.kv("movie_image", picture("still", e.id));
    j.kv("bitrate", 496);
    if (e.num % 2) j.kv("rating", double(h % 100) / 10.0); else j.kv("rating", std::to_string(h % 10));
    j.kv("season", std::to_string(e.season));
    j.endObject();
    if (s.index % 2 == 0) j.kv("season", e.season); // odd series leave the season to the key
    j.kv("custom_sid", "").kv("added", "1685447913").kv("direct_source", "");
    j.endObject();
}

Catalog::Text Catalog::seriesInfo(int64_t id) {
    const Series *s = series(id);
    // An unknown id gets an empty array where a known one gets an object, so a client has to check
    // the type before it reads members.
    if (!s) return std::make_shared<const std::string>("[]");
    const uint64_t h = mix(seed_, 17, s->index);
    auto out = std::make_shared<std::string>();
    Json j(*out);
    j.beginObject();
    j.key("seasons").beginArray();
    // Series 4 gets an empty list here, though its episodes are still written further down.
    for (int sn : s->listsSeasons ? s->seasons : std::vector<int>{}) {
        int count = 0;
        // The comparison adds 1 for an episode of this season and 0 for others, so the count comes
        // from the episodes themselves and cannot drift from them.
        for (const Episode &e : s->episodes) count += e.season == sn;
        j.beginObject().kv("air_date", s->releaseDate);
        if (sn % 2) j.kv("episode_count", count); else j.kv("episode_count", std::to_string(count));
        j.kv("id", int64_t(s->index) * 10 + sn).kv("name", sn == 0 ? std::string("Specials") : "Season " + std::to_string(sn));
        j.kv("overview", sn == 0 ? "Extras and specials of " + s->name + "." : "Season " + std::to_string(sn) + " of " + s->name + ".");
        j.kv("season_number", sn);
        j.kv("cover", picture("cover", s->seriesId)).kv("cover_big", picture("cover", s->seriesId));
        j.endObject();
    }
    j.endArray();
    // The details have a cover address for any series, while the list may have an empty or missing
    // one from coverOf.
    j.key("info").beginObject().kv("name", s->name).kv("cover", picture("cover", s->seriesId));
    j.kv("plot", "A generated series number " + std::to_string(s->index + 1) + " of the demo panel.");
    j.kv("cast", "Ada Demo, Ben Sample, Cleo Example").kv("director", "Dana Director").kv("genre", "Drama, Demo");
    j.kv("releaseDate", s->releaseDate).kv("last_modified", std::to_string(1526617994 + s->index));
    j.kv("rating", std::to_string(h % 10)).kv("rating_5based", double(h % 10) / 2.0);
    j.key("backdrop_path").beginArray().value(picture("backdrop", s->seriesId)).endArray();
    j.kv("youtube_trailer", "").kv("episode_run_time", "1").kv("category_id", s->categoryId);
    j.endObject();
    j.key("episodes");
    if (s->episodes.empty()) {
        j.beginArray().endArray(); // panels send an array when a series has no episodes
    } else {
        j.beginObject();
        // Episodes are grouped under the season number as text. This goes through the real
        // seasons, not the listed ones, so series 4 appears in full, and series 2 begins with "0",
        // its specials.
        for (int sn : s->seasons) {
            j.key(std::to_string(sn)).beginArray();
            for (const Episode &e : s->episodes)
                if (e.season == sn) writeEpisode(j, *s, e);
            j.endArray();
        }
        j.endObject();
    }
    j.endObject();
    return out;
}

// The movie details as panels send them: "info" from the film database and
// the file, "movie_data" from the panel's own list; {"info":[]} for an unknown id.
Catalog::Text Catalog::vodInfo(int64_t id) {
    const Movie *m = movie(id);
    // The two parts differ in type: info is an array here and an object for a known film, and
    // movie_data is left out.
    if (!m) return std::make_shared<const std::string>("{\"info\":[]}");
    const int i = m->index;
    // Hash and rating are computed as in writeMovie, and the poster comes from the same function,
    // so the details match the list entry.
    const uint64_t h = mix(seed_, 13, i);
    const int r = int(h % 90);
    const int64_t tmdb = 100000 + int64_t(h % 800000);
    const std::string poster = posterOf(*m);
    auto out = std::make_shared<std::string>();
    Json j(*out);
    j.beginObject().key("info").beginObject();
    j.kv("kinopoisk_url", "https://www.themoviedb.org/movie/" + std::to_string(tmdb));
    // The same number as in the address above, sent as text for every third film.
    if (i % 3 == 1) j.kv("tmdb_id", std::to_string(tmdb)); else j.kv("tmdb_id", tmdb);
    j.kv("name", m->name).kv("o_name", m->name).kv("cover_big", poster).kv("movie_image", poster);
    // The month is 1 to 9 and the day 20 to 27, so the date is valid in any month, February
    // included.
    j.kv("releasedate", yearOf(h >> 9) + "-0" + std::to_string(1 + h % 9) + "-2" + std::to_string(h % 8));
    j.kv("episode_run_time", 1).kv("youtube_trailer", i % 2 ? "" : "dQw4w9WgXcQ");
    j.kv("director", "Dana Director").kv("actors", "Ada Demo, Ben Sample").kv("cast", "Ada Demo, Ben Sample");
    const std::string plot = "A generated film number " + std::to_string(i + 1) + " of the demo panel, one minute long.";
    j.kv("description", plot).kv("plot", plot).kv("age", "").kv("mpaa_rating", i % 3 ? "PG-13" : "");
    j.kv("rating_count_kinopoisk", 0).kv("country", "Demoland").kv("genre", i % 2 ? "Drama, Thriller" : "Comedy");
    j.key("backdrop_path").beginArray();
    // Films 4, 9, 14 and so on have no background picture; the array is then still sent, but
    // empty.
    if (i % 5 != 4) j.value(picture("backdrop", m->streamId));
    j.endArray();
    j.kv("duration_secs", 60).kv("duration", "00:01:00");
    j.key("video").beginObject().kv("index", 0).kv("codec_name", "h264").kv("width", 640).kv("height", 360)
        .kv("codec_type", "video").endObject();
    j.key("audio").beginObject().kv("index", 1).kv("codec_name", "aac").kv("sample_rate", "48000").kv("channels", 1)
        .kv("codec_type", "audio").endObject();
    j.kv("bitrate", 496);
    writeRating(j, i, r);
    j.endObject();
    // These members repeat the list entry, with the same formula for the time added and the same
    // null for a missing ending. A change in writeMovie has to be made here too, or list and
    // details would disagree.
    j.key("movie_data").beginObject().kv("stream_id", m->streamId).kv("name", m->name)
        .kv("added", std::to_string(1519215426 + i * 61)).kv("category_id", m->categoryId);
    if (m->ext.empty()) j.kvNull("container_extension"); else j.kv("container_extension", m->ext);
    j.kv("custom_sid", "").kv("direct_source", "").endObject();
    j.endObject();
    return out;
}

} // namespace demo
