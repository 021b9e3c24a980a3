// Runtime state that tests steer and read: fault switches per request kind,
// switchable modes, the request log and counters, stream connections per
// account, pairing codes and received log uploads.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace httplib {
struct Request;
struct Response;
}

namespace demo {

// A fault switch for one request kind (see README.md for each member's switch).
struct Fault {
    // What the answer is.
    int status = 0;        // answer with this status instead
    bool html = false;     // an HTML page instead of the answer
    int hugeMb = 0;        // a valid JSON answer of this many MiB, made while it is sent
    int deep = 0;          // arrays nested this deep
    bool endless = false;  // a body that never ends, sent as fast as the client reads
    int gzipBombMb = 0;    // gzip on the wire that inflates to this many MiB
    std::string redirect;  // "loop", "host", "file" or an address: a 302 there
    // How it is sent.
    int delayMs = 0;       // wait before answering
    bool hang = false;     // accept and never answer
    int dripBps = 0;       // send this many bytes a second
    bool lieLength = false; // announce 1 GiB, send the answer, close
    bool truncate = false; // send only part of the body, then close
    bool drop = false;     // close the connection before any body byte
    bool reset = false;    // part of the body, then a reset (RST)
    bool badUtf8 = false;  // invalid UTF-8 inside the answer
    bool oneLine = false;  // requests of the kind are answered one at a time
    int count = -1;        // requests it applies to; -1 until cleared

    // The kind's line while this answer is sent (one_line); not a switch.
    std::shared_ptr<void> line;
};

// One running stream connection of an account.
struct StreamTicket {
    uint64_t id = 0;
    std::string user, path;
    int fd = -1;
    int64_t startedMs = 0;
    std::atomic<bool> cut{false}; // ended by the panel (a newer stream took its place, or a kick)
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

    // The kind's line (one_line): waits until no other answer of the kind is
    // being sent; null when giveUp says so first. The line is free again when
    // the returned handle goes.
    std::shared_ptr<void> takeLine(const std::string &kind, const std::function<bool()> &giveUp);

    // Switchable modes with their defaults (see README.md).
    std::string mode(const std::string &key) const;
    int modeInt(const std::string &key) const;
    void setMode(const std::string &key, const std::string &value);
    // A default set from the command line (kept by reset).
    void setDefault(const std::string &key, const std::string &value);
    std::string modesJson() const;

    // Stream connections: every connection counts. At the limit a newcomer
    // ends the account's oldest stream at once, or (mode conn_limit=refuse)
    // waits up to graceMs for one to end and is refused (null) otherwise.
    std::shared_ptr<StreamTicket> acquireStream(const std::string &user, const std::string &path, int fd,
                                                int maxConnections, const std::function<bool()> &stopping);
    void releaseStream(const StreamTicket &t);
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
    // Ends every running stream.
    void kickStreams();

private:
    mutable std::mutex m_;
    std::deque<std::string> requests_;
    std::map<std::string, int64_t> kindCounts_, pathCounts_, actionCounts_;
    std::map<std::string, Fault> faults_;
    std::map<std::string, std::string> modes_;
    std::map<std::string, std::string> defaults_;
    std::map<std::string, std::vector<std::shared_ptr<StreamTicket>>> streams_; // user -> oldest first
    uint64_t ticketCounter_ = 0;
    std::map<std::string, bool> lines_; // kind -> an answer is being sent
    std::condition_variable lineFree_;
    std::map<std::string, Pairing> pairings_;
    std::deque<int64_t> pairStarts_;
    uint64_t pairCounter_ = 0;
    std::deque<std::string> uploads_;
    int64_t rejected_ = 0;
};

} // namespace demo
