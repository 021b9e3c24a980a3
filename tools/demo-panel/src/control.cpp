/*
 * Keeps the panel's changeable state in maps and deques behind one mutex and writes parts of it
 * out as JSON text. Callers set faults and modes, and later lookups on the same object pick them
 * up. mode() locks the mutex itself and the mutex is not recursive, so a method that needs a mode
 * reads it before it locks. The waits for a stream slot or a kind's line let go of the mutex, or
 * the thread that ends the wait could not get in.
 */
#include "control.h"

#include "json.h"
#include "util.h"

#include <httplib.h>

#include <sys/socket.h>

#include <thread>

namespace demo {

namespace {

// The lowest of the three layers that mode() searches. Its keys are also the list modesJson()
// walks, so a mode set under a name missing here can be read but does not show in that JSON.
const std::map<std::string, std::string> kModeDefaults = {
    {"ts_redirect", "1"},       // 0: timeshift answers directly; 1: redirect to the stream host; stalker
    {"conn_limit", "kick"},     // kick: a stream over the limit ends the oldest; refuse: 403 for the newcomer
    {"conn_grace_ms", "1000"},  // refuse: how long a stream over the limit waits for a slot
    {"pair_expires", "900"},    // "absent": start answers carry no "expires"
    {"pair_rate", "5"},         // starts allowed per 60 s before 429
    {"pair_numeric", "0"},      // 1: codes are JSON numbers
    {"log_key", "Hq3TmV8sLpZ2cN6wRj4D"},
    {"update_code", "80"},      // written as it is: 79, 80, 80.0 ...
    {"update_notes", "1"},      // 0: no "notes" member; null: "notes": null
    {"update_sha", "ok"},       // ok, upper (upper-case digest), bad (a wrong digest)
    {"installer", "ok"},        // ok, no_length, 404 (bad_sha: as update_sha=bad)
    {"vod_filter", "1"},        // 0: category_id ignored for movies and series
    {"vod_lock", ""},           // first: an adult movie and series category comes first; all: every one is adult
    {"cover_base", ""},         // base of radio cover addresses: "" the panel itself, "https", or any base
    {"song_seconds", "10"},     // how long each radio song plays
    {"epg_text", "base64"},     // guide titles and descriptions: base64 or plain
    {"archive_gap", "on"},      // on: the news channel's archive misses ten minutes; off; or ID:FROM-TO
    {"slow_logo_ms", "2000"},   // how long a slow logo takes
    {"exp_date", ""},           // "": each account's own; null: none; seconds since 1970 (active accounts)
};

const size_t kMaxRequests = 5000;
const size_t kMaxUploads = 500;

} // namespace

void Control::record(const httplib::Request &req, const std::string &kind, const std::string &action) {
    std::string line;
    Json j(line);
    j.beginObject()
        .kv("t", nowMs())
        .kv("method", req.method)
        .kv("path", req.path)
        .kv("target", req.target)
        .kv("kind", kind)
        .kv("action", action)
        .kv("user_agent", req.get_header_value("User-Agent"))
        .kv("range", req.get_header_value("Range"))
        .endObject();
    std::lock_guard lock(m_);
    requests_.push_back(std::move(line));
    if (requests_.size() > kMaxRequests)
        requests_.pop_front();
    // The counters are not tied to the capped log: after 5001 requests the log holds 5000 lines,
    // but the kinds add up to 5001.
    ++kindCounts_[kind];
    ++pathCounts_[req.path];
    if (!action.empty())
        ++actionCounts_[action];
}

std::string Control::requestsJson(size_t limit) const {
    std::lock_guard lock(m_);
    std::string out = "[";
    // Compares before subtracting, because size_t would wrap below zero: 300 lines with a limit of
    // 200 start at 100, 50 lines start at 0.
    size_t from = requests_.size() > limit ? requests_.size() - limit : 0;
    for (size_t i = from; i < requests_.size(); ++i) {
        if (i > from) out += ",\n";
        out += requests_[i];
    }
    return out + "]";
}

std::string Control::countsJson() const {
    std::lock_guard lock(m_);
    std::string out;
    Json j(out);
    j.beginObject();
    for (auto [name, map] : {std::pair{"kinds", &kindCounts_}, {"paths", &pathCounts_}, {"actions", &actionCounts_}}) {
        j.key(name).beginObject();
        for (const auto &[k, v] : *map) j.kv(k, v);
        j.endObject();
    }
    j.endObject();
    return out;
}

// Replaces the kind's fault as a whole, count included; switches from an earlier call do not carry
// over.
void Control::setFault(const std::string &kind, const Fault &f) {
    std::lock_guard lock(m_);
    faults_[kind] = f;
}

void Control::clearFault(const std::string &kind) {
    std::lock_guard lock(m_);
    faults_.erase(kind);
}

// Uses up one request of the first fault found under the kind, its group or "all", in that order.
// A fault further down the order is not touched and keeps its count.
std::optional<Fault> Control::takeFault(const std::string &kind, const std::string &group) {
    std::lock_guard lock(m_);
    for (const std::string &k : {kind, group, std::string("all")}) {
        auto it = faults_.find(k);
        if (it == faults_.end())
            continue;
        Fault f = it->second;
        // With count 2 the first call leaves 1, the second erases the entry but still returns its
        // copy, and the third finds nothing. A count of 0 or less is not counted down.
        if (it->second.count > 0 && --it->second.count == 0)
            faults_.erase(it);
        return f;
    }
    return std::nullopt;
}

std::string Control::faultsJson() const {
    std::lock_guard lock(m_);
    std::string out;
    Json j(out);
    j.beginObject();
    for (const auto &[k, f] : faults_) {
        j.key(k).beginObject().kv("status", f.status).kvBool("html", f.html).kv("huge", f.hugeMb).kv("deep", f.deep)
            .kvBool("endless", f.endless).kv("gzip_bomb", f.gzipBombMb).kv("redirect", f.redirect)
            .kv("delay_ms", f.delayMs).kvBool("hang", f.hang).kv("drip", f.dripBps).kvBool("lie_length", f.lieLength)
            .kvBool("truncate", f.truncate).kvBool("drop", f.drop).kvBool("reset", f.reset)
            .kvBool("bad_utf8", f.badUtf8).kvBool("one_line", f.oneLine).kv("count", f.count).endObject();
    }
    j.endObject();
    return out;
}

// giveUp runs with the mutex held, so it must not call back into this object. It is asked only
// while the line is busy.
std::shared_ptr<void> Control::takeLine(const std::string &kind, const std::function<bool()> &giveUp) {
    std::unique_lock lock(m_);
    while (lines_[kind]) {
        if (giveUp())
            return nullptr;
        // The timeout is there because nothing notifies when giveUp's answer changes. The flag is
        // checked again after each wake-up, since lineFree_ serves all kinds.
        lineFree_.wait_for(lock, std::chrono::milliseconds(50));
    }
    lines_[kind] = true;
    // A handle that frees the line when its last copy goes.
    return std::shared_ptr<void>(this, [this, kind](Control *) {
        {
            // The handle does not own the Control, which must outlive it. Dropping the last copy
            // with the mutex held would deadlock here.
            std::lock_guard l(m_);
            lines_[kind] = false;
        }
        lineFree_.notify_all();
    });
}

// A key set to an empty string counts as set and hides the layers below it; an unknown key gives
// an empty string.
std::string Control::mode(const std::string &key) const {
    std::lock_guard lock(m_);
    auto it = modes_.find(key);
    if (it != modes_.end())
        return it->second;
    auto o = defaults_.find(key);
    if (o != defaults_.end())
        return o->second;
    auto d = kModeDefaults.find(key);
    return d == kModeDefaults.end() ? std::string() : d->second;
}

void Control::setDefault(const std::string &key, const std::string &value) {
    std::lock_guard lock(m_);
    defaults_[key] = value;
}

// An empty value, a word or a number too big for int gives 0; leading digits count, so "900s"
// gives 900.
int Control::modeInt(const std::string &key) const {
    try {
        return std::stoi(mode(key));
    } catch (...) {
        return 0;
    }
}

void Control::setMode(const std::string &key, const std::string &value) {
    std::lock_guard lock(m_);
    modes_[key] = value;
}

std::string Control::modesJson() const {
    std::string out;
    Json j(out);
    j.beginObject();
    for (const auto &[k, v] : kModeDefaults)
        j.kv(k, mode(k));
    j.endObject();
    return out;
}

namespace {

// Ends a stream connection now. Called under the control lock while the ticket
// is still listed: its connection is then still open (tickets go before sockets).
void cutStream(StreamTicket &t) {
    // Set before the shutdown, so that a thread woken by it can already see why the stream ended.
    t.cut = true;
    // A shutdown and not a close: the descriptor still belongs to its connection.
    if (t.fd >= 0)
        ::shutdown(t.fd, SHUT_RDWR);
}

} // namespace

std::shared_ptr<StreamTicket> Control::acquireStream(const std::string &user, const std::string &path, int fd,
                                                     int maxConnections, const std::function<bool()> &stopping) {
    const bool refuse = mode("conn_limit") == "refuse";
    // "60000" becomes 10000 and plain text becomes 0, so a newcomer waits 10 s at most.
    const int graceMs = std::clamp(modeInt("conn_grace_ms"), 0, 10000);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(graceMs);
    for (;;) {
        {
            std::lock_guard lock(m_);
            auto &mine = streams_[user];
            if (!refuse) {
                // New tickets go to the back, so the front is the oldest. With a limit of 2 and
                // two running, the front one is cut and the newcomer becomes the second, without
                // waiting for the old stream's release.
                while (!mine.empty() && int(mine.size()) >= std::max(1, maxConnections)) {
                    cutStream(*mine.front());
                    mine.erase(mine.begin());
                }
            }
            if (int(mine.size()) < maxConnections) {
                auto t = std::make_shared<StreamTicket>();
                t->id = ++ticketCounter_;
                t->user = user;
                t->path = path;
                t->fd = fd;
                t->startedMs = nowMs();
                mine.push_back(t);
                return t;
            }
        }
        // Checked after the attempt, so a grace time of 0 still gives one try.
        if (stopping() || std::chrono::steady_clock::now() >= until)
            return nullptr;
        // The lock is gone here, so releaseStream() can free a slot meanwhile.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Matches by id; a ticket that was cut is already off the list, and its release then changes
// nothing.
void Control::releaseStream(const StreamTicket &t) {
    std::lock_guard lock(m_);
    auto &mine = streams_[t.user];
    std::erase_if(mine, [&](const std::shared_ptr<StreamTicket> &o) { return o->id == t.id; });
}

void Control::kickStreams() {
    std::lock_guard lock(m_);
    for (auto &[user, list] : streams_) {
        for (auto &t : list) cutStream(*t);
        list.clear();
    }
}

std::string Control::streamsJson() const {
    std::lock_guard lock(m_);
    std::string out;
    Json j(out);
    j.beginObject();
    for (const auto &[user, list] : streams_) {
        j.key(user).beginArray();
        for (const auto &t : list) j.value(t->path);
        j.endArray();
    }
    j.endObject();
    return out;
}

std::optional<Pairing> Control::startPairing(const std::string &dev, uint64_t seed, int64_t now, int expires,
                                             bool &rateLimited) {
    (void)dev;
    const int rate = modeInt("pair_rate");
    const bool numeric = mode("pair_numeric") == "1";
    std::lock_guard lock(m_);
    // A sliding window in seconds: a start at 100 still counts at 159 and drops out at 160.
    while (!pairStarts_.empty() && pairStarts_.front() <= now - 60)
        pairStarts_.pop_front();
    // Refused starts are not stored, so asking too early does not lengthen the wait. A pair_rate
    // of 0 refuses each start.
    rateLimited = int(pairStarts_.size()) >= rate;
    if (rateLimited)
        return std::nullopt;
    pairStarts_.push_back(now);
    static const char *alphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    Pairing p;
    for (;;) {
        // The counter goes up on each try, so a code already taken is followed by one from a new
        // input.
        const uint64_t h = mix(seed, 0xC0DE, ++pairCounter_);
        p.code.clear();
        if (numeric) {
            // The range 100000 to 999999 has no leading zero, which a JSON number could not hold.
            p.code = std::to_string(100000 + h % 900000);
        } else {
            // The alphabet has 32 characters, so 5 bits pick one, lowest bits first: h = 33 gives
            // 1, 1, 0, 0, 0, 0 and the code BBAAAA.
            for (int i = 0; i < 6; ++i) p.code += alphabet[(h >> (i * 5)) % 32];
        }
        if (!pairings_.count(p.code)) break;
    }
    char buf[40];
    snprintf(buf, sizeof buf, "%016llx%016llx", (unsigned long long)mix(seed, pairCounter_, 1),
             (unsigned long long)mix(seed, pairCounter_, 2));
    p.secret = buf;
    p.expiresAt = now + expires;
    pairings_[p.code] = p;
    if (pairings_.size() > 1000)
        pairings_.erase(pairings_.begin());
    return p;
}

// Returns a copy, so a later confirmation shows only in a new lookup.
std::optional<Pairing> Control::pairing(const std::string &code) const {
    std::lock_guard lock(m_);
    auto it = pairings_.find(code);
    if (it == pairings_.end())
        return std::nullopt;
    return it->second;
}

bool Control::confirmPairing(const std::string &code, const std::string &user, const std::string &pass) {
    std::lock_guard lock(m_);
    auto it = pairings_.find(code);
    if (it == pairings_.end())
        return false;
    it->second.confirmed = true;
    it->second.user = user;
    it->second.pass = pass;
    return true;
}

std::string Control::pairingsJson() const {
    std::lock_guard lock(m_);
    std::string out;
    Json j(out);
    j.beginArray();
    for (const auto &[code, p] : pairings_)
        j.beginObject().kv("code", code).kv("expires_at", p.expiresAt).kvBool("confirmed", p.confirmed).endObject();
    j.endArray();
    return out;
}

// The text goes into uploadsJson() as it stands, so it must be one complete JSON value.
void Control::addUpload(const std::string &entryJson) {
    std::lock_guard lock(m_);
    uploads_.push_back(entryJson);
    if (uploads_.size() > kMaxUploads)
        uploads_.pop_front();
}

void Control::rejectUpload() {
    std::lock_guard lock(m_);
    ++rejected_;
}

std::string Control::uploadsJson() const {
    std::lock_guard lock(m_);
    std::string out = "{\"rejected\":" + std::to_string(rejected_) + ",\"uploads\":[";
    for (size_t i = 0; i < uploads_.size(); ++i) {
        if (i) out += ",\n";
        out += uploads_[i];
    }
    return out + "]}";
}

// Leaves streams, lines and the id counters alone. Clearing lines_ would let a second answer of a
// kind start during the first, and restarted ticket ids could match two streams in
// releaseStream().
void Control::reset() {
    std::lock_guard lock(m_);
    requests_.clear();
    kindCounts_.clear();
    pathCounts_.clear();
    actionCounts_.clear();
    faults_.clear();
    modes_.clear();
    pairings_.clear();
    pairStarts_.clear();
    uploads_.clear();
    rejected_ = 0;
}

} // namespace demo
