// The maker's and provider's outside services: the operator-code directory,
// device pairing, the log collector and the update host with its installer.
#include "json.h"
#include "panel.h"
#include "util.h"

#include <httplib.h>

#include <QByteArray>
#include <QCryptographicHash>
#include <QJsonDocument>

#include <algorithm>

namespace demo {

namespace {

void json(httplib::Response &res, const std::string &body, int status = 200) {
    res.status = status;
    res.set_content(body, "application/json");
}

// The code alone picks the outcome, so each case can be asked for at will. DEMO01 and DEMO02
// differ in the trailing slash of the address; others give a refusal, an address with another
// scheme, no address or a server error.
void directory(Panel &p, const std::string &code, httplib::Response &res) {
    if (code == "DEMO01") json(res, "{\"ok\":true,\"url\":\"" + p.base + "/\"}");
    else if (code == "DEMO02") json(res, "{\"ok\":true,\"url\":\"" + p.base + "\"}");
    else if (code == "OFF001") json(res, "{\"ok\":false,\"error\":\"operator disabled\"}");
    else if (code == "BADURL") json(res, "{\"ok\":true,\"url\":\"ftp://127.0.0.1/panel\"}");
    else if (code == "NOURL1") json(res, "{\"ok\":true}");
    else if (code == "DOWN01") json(res, "{\"ok\":false}", 500);
    else json(res, "{\"ok\":false,\"error\":\"unknown code\"}", 404);
}

void activateStart(Panel &p, const httplib::Request &req, httplib::Response &res) {
    const std::string expiresMode = p.control.mode("pair_expires");
    // In the absent mode the pairing still ends, after 900 seconds, but the answer below does not
    // tell the client so. Other values are raised to at least one second.
    const int expires = expiresMode == "absent" ? 900 : std::max(1, p.control.modeInt("pair_expires"));
    bool limited = false;
    auto pr = p.control.startPairing(req.get_param_value("dev"), p.opt.seed, nowSec(), expires, limited);
    if (!pr) {
        json(res, "{\"error\":\"too many requests\"}", 429);
        return;
    }
    std::string out;
    Json j(out);
    j.beginObject();
    // The same code, sent as a JSON number instead of a string.
    if (p.control.mode("pair_numeric") == "1") j.kv("code", int64_t(std::stoll(pr->code)));
    else j.kv("code", pr->code);
    j.kv("secret", pr->secret);
    if (expiresMode != "absent") j.kv("expires", expires);
    j.endObject();
    json(res, out);
}

void activatePoll(Panel &p, const httplib::Request &req, httplib::Response &res) {
    auto pr = p.control.pairing(req.get_param_value("code"));
    // An unknown code and one that has run out get the same reply, and this comes before the
    // secret is compared. The pairing is already over in the second that equals expiresAt.
    if (!pr || nowSec() >= pr->expiresAt) {
        json(res, "{\"status\":\"expired\"}");
        return;
    }
    if (pr->secret != req.get_param_value("secret")) {
        json(res, "{\"status\":\"denied\"}", 403);
        return;
    }
    // The client is expected to ask again while this is the reply; the account's name and password
    // are sent once the pairing is confirmed.
    if (!pr->confirmed) {
        json(res, "{\"status\":\"pending\"}");
        return;
    }
    std::string out;
    Json(out).beginObject().kv("status", "ok").kv("username", pr->user).kv("password", pr->pass).endObject();
    json(res, out);
}

void logUpload(Panel &p, const httplib::Request &req, httplib::Response &res) {
    // The key is compared before the body is parsed, so a wrong key with a bad body counts as a
    // key error. Both kinds of refusal are reported to the control module.
    if (req.get_header_value("X-QZ-Key") != p.control.mode("log_key")) {
        p.control.rejectUpload();
        json(res, "{\"ok\":false,\"error\":\"key\"}", 403);
        return;
    }
    // The body must be a JSON object; an array or broken text gets 400. It is written out again in
    // compact form below, so it can be embedded raw in the entry without breaking the JSON around
    // it.
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(req.body.data(), qsizetype(req.body.size())));
    if (!doc.isObject()) {
        p.control.rejectUpload();
        json(res, "{\"ok\":false,\"error\":\"body\"}", 400);
        return;
    }
    std::string entry;
    Json(entry).beginObject().kv("t", nowMs()).kv("content_type", req.get_header_value("Content-Type"))
        .kv("user_agent", req.get_header_value("User-Agent"))
        .kvRaw("body", doc.toJson(QJsonDocument::Compact).toStdString()).endObject();
    p.control.addUpload(entry);
    json(res, "{\"ok\":true}");
}

// The script depends on the code alone. manifest() and download() both call this function, so the
// digest that is announced fits the bytes that are served, provided both use the same code.
std::string installer(int64_t code) {
    return "#!/bin/sh\n"
           "# Demo installer of DI Rozuzu: leaves a marker file with its arguments and exits.\n"
           "# The marker goes to /MARKER=PATH when given, else $QZ_INSTALL_MARKER, else the temporary folder.\n"
           "marker=\"${QZ_INSTALL_MARKER:-${TMPDIR:-/tmp}/qz-demo-installed}\"\n"
           "for a in \"$@\"; do case \"$a\" in /MARKER=*) marker=\"${a#/MARKER=}\" ;; esac; done\n"
           "echo \"installed " + std::to_string(code) + " $*\" > \"$marker\"\n"
           "exit 0\n";
}

std::string sha256(const std::string &s) {
    return QCryptographicHash::hash(QByteArray(s.data(), qsizetype(s.size())), QCryptographicHash::Sha256).toHex().toStdString();
}

// The update manifest in the variant the modes pick: the code as written
// (79, 80, 80.0 …), notes present, absent or null, the digest right, in
// upper case or wrong.
void manifest(Panel &p, httplib::Response &res) {
    const std::string code = p.control.mode("update_code");
    // Reading stops at the first character that is not part of a whole number, so 80.0 gives 80.
    // The name, the address and the digest are all built from this value.
    const int64_t whole = std::atoll(code.c_str());
    std::string digest = sha256(installer(whole));
    const std::string sha = p.control.mode("update_sha");
    // Either mode spoils the digest by hashing other text, so it stays well-formed and fails on
    // comparison. This case wins over the upper-case one.
    if (sha == "bad" || p.control.mode("installer") == "bad_sha") digest = sha256("not the installer");
    else if (sha == "upper") std::transform(digest.begin(), digest.end(), digest.begin(), ::toupper);
    // A test of the characters alone. A code that passes is written raw, so 80.0 keeps its decimal
    // part in the manifest; another one is sent as a string.
    const bool number = !code.empty() && code.find_first_not_of("0123456789.-eE+") == std::string::npos;
    std::string out;
    Json j(out);
    j.beginObject();
    if (number) j.kvRaw("code", code); else j.kv("code", code);
    // A code of 80 gives the name 0.9.32, and 79 gives 0.9.31.
    j.kv("name", "0.9." + std::to_string(whole - 48))
        .kv("url", p.base + "/download/qzplayer-setup-" + std::to_string(whole) + ".exe")
        .kv("sha256", digest);
    const std::string notes = p.control.mode("update_notes");
    // For the mode "0" neither branch runs and the field is left out altogether.
    if (notes == "null") j.kvNull("notes");
    else if (notes != "0") j.kv("notes", "Demo update.\nFaster zapping.");
    j.endObject();
    json(res, out);
}

void download(Panel &p, const httplib::Request &req, httplib::Response &res) {
    const std::string mode = p.control.mode("installer");
    const std::string body = installer(std::atoll(req.matches[1].str().c_str()));
    if (mode == "404") {
        res.status = 404;
        res.set_content("not found", "text/plain");
    } else if (mode == "no_length") {
        // Chunked sending carries no Content-Length, so the client cannot know the size
        // beforehand. The script is captured by value because the provider runs after this
        // function has returned. It sends 16 bytes per call, and done() ends the body once offset
        // reaches the end.
        res.set_chunked_content_provider("application/octet-stream", [body](size_t offset, httplib::DataSink &sink) {
            if (offset < body.size()) sink.write(body.data() + offset, std::min<size_t>(16, body.size() - offset));
            else sink.done();
            return true;
        });
    } else {
        res.set_content(body, "application/octet-stream");
    }
}

} // namespace

