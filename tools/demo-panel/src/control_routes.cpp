// Control requests for tests, under /_demo/ (also reachable as /_panel/).
// They are not recorded in the request log or the counters.
#include "json.h"
#include "panel.h"

#include <httplib.h>

#include <functional>

namespace demo {

namespace {

// A missing, non-numeric or out-of-range value gives def. Text after the digits is ignored, so
// "12abc" gives 12.
int intParam(const httplib::Request &req, const char *name, int def) {
    if (!req.has_param(name)) return def;
    try {
        return std::stoi(req.get_param_value(name));
    } catch (...) {
        return def;
    }
}

// A missing or empty parameter is off. Apart from "0" and "false" any text is on, even "no".
bool flag(const httplib::Request &req, const char *name) {
    const std::string v = req.get_param_value(name);
    return !v.empty() && v != "0" && v != "false";
}

// Does not touch the status, so error answers set res.status themselves and use this for their
// JSON body.
void ok(httplib::Response &res, const std::string &body = "{\"ok\":true}") { res.set_content(body, "application/json"); }

// A control request by POST needs no body (curl -X POST URL): the query is
// enough. A form body, when one is sent, adds its fields to the query's.
httplib::Server::HandlerWithContentReader postable(httplib::Server::Handler h) {
    return [h](const httplib::Request &req, httplib::Response &res, const httplib::ContentReader &read) {
        const std::string length = req.get_header_value("Content-Length");
        const bool chunked = req.get_header_value("Transfer-Encoding") == "chunked";
        // Reads only when the headers announce a body; without that check a bare POST could wait
        // for bytes that do not come.
        if (chunked || (!length.empty() && length != "0")) {
            std::string body;
            read([&body](const char *data, size_t n) {
                body.append(data, n);
                // Returning false stops the read once the body is past 1 MiB.
                return body.size() <= (1 << 20);
            });
            // A prefix test, so a charset after the type is accepted. A body of another type is
            // read but adds no fields.
            if (req.get_header_value("Content-Type").rfind("application/x-www-form-urlencoded", 0) == 0)
                httplib::detail::parse_query_text(body, const_cast<httplib::Request &>(req).params);
        }
        h(req, res);
    };
}

// Describes the running panel in one JSON object, so that a test can look up accounts and stream
// ids instead of fixing them in its own code. Modes are read through mode(), so the values follow
// later changes.
std::string info(const Panel &p) {
    std::string out;
    Json j(out);
    j.beginObject().kv("base", p.base).kv("logo_host", p.logoBase).kv("channels", int64_t(p.catalog.channels().size()));
    j.kv("seed", p.opt.seed).kv("tz", p.opt.tzText).kv("tz_name", p.tzName()).kvBool("wall_stamped", p.opt.wallStamped);
    j.kvBool("base64_epg", p.control.mode("epg_text") != "plain").kvBool("big_ids", p.opt.bigIds).kv("media_dir", p.opt.mediaDir);
    j.kv("logo_placeholder_md5", placeholderMd5()).kv("log_key", p.control.mode("log_key"));
    j.kv("conn_limit", p.control.mode("conn_limit"));
    j.key("accounts").beginArray();
    for (const Account &a : Panel::accounts()) j.value(a.user);
    j.endArray();
    j.key("account_details").beginArray();
    for (const Account &a : Panel::accounts())
        j.beginObject().kv("username", a.user).kv("password", a.pass).kv("max_connections", a.maxConnections)
            .kvBool("expired", a.expired).kv("channels", int64_t(a.big ? p.opt.bigChannels : p.catalog.channels().size()))
            .endObject();
    j.endArray();
    // Stream ids of the fixed channels, the first channel of a kind, and the special movies and series.
    const auto &ch = p.catalog.channels();
    // The positions used below rest on the order in which the catalogue lists its channels; a
    // change of order there needs the same change here. A position past the end gives -1 instead
    // of a read outside the list.
    auto id = [&](size_t i) { return i < ch.size() ? ch[i].streamId : int64_t(-1); };
    // Gives the first match in catalogue order, or -1. The cast keeps both returns of one type,
    // which the deduced return type needs.
    auto first = [&](const std::function<bool(const Channel &)> &is) {
        for (const Channel &c : ch)
            if (is(c)) return c.streamId;
        return int64_t(-1);
    };
    // Movie and series ids are this base plus the kind's own base plus a position, so the third
    // movie is b + kMovieBase + 2.
    const int64_t b = p.catalog.idBase();
    j.key("special").beginObject()
        .kv("news", id(1)).kv("sport_1080p", id(2)).kv("radio_one", id(3)).kv("sd_576i", id(4))
        .kv("multi_audio", id(5)).kv("adult", id(6)).kv("uhd_4k", id(7)).kv("kids", id(9))
        .kv("radio_two", id(10)).kv("world_news", id(13)).kv("lost_category", id(14))
        .kv("dead_empty", id(15)).kv("dead_off_air", id(16))
        .kv("slow_logo", first([](const Channel &c) { return c.logo == LogoMode::Slow; }))
        .kv("silent_logo", first([](const Channel &c) { return c.logo == LogoMode::Hang; }))
        .kv("emoji_name", first([](const Channel &c) { return c.name.rfind("\U0001F3AC", 0) == 0; }))
        .kv("uncategorised", first([](const Channel &c) { return c.categoryId.empty(); }))
        .kv("movie_subtitles", b + kMovieBase).kv("movie", b + kMovieBase + 1)
        .kv("movie_wrong_container", b + kMovieBase + 2)
        .kv("series", b + kSeriesBase).kv("series_without_episodes", b + kSeriesBase + 1)
        .kv("series_with_specials", b + kSeriesBase + 2).kv("series_season_by_key", b + kSeriesBase + 3)
        .kv("series_without_season_list", b + kSeriesBase + 4)
        .endObject();
    // A gap exists only when its start lies before its end; otherwise stream_id is -1 and the two
    // times mean nothing.
    const auto gap = p.archiveGap(id(1));
    j.key("archive_gap").beginObject().kv("stream_id", gap.first < gap.second ? id(1) : int64_t(-1))
        .kv("from", gap.first).kv("to", gap.second).endObject();
    j.endObject();
    return out;
}

} // namespace

// The handlers keep a reference to the panel, so it must outlive the server. Routes that change
// state are registered for GET and POST through both(), and routes that only read are GET alone.
void registerControl(httplib::Server &svr, Panel &p) {
    for (const std::string pre : {"/_demo", "/_panel"}) {
        auto both = [&svr](const std::string &path, httplib::Server::Handler h) {
            svr.Get(path, h);
            svr.Post(path, postable(h));
        };
        both(pre + "/fault", [&p](const httplib::Request &req, httplib::Response &res) {
            const std::string kind = req.get_param_value("kind");
            if (kind.empty()) {
                res.status = 400;
                ok(res, "{\"ok\":false,\"error\":\"kind missing\"}");
                return;
            }
            // Tested before the switches are read, so a request with clear ignores its other
            // switches.
            if (flag(req, "clear")) {
                p.control.clearFault(kind);
                ok(res);
                return;
            }
            // Starts from the defaults and replaces the stored fault, so switches that belong
            // together must come in one request. For example, kind=live&drop=1&count=2 gives a
            // fault that drop applies to twice and that is then gone; a second request with only
            // html=1 would lose the drop.
            Fault f;
            f.status = intParam(req, "status", 0);
            f.html = flag(req, "html");
            f.hugeMb = intParam(req, "huge", 0);
            f.deep = intParam(req, "deep", 0);
            f.endless = flag(req, "endless");
            f.gzipBombMb = intParam(req, "gzip_bomb", 0);
            f.redirect = req.get_param_value("redirect");
            f.delayMs = intParam(req, "delay_ms", 0);
            f.hang = flag(req, "hang");
            f.dripBps = intParam(req, "drip", 0);
            f.lieLength = flag(req, "lie_length");
            f.truncate = flag(req, "truncate");
            f.drop = flag(req, "drop");
            f.reset = flag(req, "reset");
            f.badUtf8 = flag(req, "bad_utf8");
            f.oneLine = flag(req, "one_line");
            f.count = intParam(req, "count", -1);
            p.control.setFault(kind, f);
            ok(res);
        });
        svr.Get(pre + "/faults", [&p](const httplib::Request &, httplib::Response &res) { ok(res, p.control.faultsJson()); });
        // Running streams go on after a reset; ending them takes the kick route.
        both(pre + "/reset", [&p](const httplib::Request &, httplib::Response &res) {
            p.control.reset();
            ok(res);
        });
        both(pre + "/mode", [&p](const httplib::Request &req, httplib::Response &res) {
            // Each parameter becomes a mode, whatever its name. A misspelt name is stored too, and
            // shows by its absence from the JSON in the answer.
            for (const auto &[k, v] : req.params) p.control.setMode(k, v);
            ok(res, p.control.modesJson());
        });
        svr.Get(pre + "/modes", [&p](const httplib::Request &, httplib::Response &res) { ok(res, p.control.modesJson()); });
        both(pre + "/activate/confirm", [&p](const httplib::Request &req, httplib::Response &res) {
            // The fallback applies when the parameter is missing; one that is present but empty
            // stays empty.
            const std::string user = req.has_param("username") ? req.get_param_value("username") : "demo";
            const std::string pass = req.has_param("password") ? req.get_param_value("password") : "demo";
            if (!p.control.confirmPairing(req.get_param_value("code"), user, pass)) {
                res.status = 404;
                ok(res, "{\"ok\":false,\"error\":\"unknown code\"}");
                return;
            }
            ok(res);
        });
        svr.Get(pre + "/activate/codes", [&p](const httplib::Request &, httplib::Response &res) { ok(res, p.control.pairingsJson()); });
        // These are the received log uploads; the log of requests is under /requests.
        svr.Get(pre + "/log", [&p](const httplib::Request &, httplib::Response &res) { ok(res, p.control.uploadsJson()); });
        svr.Get(pre + "/requests", [&p](const httplib::Request &req, httplib::Response &res) {
            // Clamped before the cast, since a negative number would become a huge size_t: -3
            // gives 1 and 9000 gives 5000, the most the log keeps. Text that is no number gives
            // 200.
            ok(res, p.control.requestsJson(size_t(std::clamp(intParam(req, "limit", 200), 1, 5000))));
        });
        svr.Get(pre + "/counts", [&p](const httplib::Request &, httplib::Response &res) { ok(res, p.control.countsJson()); });
        svr.Get(pre + "/streams", [&p](const httplib::Request &, httplib::Response &res) { ok(res, p.control.streamsJson()); });
        both(pre + "/kick", [&p](const httplib::Request &, httplib::Response &res) {
            p.control.kickStreams();
            ok(res);
        });
        svr.Get(pre + "/info", [&p](const httplib::Request &, httplib::Response &res) { ok(res, info(p)); });
    }
}

} // namespace demo
