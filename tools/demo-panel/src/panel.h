// The panel's shared context: command-line options, the base address and the
// modules every route reaches.
#pragma once

#include "catalog.h"
#include "control.h"
#include "media.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

namespace httplib {
class Server;
struct Request;
struct Response;
}

namespace demo {

struct Options {
    int port = 0;
    int channels = 200;
    uint64_t seed = 1;
    int tzSeconds = 0;          // the server's wall clock minus true time
    std::string tzText = "+00:00";
    bool wallStamped = false;   // guide timestamps in wall-clock time instead of true UTC
    bool base64Epg = false;     // guide titles and descriptions in Base64
    std::string mediaDir;
    bool bigIds = false;        // ids beyond 32 bits
    bool makeMediaOnly = false; // --make-media: generate the media and exit
};

struct Account {
    const char *user;
    const char *pass;
    int maxConnections;
    bool expired;
};

struct Panel {
    Options opt;
    std::string base; // "http://127.0.0.1:PORT"
    std::atomic<bool> stopping{false};
    int64_t startedAt = 0;
    Catalog catalog;
    Media media;
    Control control;

    // The account with these credentials, or null.
    const Account *account(const std::string &user, const std::string &pass) const;
    // The server's time-zone name for the offset.
    std::string tzName() const;
};

// Runs a route under the fault switches of its kind (or of its group, or
// "all") and records it. Handlers of streams read the fault themselves (it may
// be null); for ordinary answers the switches are applied to the body here.
using Route = std::function<void(const httplib::Request &, httplib::Response &, const Fault *)>;
void serve(Panel &p, const httplib::Request &req, httplib::Response &res, const std::string &kind,
           const std::string &group, const std::string &action, const Route &route);

// The MD5 digest of the placeholder logo, as 32 lower-case hex digits.
std::string placeholderMd5();

// Route registration, one function per module.
void registerApi(httplib::Server &svr, Panel &p);
void registerStreams(httplib::Server &svr, Panel &p);
void registerPictures(httplib::Server &svr, Panel &p);
void registerServices(httplib::Server &svr, Panel &p);
void registerControl(httplib::Server &svr, Panel &p);

} // namespace demo