// All these routes share the group "service", so one fault can cover them together, while the kind
// given to serve() singles out one of them.
void registerServices(httplib::Server &svr, Panel &p) {
    svr.Get(R"(/account/api/app-dir/([^/]*))", [&p](const httplib::Request &req, httplib::Response &res) {
        serve(p, req, res, "dir", "service", "",
              [&](const httplib::Request &rq, httplib::Response &rs, const Fault *, Reply &) { directory(p, rq.matches[1], rs); });
    });
    svr.Post("/app/activate/start", [&p](const httplib::Request &req, httplib::Response &res) {
        serve(p, req, res, "activate", "service", "",
              [&](const httplib::Request &rq, httplib::Response &rs, const Fault *, Reply &) { activateStart(p, rq, rs); });
    });
    svr.Get("/app/activate/poll", [&p](const httplib::Request &req, httplib::Response &res) {
        serve(p, req, res, "poll", "service", "",
              [&](const httplib::Request &rq, httplib::Response &rs, const Fault *, Reply &) { activatePoll(p, rq, rs); });
    });
    svr.Post("/log", [&p](const httplib::Request &req, httplib::Response &res) {
        serve(p, req, res, "log", "service", "",
              [&](const httplib::Request &rq, httplib::Response &rs, const Fault *, Reply &) { logUpload(p, rq, rs); });
    });
    svr.Get("/qzw7k2q.json", [&p](const httplib::Request &req, httplib::Response &res) {
        serve(p, req, res, "manifest", "service", "",
              [&](const httplib::Request &, httplib::Response &rs, const Fault *, Reply &) { manifest(p, rs); });
    });
    svr.Get(R"(/download/qzplayer-setup-(\d+)\.exe)", [&p](const httplib::Request &req, httplib::Response &res) {
        serve(p, req, res, "installer", "service", "",
              [&](const httplib::Request &rq, httplib::Response &rs, const Fault *, Reply &) { download(p, rq, rs); });
    });
}

} // namespace demo
