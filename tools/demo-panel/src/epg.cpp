/*
 * Generates programme listings and radio song titles by arithmetic from the seed, the channel and
 * the time, with no stored schedule. Both JSON functions ask programmes() for the entries that
 * overlap a window of time and write them out through writeEntry(). A block depends just on the
 * seed, the stream id and its own number, so the short list and the full table agree wherever
 * their windows overlap.
 */
#include "epg.h"

#include "json.h"
#include "panel.h"
#include "util.h"

#include <algorithm>
#include <vector>

namespace demo {

namespace {

constexpr int64_t kBlock = 3 * 3600; // the guide is laid out in blocks of three hours

// Each row adds up to 180 minutes, so a block is filled without gaps or overlaps. The ids made in
// programmes() leave room for eight entries a row.
const std::vector<std::vector<int>> kSplits = {
    {30, 30, 60, 60}, {60, 60, 60}, {45, 45, 90}, {15, 45, 30, 90}, {90, 90}, {120, 60}, {30, 30, 30, 30, 30, 30}};

const char *kTitles[] = {"Morning News", "World Report", "Evening News", "Weather", "Business Today",
                         "Nachrichten \u2013 \u00dcberblick", "\u041d\u043e\u0432\u043e\u0441\u0442\u0438",
                         "Documentary: Oceans", "Film: The Silent River", "Kids Club", "Music Hour",
                         "Talk Show", "Sport Live", "Quiz Night", "Travel Diary", "Late Movie"};

const char *kSongs[] = {"Demo Artist - First Light", "The Samples - Loop Forever", "Ada Demo - Quiet Signal",
                        "Null Island - Zero Degrees", "Test Tones - 440 Hz", "Ben Sample - Last Train"};

struct Programme {
    int64_t start, stop;
    std::string title, description, id;
};

void programmes(const Panel &p, const Channel &c, int64_t from, int64_t to, std::vector<Programme> &out) {
    // Rounds down to the block that holds from; below zero, where division truncates upwards, one
    // more is taken off. 1700000000 gives block 157407, which began 4400 s earlier, so the overlap
    // test drops programmes that have already ended.
    for (int64_t b = from / kBlock - (from < 0); b * kBlock < to; ++b) {
        const uint64_t h = mix(p.opt.seed, uint64_t(c.streamId), uint64_t(b));
        const std::vector<int> &split = kSplits[h % kSplits.size()];
        int64_t t = b * kBlock;
        for (size_t k = 0; k < split.size(); ++k) {
            const int64_t stop = t + split[k] * 60;
            if (stop > from && t < to) {
                const uint64_t hk = mix(h, k);
                std::string title = kTitles[hk % std::size(kTitles)];
                // The id is the block times 8 plus the position, so it is unique within a channel
                // and stable between requests: block 157407, third programme, gives 1259258.
                Programme pr{t, stop, title,
                             title + ": part " + std::to_string(1 + hk % 9) + " on " + c.name + ".",
                             std::to_string(b * 8 + int64_t(k))};
                out.push_back(std::move(pr));
            }
            t = stop;
        }
    }
}

// Guide texts are Base64 unless the panel is set to plain text, as most panels send them.
bool base64Texts(const Panel &p) { return p.control.mode("epg_text") != "plain"; }

void writeEntry(const Panel &p, const Channel &c, const Programme &pr, bool full, int64_t now, bool b64, Json &j) {
    const int64_t tz = p.opt.tzSeconds;
    // The start and end texts carry the panel's local clock, but the timestamps stay UTC unless
    // wallStamped is set. With tz 7200, a start at 12:00 UTC reads 14:00 either way.
    const int64_t stampShift = p.opt.wallStamped ? tz : 0;
    auto text = [&](const std::string &s) { return b64 ? base64(s) : s; };
    j.beginObject();
    j.kv("id", pr.id).kv("epg_id", std::to_string(c.streamId)).kv("title", text(pr.title)).kv("lang", "en");
    j.kv("start", fmtUtc(pr.start + tz)).kv("end", fmtUtc(pr.stop + tz));
    j.kv("description", text(pr.description));
    j.kv("channel_id", c.epgId.empty() ? std::to_string(c.streamId) : c.epgId);
    j.kv("start_timestamp", std::to_string(pr.start + stampShift));
    j.kv("stop_timestamp", std::to_string(pr.stop + stampShift));
    if (full) {
        const int64_t window = int64_t(c.archiveWindowDays()) * 86400;
        const bool arc = c.archive && pr.stop <= now && pr.start > now - window;
        j.kv("now_playing", pr.start <= now && now < pr.stop ? 1 : 0);
        j.kv("has_archive", arc ? 1 : 0);
    }
    j.endObject();
}

} // namespace

std::string shortEpgJson(const Panel &p, const Channel &c, int limit, int64_t now) {
    std::vector<Programme> list;
    if (c.kind != ChannelKind::Separator)
        programmes(p, c, now, now + 2 * 86400, list);
    const bool b64 = base64Texts(p);
    std::string out;
    Json j(out);
    j.beginObject().key("epg_listings").beginArray();
    // A limit of 0 or less still gives one entry, the programme on air, because the window starts
    // at now.
    for (int i = 0; i < int(list.size()) && i < std::clamp(limit, 1, 50); ++i)
        writeEntry(p, c, list[i], false, now, b64, j);
    j.endArray().endObject();
    return out;
}

std::string dataTableJson(const Panel &p, const Channel &c, int64_t now) {
    std::vector<Programme> list;
    // A channel with a window of 0 days still lists one past day; writeEntry() uses the unclamped
    // window and so marks none of it as archived.
    const int days = std::clamp(c.archiveWindowDays(), 1, 30);
    if (c.kind != ChannelKind::Separator)
        programmes(p, c, now - int64_t(days) * 86400, now + 2 * 86400, list);
    const bool b64 = base64Texts(p);
    std::string out;
    Json j(out);
    j.beginObject().key("epg_listings").beginArray();
    for (const Programme &pr : list)
        writeEntry(p, c, pr, true, now, b64, j);
    j.endArray().endObject();
    return out;
}

std::string songTitle(const Channel &c, int64_t now, int period) {
    // The index shifts the play list from channel to channel: at 1000 with period 60 and index 2,
    // (16 + 2) % 6 picks the first song. The lower bound of 1 avoids a division by zero.
    return kSongs[(uint64_t(now / std::max(1, period)) + uint64_t(c.index)) % std::size(kSongs)];
}

int songByTitle(const std::string &title) {
    for (size_t i = 0; i < std::size(kSongs); ++i)
        if (title == kSongs[i]) return int(i);
    return -1;
}

} // namespace demo
