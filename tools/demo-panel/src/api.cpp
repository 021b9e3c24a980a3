// The Xtream API: player_api.php with the sign-in answer and every action the player uses.
#include "epg.h"
#include "json.h"
#include "panel.h"
#include "util.h"

#include <httplib.h>

namespace demo {

namespace {

// Builds the sign-in answer from the account, the start time and the control settings. Some
// members change type with the account: max_connections is a number when more than one is allowed
// and text otherwise.
std::string loginJson(const Panel &p, const Account &a) {
    const int64_t now = nowSec();
    // Integer division cuts the start time down to midnight UTC: 1535215619 becomes 1535155200.
    // Dates derived from it stay the same for as long as the panel runs.
    const int64_t day = p.startedAt / 86400 * 86400;
    std::string out;
    Json j(out);
    j.beginObject().key("user_info").beginObject();
    j.kv("username", a.user).kv("password", a.pass).kv("message", "Welcome to the demo panel").kv("auth", 1);
    j.kv("status", a.expired ? "Expired" : "Active");
    // The order of the cases matters. An expired account keeps its past date whatever the setting
    // says; then the setting decides, as null or as literal text; without one, accounts with
    // several connections get null and the others a year from the start day.
    const std::string expMode = p.control.mode("exp_date");
    if (a.expired) j.kv("exp_date", std::to_string(day - 30 * 86400));
    else if (expMode == "null") j.kvNull("exp_date");
    else if (!expMode.empty()) j.kv("exp_date", expMode);
    else if (a.maxConnections > 1) j.kvNull("exp_date");
    else j.kv("exp_date", std::to_string(day + 365 * 86400));
    j.kv("is_trial", "0").kv("active_cons", a.maxConnections > 1 ? "N/A" : "0");
    j.kv("created_at", std::to_string(day - 200 * 86400));
    if (a.maxConnections > 1) j.kv("max_connections", a.maxConnections);
    else j.kv("max_connections", std::to_string(a.maxConnections));
    j.key("allowed_output_formats").beginArray().value("m3u8").value("ts").endArray();
    if (std::string(a.user) == "demo" || a.big) j.kv("parent_pin", "1234");
    if (std::string(a.user) == "expired") j.kv("parent_pin", "4321");
    j.endObject();
    j.key("server_info").beginObject();
    j.kv("url", "127.0.0.1").kv("port", p.base.substr(p.base.rfind(':') + 1)).kv("https_port", "");
    j.kv("server_protocol", "http").kv("rtmp_port", "").kv("timezone", p.tzName());
    // timestamp_now stays in UTC, while time_now has the zone's offset added before it is
    // formatted as if it were UTC. With an offset of 7200 it reads two hours later.
    j.kv("timestamp_now", now).kv("time_now", fmtUtc(now + p.opt.tzSeconds)).kv("epg_refresh", 5).kvBool("process", true);
    j.endObject().endObject();
    return out;
}

// A missing or unreadable parameter gives -1, whatever the parser left in v, so callers need no
// separate error path.
int64_t idParam(const httplib::Request &req, const char *name) {
    int64_t v = -1;
    if (!parseInt64(req.get_param_value(name), v)) return -1;
    return v;
}

// Chooses the answer by action and leaves it in reply.body as shared text, so a list cached by the
// catalogue goes out without being copied. The response object is not touched here.
void answer(Panel &p, const httplib::Request &req, httplib::Response &res, Reply &reply) {
    const std::string user = req.get_param_value("username");
    const std::string pass = req.get_param_value("password");
    const std::string action = req.get_param_value("action");
    const Account *a = p.account(user, pass);
    auto send = [&](std::string body) { reply.body = std::make_shared<const std::string>(std::move(body)); };
    if (!a) {
        send("{\"user_info\":{\"auth\":0}}");
        return;
    }
    // An expired account gets its account data for any action, so it never reaches the catalogue.
    if (a->expired || action.empty()) {
        send(loginJson(p, *a));
        return;
    }
    // With vod_filter set to "0" the category is dropped for films and series, and the full list
    // goes out. Live channels read the parameter themselves and are filtered either way.
    const bool filter = p.control.mode("vod_filter") != "0";
    const std::string cat = filter ? req.get_param_value("category_id") : std::string();
    Catalog &cg = p.catalogOf(a);
    const int64_t now = nowSec();
    if (action == "get_live_categories") reply.body = cg.liveCategories();
    else if (action == "get_vod_categories") reply.body = cg.vodCategories(p.control.mode("vod_lock"));
    else if (action == "get_series_categories") reply.body = cg.seriesCategories(p.control.mode("vod_lock"));
    else if (action == "get_live_streams") reply.body = cg.liveStreams(req.get_param_value("category_id"));
    else if (action == "get_vod_streams") reply.body = cg.vodStreams(cat);
    else if (action == "get_series") reply.body = cg.seriesList(cat);
    else if (action == "get_series_info") reply.body = cg.seriesInfo(idParam(req, "series_id"));
    else if (action == "get_vod_info") reply.body = cg.vodInfo(idParam(req, "vod_id"));
    else if (action == "get_short_epg" || action == "get_simple_data_table") {
        const Channel *c = cg.channel(idParam(req, "stream_id"));
        if (!c) {
            send("{\"epg_listings\":[]}");
        } else if (action == "get_short_epg") {
            int64_t limit = 4;
            parseInt64(req.get_param_value("limit"), limit);
            // The limit is cut to 50 while still 64 bits wide. Casting first would turn 8589934597
            // into 5.
            send(shortEpgJson(p, *c, int(std::min<int64_t>(limit, 50)), now));
        } else {
            send(dataTableJson(p, *c, now));
        }
    } else if (action == "get_radio_title") {
        const Channel *c = cg.channel(idParam(req, "stream_id"));
        std::string out;
        Json(out).beginObject().kv("title", c && c->kind == ChannelKind::Radio ? songTitle(*c, now, p.control.modeInt("song_seconds")) : "").endObject();
        send(out);
    } else if (action == "get_radio_cover") {
        // Covers exist for the first four songs of the play list; the others have none.
        const int song = songByTitle(req.get_param_value("q"));
        std::string cover;
        if (song >= 0 && song < 4) {
            // By default the panel serves the cover itself, over plain HTTP.
            std::string coverBase = p.control.mode("cover_base");
            if (coverBase.empty()) coverBase = p.base;
            else if (coverBase == "https") coverBase = "https" + p.base.substr(4);
            cover = coverBase + "/images/cover/song-" + std::to_string(song) + ".png";
        }
        std::string out;
        Json(out).beginObject().kv("cover", cover).endObject();
        send(out);
    } else {
        send(loginJson(p, *a)); // panels answer unknown actions with the account
    }
    (void)res;
}

} // namespace

// The handler keeps a reference to the panel, so the panel has to outlive the server. GET and POST
// share it, and a call without an action goes to serve under the name "login".
void registerApi(httplib::Server &svr, Panel &p) {
    auto handler = [&p](const httplib::Request &req, httplib::Response &res) {
        std::string action = req.get_param_value("action");
        serve(p, req, res, action.empty() ? "login" : action, "api", action,
              [&p](const httplib::Request &rq, httplib::Response &rs, const Fault *, Reply &reply) { answer(p, rq, rs, reply); });
    };
    svr.Get("/player_api.php", handler);
    svr.Post("/player_api.php", handler);
}

} // namespace demo
