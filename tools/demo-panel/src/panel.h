// The panel's shared context: command-line options, the base address and the
// modules every route reaches.
#pragma once

#include "catalog.h"
#include "conn.h"
#include "control.h"
#include "deliver.h"
#include "media.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
}

namespace demo {

struct Options {
    int port = 0;
    int channels = 200;
    int bigChannels = 200000;   // the catalogue of the account big/big
    uint64_t seed = 1;
    int tzSeconds = 0;          // the server's wall clock minus true time
    std::string tzText = "+00:00";
    bool wallStamped = false;   // guide timestamps in wall-clock time instead of true UTC
    bool plainEpg = false;      // guide titles and descriptions as plain text instead of Base64
    bool refuseOverLimit = false; // a stream over the connection limit is refused instead of ending the oldest
    std::string mediaDir;
    bool bigIds = false;        // ids beyond 32 bits
    bool makeMediaOnly = false; // --make-media: generate the media and exit
};

struct Account {
    const char *user;
    const char *pass;
    int maxConnections;
    bool expired;
    bool big;        // sees the big catalogue
};

struct Panel {
    Options opt;
    std::string base;     // "http://127.0.0.1:PORT"
    std::string logoBase; // the second host, for logos that are slow or never come
    std::atomic<bool> stopping{false};
    int64_t startedAt = 0;
    Catalog catalog;
    Media media;
    Control control;
    HeldConnections held;

    // The account with these credentials, or null.
    const Account *account(const std::string &user, const std::string &pass) const;
    static const std::vector<Account> &accounts();
    // The catalogue an account sees (the big one is built on first use).
    Catalog &catalogOf(const Account *a);
    // The server's time-zone name for the offset.
    std::string tzName() const;
    // The stretch the news channel's archive misses: [from, to) in true UTC seconds; from == to when none.
    std::pair<int64_t, int64_t> archiveGap(int64_t streamId) const;

private:
    std::once_flag bigOnce_;
    Catalog big_;
};

// Runs a route under the fault switches of its kind (or of its group, or
// "all") and records it. The switches that replace or hold up the answer act
// before the route; streams read the rest themselves (the fault may be null);
// ordinary answers, set in the Reply or in the response body, are sent by
// deliver() with the delivery switches.
using Route = std::function<void(const httplib::Request &, httplib::Response &, const Fault *, Reply &)>;
void serve(Panel &p, const httplib::Request &req, httplib::Response &res, const std::string &kind,
           const std::string &group, const std::string &action, const Route &route);

// The MD5 digest of the placeholder logo, as 32 lower-case hex digits.
std::string placeholderMd5();

// Route registration, one function per module.
void registerApi(httplib::Server &svr, Panel &p);
void registerStreams(httplib::Server &svr, Panel &p);
void registerPictures(httplib::Server &svr, Panel &p);
void registerLogos(httplib::Server &svr, Panel &p); // also on the second host
void registerServices(httplib::Server &svr, Panel &p);
void registerControl(httplib::Server &svr, Panel &p);

} // namespace demo
