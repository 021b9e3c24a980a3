// Control requests for tests, under /_demo/ (also reachable as /_panel/).
// They are not recorded in the request log or the counters.
#include "json.h"
#include "panel.h"

#include <httplib.h>

namespace demo {

namespace {

int intParam(const httplib::Request &req, const char *name, int def) {
    if (!req.has_param(name)) return def;
    try {
        return std::stoi(req.get_param_value(name));
    } catch (...) {
        return def;
    }
}

bool flag(const httplib::Request &req, const char *name) {
    const std::string v = req.get_param_value(name);
    return !v.empty() && v != "0" && v != "false";
}

void ok(httplib::Response &res, const std::string &body = "{\"ok\":true}") { res.set_content(body, "application/json"); }

std::string info(const Panel &p) {
    std::string out;
    Json j(out);
    j.beginObject().kv("base", p.base).kv("channels", int64_t(p.catalog.channels().size())).kv("seed", p.opt.seed);
    j.kv("tz", p.opt.tzText).kv("tz_name", p.tzName()).kvBool("wall_stamped", p.opt.wallStamped);
    j.kvBool("base64_epg", p.opt.base64Epg).kvBool("big_ids", p.opt.bigIds).kv("media_dir", p.opt.mediaDir);
    j.kv("logo_placeholder_md5", placeholderMd5()).kv("log_key", p.control.mode("log_key"));
    j.key("accounts").beginArray();
    for (const char *a : {"demo", "expired", "multi"}) j.value(a);
    j.endArray();
    // Stream ids of the fixed channels and the special movies and series.
    const auto &ch = p.catalog.channels();
    auto id = [&](size_t i) { return i < ch.size() ? ch[i].streamId : int64_t(-1); };
    const int64_t b = p.catalog.idBase();
    j.key("special").beginObject()
        .kv("news", id(1)).kv("sport_1080p", id(2)).kv("radio_one", id(3)).kv("sd_576i", id(4))
        .kv("multi_audio", id(5)).kv("adult", id(6)).kv("uhd_4k", id(7)).kv("kids", id(9))
        .kv("radio_two", id(10)).kv("world_news", id(13)).kv("lost_category", id(14))
        .kv("movie_subtitles", b + kMovieBase).kv("movie", b + kMovieBase + 1)
        .kv("series", b + kSeriesBase).kv("series_without_episodes", b + kSeriesBase + 1)
        .kv("series_season_by_key", b + kSeriesBase + 3)
        .endObject();
    j.endObject();
    return out;
}

} // namespace

void registerControl(httplib::Server &svr, Panel &p) {
    for (const std::string pre : {"/_demo", "/_panel"}) {
        auto both = [&svr](const std::string &path, httplib::Server::Handler h) {
            svr.Get(path, h);
            svr.Post(path, h);
        };
        both(pre + "/fault", [&p](const httplib::Request &req, httplib::Response &res) {
            const std::string kind = req.get_param_value("kind");
            if (kind.empty()) {
                res.status = 400;
                ok(res, "{\"ok\":false,\"error\":\"kind missing\"}");
                return;
            }
            if (flag(req, "clear")) {
                p.control.clearFault(kind);
                ok(res);
                return;
            }
            Fault f;
            f.status = intParam(req, "status", 0);
            f.delayMs = intParam(req, "delay_ms", 0);
            f.html = flag(req, "html");
            f.truncate = flag(req, "truncate");
            f.drop = flag(req, "drop");
            f.badUtf8 = flag(req, "bad_utf8");
            f.hugeMb = intParam(req, "huge", 0);
            f.count = intParam(req, "count", -1);
            p.control.setFault(kind, f);
            ok(res);
        });
        svr.Get(pre + "/faults", [&p](const httplib::Request &, httplib::Response &res) { ok(res, p.control.faultsJson()); });
        both(pre + "/reset", [&p](const httplib::Request &, httplib::Response &res) {
            p.control.reset();
            ok(res);
        });
        both(pre + "/mode", [&p](const httplib::Request &req, httplib::Response &res) {
            for (const auto &[k, v] : req.params) p.control.setMode(k, v);
            ok(res, p.control.modesJson());
        });
        svr.Get(pre + "/modes", [&p](const httplib::Request &, httplib::Response &res) { ok(res, p.control.modesJson()); });
        both(pre + "/activate/confirm", [&p](const httplib::Request &req, httplib::Response &res) {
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
        svr.Get(pre + "/log", [&p](const httplib::Request &, httplib::Response &res) { ok(res, p.control.uploadsJson()); });
        svr.Get(pre + "/requests", [&p](const httplib::Request &req, httplib::Response &res) {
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
