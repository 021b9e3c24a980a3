/*
 * Wraps a route with the fault switches that the tests can set, and answers questions about
 * accounts, the catalogue, the time zone and the archive gap. serve() records the request, takes a
 * matching fault, lets before() hold up, redirect or end it, then tries a replacement body or
 * error status before it runs the route. What the route leaves in the Reply or in the response
 * goes out through deliver(), except for streams and small answers without a fault. The large
 * catalogue is separate and is built when the big account first needs it.
 */
#include "panel.h"

#include "util.h"

#include <httplib.h>

#include <algorithm>

namespace demo {

namespace {

constexpr size_t kLargeBody = 256 << 10; // larger answers go out as they are, never compressed per request
constexpr int kHangMaxMs = 10 * 60 * 1000; // a connection that is never answered is let go after this

// The switches that act before there is an answer: one_line, hang, delay and
// redirect. False when the request is done with.
bool before(Panel &p, const httplib::Request &req, httplib::Response &res, const std::string &kind, Fault &f) {
    // The wait ends early when the panel stops or the client leaves, and takeLine then yields
    // null. The line is kept in the fault, so it stays taken while serve() works; a stream copies
    // it into its Slot to hold it longer.
    if (f.oneLine) {
        Conn conn(req, p.stopping, p.held);
        f.line = p.control.takeLine(kind, [&] { return p.stopping || conn.gone(); });
        if (!f.line) {
            res.status = 503;
            return false;
        }
    }
    if (f.hang) {
        Conn conn(req, p.stopping, p.held);
        conn.holdUntilGone(kHangMaxMs);
        conn.shutdownNow(); // not a byte is ever sent
        res.status = 503;
        return false;
    }
    if (f.delayMs > 0) {
        Conn conn(req, p.stopping, p.held);
        if (!conn.wait(std::min(f.delayMs, 120000))) {
            res.status = 503;
            return false;
        }
    }
    if (!f.redirect.empty()) {
        const std::string port = p.base.substr(p.base.rfind(':'));
        std::string to = f.redirect;
        if (f.redirect == "loop") to = p.base + req.target;
        else if (f.redirect == "host") to = "http://localhost" + port + req.target;
        else if (f.redirect == "file") to = "file:///etc/passwd";
        res.status = 302;
        res.set_header("Location", to);
        res.set_content("", "text/plain");
        return false;
    }
    return true;
}

} // namespace

const std::vector<Account> &Panel::accounts() {
    static const std::vector<Account> list = {
        {"demo", "demo", 1, false, false},
        {"expired", "expired", 1, true, false},
        {"multi", "multi", 4, false, false},
        {"big", "big", 4, false, true},
    };
    return list;
}

const Account *Panel::account(const std::string &user, const std::string &pass) const {
    for (const Account &a : accounts())
        if (user == a.user && pass == a.pass)
            return &a;
    return nullptr;
}

Catalog &Panel::catalogOf(const Account *a) {
    if (!a || !a->big)
        return catalog;
    // Requests that arrive during the first build wait here for it to finish. The build uses a
    // copy of the options that differs from the normal catalogue's in the channel count.
    std::call_once(bigOnce_, [this] {
        Options o = opt;
        o.channels = opt.bigChannels;
        big_.build(o, base, logoBase);
        big_.liveStreamsShared();
    });
    return big_;
}

std::string Panel::tzName() const {
    const int s = opt.tzSeconds;
    if (s == 0) return "UTC";
    if (s == 19800) return "Asia/Kolkata";
    if (s == 20700) return "Asia/Kathmandu";
    if (s == 34200) return "Australia/Darwin";
    if (s == -12600) return "America/St_Johns";
    // An offset of 7200 gives Etc/GMT-2, and -18000 gives Etc/GMT+5.
    if (s % 3600 == 0) // POSIX names carry the inverted sign
        return std::string("Etc/GMT") + (s > 0 ? "-" : "+") + std::to_string(std::abs(s) / 3600);
    return "UTC";
}

std::pair<int64_t, int64_t> Panel::archiveGap(int64_t streamId) const {
    const std::string mode = control.mode("archive_gap");
    if (mode == "off")
        return {0, 0};
    if (mode == "on") {
        if (streamId != catalog.idBase() + kLiveBase + 3) // the news channel
            return {0, 0};
        // Ten minutes that end 80 minutes before the panel started, whole minutes.
        const int64_t from = startedAt / 60 * 60 - 90 * 60;
        return {from, from + 10 * 60};
    }
    // ID:FROM-TO (true UTC seconds)
    long long id = 0, from = 0, to = 0;
    // Three numbers must be read, the id must be this stream's and the range must not be empty;
    // otherwise the result is the empty gap {0, 0}.
    if (sscanf(mode.c_str(), "%lld:%lld-%lld", &id, &from, &to) == 3 && id == streamId && to > from)
        return {from, to};
    return {0, 0};
}

void serve(Panel &p, const httplib::Request &req, httplib::Response &res, const std::string &kind,
           const std::string &group, const std::string &action, const Route &route) {
    p.control.record(req, kind, action);
    std::optional<Fault> f = p.control.takeFault(kind, group);
    if (f) {
        if (!before(p, req, res, kind, *f))
            return;
        Body body;
        // A replacement body is tried before the bare status, so a fault with both sends that body
        // with its status.
        if (faultBody(*f, body)) {
            res.status = f->status ? f->status : 200;
            deliver(p, req, res, std::move(body), &*f);
            return;
        }
        if (f->status) {
            res.status = f->status;
            deliver(p, req, res, errorBody(f->status), &*f);
            return;
        }
    }
    Reply reply;
    route(req, res, f ? &*f : nullptr, reply);
    if (res.content_provider_)
        return; // a stream, which applies its switches itself
    Body body;
    if (reply.body) {
        body = Body::of(std::move(reply.body), reply.type);
    } else {
        // With a fault present even a small answer goes on to deliver(), because the delivery
        // switches are applied there.
        if (!f && res.body.size() <= kLargeBody)
            return; // a small answer goes as it is
        std::string type = res.get_header_value("Content-Type");
        // The type travels in the Body from here on. Headers are a multimap, so an entry left
        // behind could end up beside a second one.
        res.headers.erase("Content-Type");
        body = Body::of(std::make_shared<const std::string>(std::move(res.body)), type.empty() ? "application/json" : type);
        res.body.clear();
    }
    deliver(p, req, res, std::move(body), f ? &*f : nullptr);
}

} // namespace demo
