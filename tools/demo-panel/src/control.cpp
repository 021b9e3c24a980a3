#include "control.h"

#include "json.h"
#include "util.h"

#include <httplib.h>

#include <thread>

namespace demo {

namespace {

const std::map<std::string, std::string> kModeDefaults = {
    {"ts_redirect", "1"},       // 0: timeshift answers directly; 1: redirect to the stream host; stalker
    {"conn_grace_ms", "1000"},  // how long a stream over the limit waits for a slot
    {"pair_expires", "900"},    // "absent": start answers carry no "expires"
    {"pair_rate", "5"},         // starts allowed per 60 s before 429
    {"pair_numeric", "0"},      // 1: codes are JSON numbers
    {"log_key", "Hq3TmV8sLpZ2cN6wRj4D"},
    {"update_code", "80"},
    {"installer", "ok"},        // ok, bad_sha, no_length, 404
    {"vod_filter", "1"},        // 0: category_id ignored for movies and series
    {"cover_base", ""},
    {"song_seconds", "10"},     // how long each radio song plays         // base of radio cover addresses; default https://127.0.0.1:PORT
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
    ++kindCounts_[kind];
    ++pathCounts_[req.path];
    if (!action.empty())
        ++actionCounts_[action];
}

std::string Control::requestsJson(size_t limit) const {
    std::lock_guard lock(m_);
    std::string out = "[";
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

void Control::setFault(const std::string &kind, const Fault &f) {
    std::lock_guard lock(m_);
    faults_[kind] = f;
}

void Control::clearFault(const std::string &kind) {
    std::lock_guard lock(m_);
    faults_.erase(kind);
}

std::optional<Fault> Control::takeFault(const std::string &kind, const std::string &group) {
    std::lock_guard lock(m_);
    for (const std::string &k : {kind, group, std::string("all")}) {
        auto it = faults_.find(k);
        if (it == faults_.end())
            continue;
        Fault f = it->second;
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
        j.key(k).beginObject().kv("status", f.status).kv("delay_ms", f.delayMs).kvBool("html", f.html)
            .kvBool("truncate", f.truncate).kvBool("drop", f.drop).kvBool("bad_utf8", f.badUtf8)
            .kv("huge", f.hugeMb).kv("count", f.count).endObject();
    }
    j.endObject();
    return out;
}

std::string Control::mode(const std::string &key) const {
    std::lock_guard lock(m_);
    auto it = modes_.find(key);
    if (it != modes_.end())
        return it->second;
    auto d = kModeDefaults.find(key);
    return d == kModeDefaults.end() ? std::string() : d->second;
}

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

bool Control::acquireStream(const std::string &user, const std::string &path, int maxConnections,
                            int graceMs, const std::function<bool()> &stopping) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::clamp(graceMs, 0, 10000));
    for (;;) {
        {
            std::lock_guard lock(m_);
            auto &mine = streams_[user];
            auto it = mine.find(path);
            if (it != mine.end() || int(mine.size()) < maxConnections) {
                ++mine[path];
                return true;
            }
        }
        if (stopping() || std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void Control::releaseStream(const std::string &user, const std::string &path) {
    std::lock_guard lock(m_);
    auto &mine = streams_[user];
    auto it = mine.find(path);
    if (it != mine.end() && --it->second <= 0)
        mine.erase(it);
}

std::string Control::streamsJson() const {
    std::lock_guard lock(m_);
    std::string out;
    Json j(out);
    j.beginObject();
    for (const auto &[user, paths] : streams_) {
        j.key(user).beginArray();
        for (const auto &[path, n] : paths) j.value(path);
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
    while (!pairStarts_.empty() && pairStarts_.front() <= now - 60)
        pairStarts_.pop_front();
    rateLimited = int(pairStarts_.size()) >= rate;
    if (rateLimited)
        return std::nullopt;
    pairStarts_.push_back(now);
    static const char *alphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    Pairing p;
    for (;;) {
        const uint64_t h = mix(seed, 0xC0DE, ++pairCounter_);
        p.code.clear();
        if (numeric) {
            p.code = std::to_string(100000 + h % 900000);
        } else {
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
