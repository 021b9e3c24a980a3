#include "panel.h"

#include "util.h"

#include <httplib.h>

#include <algorithm>

namespace demo {

namespace {

const Account kAccounts[] = {
    {"demo", "demo", 1, false},
    {"expired", "expired", 1, true},
    {"multi", "multi", 4, false},
};

const char *kHtml =
    "<!DOCTYPE html>\n<html><head><title>Welcome to nginx!</title></head>\n"
    "<body><h1>Welcome to nginx!</h1><p>If you see this page, the web server is installed.</p></body></html>\n";

void setHuge(httplib::Response &res, int mb) {
    const size_t total = size_t(std::clamp(mb, 1, 1024)) << 20;
    res.status = 200;
    res.set_content_provider(total, "application/json", [total](size_t offset, size_t length, httplib::DataSink &sink) {
        // ["xxx…x"]: valid JSON of exactly total bytes.
        std::string chunk;
        chunk.reserve(length);
        for (size_t i = offset; i < offset + length; ++i) {
            const char c = i == 0 ? '[' : i == total - 1 ? ']' : (i == 1 || i == total - 2) ? '"' : 'x';
            chunk += c;
        }
        sink.write(chunk.data(), chunk.size());
        return true;
    });
}

void sendLarge(httplib::Response &res) {
    auto body = std::make_shared<const std::string>(std::move(res.body));
    res.body.clear();
    std::string type = res.get_header_value("Content-Type");
    res.headers.erase("Content-Type");
    res.set_content_provider(body->size(), type, [body](size_t offset, size_t length, httplib::DataSink &sink) {
        return sink.write(body->data() + offset, std::min<size_t>(length, 1 << 20));
    });
}

} // namespace

const Account *Panel::account(const std::string &user, const std::string &pass) const {
    for (const Account &a : kAccounts)
        if (user == a.user && pass == a.pass)
            return &a;
    return nullptr;
}

std::string Panel::tzName() const {
    const int s = opt.tzSeconds;
    if (s == 0) return "UTC";
    if (s == 19800) return "Asia/Kolkata";
    if (s == 20700) return "Asia/Kathmandu";
    if (s == 34200) return "Australia/Darwin";
    if (s == -12600) return "America/St_Johns";
    if (s % 3600 == 0) // POSIX names carry the inverted sign
        return std::string("Etc/GMT") + (s > 0 ? "-" : "+") + std::to_string(std::abs(s) / 3600);
    return "UTC";
}

void serve(Panel &p, const httplib::Request &req, httplib::Response &res, const std::string &kind,
           const std::string &group, const std::string &action, const Route &route) {
    p.control.record(req, kind, action);
    const std::optional<Fault> f = p.control.takeFault(kind, group);
    if (f && f->delayMs > 0 && !sleepUnlessStopping(std::min(f->delayMs, 120000), p.stopping)) {
        res.status = 503;
        return;
    }
    if (f && f->status) {
        res.status = f->status;
        if (f->html) res.set_content(kHtml, "text/html; charset=UTF-8");
        else res.set_content("{\"error\":\"demo fault " + std::to_string(f->status) + "\"}", "application/json");
        return;
    }
    if (f && f->html) {
        res.status = 200;
        res.set_content(kHtml, "text/html; charset=UTF-8");
        return;
    }
    if (f && f->hugeMb > 0) {
        setHuge(res, f->hugeMb);
        return;
    }
    route(req, res, f ? &*f : nullptr);
    if (!f || res.content_provider_) {
        if (!res.content_provider_ && res.body.size() > (256 << 10))
            sendLarge(res); // big lists go out as they are, without compressing them per request
        return; // streams applied the switches themselves
    }
    if (f->badUtf8) {
        const size_t q = res.body.find('"');
        res.body.insert(q == std::string::npos ? 0 : q + 1, "\xff\xfe\xc3\x28");
    }
    if (f->truncate || f->drop) {
        const std::string body = res.body;
        const bool drop = f->drop;
        std::string type = res.get_header_value("Content-Type");
        if (type.empty()) type = "application/json";
        res.body.clear();
        res.set_content_provider(body.size(), type, [body, drop](size_t offset, size_t, httplib::DataSink &sink) {
            const size_t half = body.size() / 2;
            if (!drop && offset < half)
                sink.write(body.data() + offset, half - offset);
            return false; // closes the connection short of the announced length
        });
    }
}

} // namespace demo
