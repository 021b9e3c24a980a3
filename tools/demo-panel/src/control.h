// Runtime state that tests steer and read: fault switches per request kind,
// switchable modes, the request log and counters, stream connections per
// account, pairing codes and received log uploads.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace httplib {
struct Request;
struct Response;
}

namespace demo {

struct Fault {
    int status = 0;      // answer with this status instead
    int delayMs = 0;     // wait before answering
    bool html = false;   // an HTML page instead of the answer
    bool truncate = false; // send only part of the body, then close
    bool drop = false;     // close the connection before any body byte
    bool badUtf8 = false;  // invalid UTF-8 inside the answer
    int hugeMb = 0;        // an answer of this many megabytes
    int count = -1;        // requests it applies to; -1 until cleared
};

struct Pairing {
    std::string code;
    std::string secret;
    int64_t expiresAt = 0; // seconds
    bool confirmed = false;
    std::string user, pass;
};

class Control {
public:
    // Request log and counters.
    void record(const httplib::Request &req, const std::string &kind, const std::string &action);
    std::string requestsJson(size_t limit) const;
    std::string countsJson() const;

    // Faults, by kind ("get_live_streams", "api", "live", "stream", "logo", ...).
    void setFault(const std::string &kind, const Fault &f);
    void clearFault(const std::string &kind);
    std::optional<Fault> takeFault(const std::string &kind, const std::string &group);
    std::string faultsJson() const;

    // Switchable modes with their defaults (see README.md).
    std::string mode(const std::string &key) const;
    int modeInt(const std::string &key) const;
    void setMode(const std::string &key, const std::string &value);
    std::string modesJson() const;

    // Stream connections: one per account and stream address; several HTTP
    // connections to the same address count once.
    bool acquireStream(const std::string &user, const std::string &path, int maxConnections,
                       int graceMs, const std::function<bool()> &stopping);
    void releaseStream(const std::string &user, const std::string &path);
    std::string streamsJson() const;

    // Pairing codes.
    std::optional<Pairing> startPairing(const std::string &dev, uint64_t seed, int64_t now, int expires, bool &rateLimited);
    std::optional<Pairing> pairing(const std::string &code) const;
    bool confirmPairing(const std::string &code, const std::string &user, const std::string &pass);
    std::string pairingsJson() const;

    // Log uploads.
    void addUpload(const std::string &entryJson);
    void rejectUpload();
    std::string uploadsJson() const;

    // Everything back to the start state (faults, modes, log, counters, pairings, uploads).
    void reset();
    uint64_t streamsGeneration() const { return kickGen_; }
    void kickStreams() { ++kickGen_; }

private:
    mutable std::mutex m_;
    std::deque<std::string> requests_;
    std::map<std::string, int64_t> kindCounts_, pathCounts_, actionCounts_;
    std::map<std::string, Fault> faults_;
    std::map<std::string, std::string> modes_;
    std::map<std::string, std::map<std::string, int>> streams_; // user -> path -> connections
    std::map<std::string, Pairing> pairings_;
    std::deque<int64_t> pairStarts_;
    uint64_t pairCounter_ = 0;
    std::deque<std::string> uploads_;
    int64_t rejected_ = 0;
    std::atomic<uint64_t> kickGen_{0};
};

} // namespace demo
