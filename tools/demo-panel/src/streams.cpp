// Streams: live MPEG-TS paced in real time, timeshift (with the redirect to a
// stream host), movies and episodes with ranges, radio as MP3 with ICY titles.
// Every stream holds one of its account's connections while it runs.
#include "epg.h"
#include "panel.h"
#include "util.h"

#include <httplib.h>

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <sstream>

namespace demo {

namespace {

constexpr int kTickMs = 40;
constexpr int64_t kMaxStreamMs = 6LL * 3600 * 1000; // a live connection ends by itself after six hours
constexpr double kBurstSeconds = 1.0;               // sent at once when a viewer joins

struct Slot {
    Panel *p;
    std::string user, path;
    ~Slot() { p->control.releaseStream(user, path); }
};

// Checks the account and takes a connection; answers the request itself and returns null when refused.
std::shared_ptr<Slot> admit(Panel &p, const std::string &user, const std::string &pass, const std::string &key,
                            httplib::Response &res) {
    const Account *a = p.account(user, pass);
    if (!a || a->expired) {
        res.status = a ? 403 : 401;
        res.set_content(a ? "account expired" : "unauthorized", "text/plain");
        return nullptr;
    }
    if (!p.control.acquireStream(user, key, a->maxConnections, p.control.modeInt("conn_grace_ms"),
                                 [&p] { return p.stopping.load(); })) {
        res.status = 403;
        res.set_content("max connections reached", "text/plain");
        return nullptr;
    }
    return std::shared_ptr<Slot>(new Slot{&p, user, key});
}

// Seconds of the endless loop that a channel has reached now.
double livePosition(const Panel &p, const Channel &c) {
    return double(nowMs() - p.startedAt * 1000) / 1000.0 + double(c.index % 7) * 1.3;
}

struct Paced {
    uint64_t pos = 0;
    uint64_t gen = 0;
    int64_t startedMs = 0;
    int64_t limitBytes = -1; // truncate: stop after this many bytes
    bool drop = false;
    uint64_t sent = 0;
};

bool keepGoing(Panel &p, const Paced &st) {
    return !p.stopping && st.gen == p.control.streamsGeneration() && nowMs() - st.startedMs < kMaxStreamMs;
}

void serveLive(Panel &p, const Channel &c, std::shared_ptr<Slot> slot, const Fault *f, httplib::Response &res) {
    auto loop = p.media.live(c);
    if (!loop) {
        res.status = 503;
        res.set_content("media not available", "text/plain");
        return;
    }
    auto st = std::make_shared<Paced>();
    st->gen = p.control.streamsGeneration();
    st->startedMs = nowMs();
    st->drop = f && f->drop;
    if (f && f->truncate) st->limitBytes = int64_t(loop->size() / loop->seconds() * 2);
    const double t = std::max(0.0, livePosition(p, c) - kBurstSeconds);
    const uint64_t pass = uint64_t(t / loop->seconds());
    const size_t off = loop->offsetAt(std::fmod(t, loop->seconds()));
    const size_t pat = loop->patAtOrAfter(off);
    st->pos = (pat >= off ? pass : pass + 1) * loop->size() + pat;
    res.set_header("Cache-Control", "no-cache");
    res.set_content_provider("video/mp2t", [&p, &c, loop, st, slot](size_t, httplib::DataSink &sink) {
        if (st->drop || !keepGoing(p, *st)) return false;
        const double now = livePosition(p, c);
        const uint64_t pass = uint64_t(now / loop->seconds());
        const uint64_t target = pass * loop->size() + loop->offsetAt(std::fmod(now, loop->seconds()));
        while (st->pos < target) {
            std::string buf;
            const size_t n = size_t(std::min<uint64_t>(target - st->pos, 256 * 1024));
            loop->read(st->pos, n, buf);
            if (!sink.write(buf.data(), buf.size())) return false;
            st->pos += n;
            st->sent += n;
            if (st->limitBytes >= 0 && int64_t(st->sent) >= st->limitBytes) {
                sink.done();
                return true;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kTickMs));
        return true;
    });
}

std::shared_ptr<const std::string> radioBytes(Panel &p) {
    static std::mutex m;
    static std::shared_ptr<const std::string> bytes;
    std::lock_guard lock(m);
    if (!bytes) {
        const std::string path = p.media.radio();
        std::ifstream in(path, std::ios::binary);
        if (!in) return nullptr;
        std::ostringstream ss;
        ss << in.rdbuf();
        if (ss.str().empty()) return nullptr;
        bytes = std::make_shared<const std::string>(ss.str());
    }
    return bytes;
}

void serveRadio(Panel &p, const Channel &c, std::shared_ptr<Slot> slot, const Fault *f, const httplib::Request &req,
                httplib::Response &res) {
    auto mp3 = radioBytes(p);
    if (!mp3) {
        res.status = 503;
        res.set_content("media not available", "text/plain");
        return;
    }
    const int rate = Media::kRadioBytesPerSecond;
    const bool icy = req.get_header_value("Icy-MetaData") == "1";
    auto st = std::make_shared<Paced>();
    st->gen = p.control.streamsGeneration();
    st->startedMs = nowMs();
    st->drop = f && f->drop;
    if (f && f->truncate) st->limitBytes = rate * 2;
    st->pos = uint64_t(std::max(0.0, livePosition(p, c) - kBurstSeconds) * rate);
    auto sinceMeta = std::make_shared<int>(0);
    res.set_header("icy-name", c.name);
    res.set_header("icy-genre", "Demo");
    res.set_header("icy-br", "128");
    res.set_header("icy-sr", "44100");
    if (icy) res.set_header("icy-metaint", std::to_string(rate));
    res.set_header("Cache-Control", "no-cache");
    res.set_content_provider("audio/mpeg", [&p, &c, mp3, st, slot, icy, rate, sinceMeta](size_t, httplib::DataSink &sink) {
        if (st->drop || !keepGoing(p, *st)) return false;
        const uint64_t target = uint64_t(livePosition(p, c) * rate);
        std::string out;
        while (st->pos < target) {
            size_t n = size_t(std::min<uint64_t>(target - st->pos, mp3->size() - st->pos % mp3->size()));
            if (icy) n = std::min<size_t>(n, size_t(rate - *sinceMeta));
            out.append(*mp3, size_t(st->pos % mp3->size()), n);
            st->pos += n;
            *sinceMeta += int(n);
            if (icy && *sinceMeta == rate) {
                std::string meta = "StreamTitle='" + songTitle(c, nowSec(), p.control.modeInt("song_seconds")) + "';";
                meta.resize((meta.size() + 15) / 16 * 16, '\0');
                out += char(meta.size() / 16);
                out += meta;
                *sinceMeta = 0;
            }
        }
        if (!out.empty() && !sink.write(out.data(), out.size())) return false;
        st->sent += out.size();
        if (st->limitBytes >= 0 && int64_t(st->sent) >= st->limitBytes) {
            sink.done();
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kTickMs));
        return true;
    });
}

// A whole body of known length, ranges honoured by the server; reads by the given function.
void serveLength(Panel &p, uint64_t total, const std::string &type, std::shared_ptr<Slot> slot, const Fault *f,
                 httplib::Response &res, std::function<void(uint64_t, size_t, std::string &)> readAt) {
    const uint64_t gen = p.control.streamsGeneration();
    const bool drop = f && f->drop;
    const uint64_t limit = f && f->truncate ? 512 * 1024 : UINT64_MAX;
    auto sent = std::make_shared<uint64_t>(0);
    res.set_header("Accept-Ranges", "bytes");
    res.set_content_provider(size_t(total), type, [&p, gen, drop, limit, sent, slot, readAt](size_t offset, size_t length, httplib::DataSink &sink) {
        if (drop || p.stopping || gen != p.control.streamsGeneration() || *sent >= limit) return false;
        std::string buf;
        readAt(offset, std::min<size_t>(length, 256 * 1024), buf);
        if (buf.empty() || !sink.write(buf.data(), buf.size())) return false;
        *sent += buf.size();
        return true;
    });
}

void serveFile(Panel &p, const std::string &path, const std::string &type, std::shared_ptr<Slot> slot, const Fault *f,
               httplib::Response &res) {
    const int fd = path.empty() ? -1 : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        res.status = 503;
        res.set_content("media not available", "text/plain");
        return;
    }
    const off_t size = ::lseek(fd, 0, SEEK_END);
    auto file = std::shared_ptr<int>(new int(fd), [](int *d) { ::close(*d); delete d; });
    serveLength(p, uint64_t(size), type, slot, f, res, [file](uint64_t off, size_t len, std::string &out) {
        out.resize(len);
        const ssize_t n = ::pread(*file, out.data(), len, off_t(off));
        out.resize(n > 0 ? size_t(n) : 0);
    });
}

void timeshift(Panel &p, const httplib::Request &req, httplib::Response &res, const Fault *f, const std::string &user,
               const std::string &pass, int64_t minutes, const std::string &stamp, int64_t id) {
    const Channel *c = p.catalog.channel(id);
    const int64_t wall = parseShiftStamp(stamp);
    const int64_t start = wall - p.opt.tzSeconds;
    const int64_t now = nowSec();
    if (!c || !c->archive || c->kind != ChannelKind::Tv || wall < 0 || minutes < 1 || minutes > 100000 ||
        start > now || start < now - int64_t(c->archiveWindowDays() + 1) * 86400) {
        res.status = 404;
        res.set_content("not in the archive", "text/plain");
        return;
    }
    const std::string redirect = p.control.mode("ts_redirect");
    if (redirect != "0" && !req.has_param("np")) {
        if (!p.account(user, pass)) {
            res.status = 401;
            return;
        }
        const std::string np = std::to_string(mix(p.opt.seed, uint64_t(id)) % 1000000);
        if (redirect == "stalker")
            res.set_redirect(p.base + "/stalker_portal/storage/get.php?ch_id=" + std::to_string(id) + "&user=" + user +
                             "&pass=" + pass + "&start=" + stamp + "&duration=" + std::to_string(minutes) + "&np=" + np);
        else
            res.set_redirect(p.base + "/timeshift/" + user + "/" + pass + "/" + std::to_string(minutes) + "/" + stamp +
                             "/" + std::to_string(id) + ".ts?np=" + np);
        return;
    }
    auto slot = admit(p, user, pass, "timeshift/" + std::to_string(id) + "/" + stamp, res);
    if (!slot) return;
    auto loop = p.media.live(*c);
    if (!loop) {
        res.status = 503;
        return;
    }
    const uint64_t passes = uint64_t(std::ceil(double(minutes) * 60.0 / loop->seconds()));
    serveLength(p, passes * loop->size(), "video/mp2t", slot, f, res,
                [loop](uint64_t off, size_t len, std::string &out) { loop->read(off, len, out); });
}

} // namespace

void registerStreams(httplib::Server &svr, Panel &p) {
    svr.Get(R"(/live/([^/]+)/([^/]+)/(\d+)\.(\w+))", [&p](const httplib::Request &req, httplib::Response &res) {
        int64_t id = -1;
        parseInt64(req.matches[3].str(), id);
        const Channel *c = p.catalog.channel(id);
        const bool radio = c && c->kind == ChannelKind::Radio;
        serve(p, req, res, radio ? "radio" : "live", "stream", "", [&](const httplib::Request &rq, httplib::Response &rs, const Fault *f) {
            if (!c || c->kind == ChannelKind::Separator) {
                rs.status = 404;
                rs.set_content("no such stream", "text/plain");
                return;
            }
            auto slot = admit(p, rq.matches[1], rq.matches[2], "live/" + std::to_string(id), rs);
            if (!slot) return;
            if (radio) serveRadio(p, *c, slot, f, rq, rs);
            else serveLive(p, *c, slot, f, rs);
        });
    });
    svr.Get(R"(/timeshift/([^/]+)/([^/]+)/(\d+)/([0-9:-]+)/(\d+)\.ts)", [&p](const httplib::Request &req, httplib::Response &res) {
        serve(p, req, res, "timeshift", "stream", "", [&](const httplib::Request &rq, httplib::Response &rs, const Fault *f) {
            int64_t minutes = 0, id = -1;
            parseInt64(rq.matches[3].str(), minutes);
            parseInt64(rq.matches[5].str(), id);
            timeshift(p, rq, rs, f, rq.matches[1], rq.matches[2], minutes, rq.matches[4], id);
        });
    });
    svr.Get("/stalker_portal/storage/get.php", [&p](const httplib::Request &req, httplib::Response &res) {
        serve(p, req, res, "timeshift", "stream", "", [&](const httplib::Request &rq, httplib::Response &rs, const Fault *f) {
            int64_t minutes = 0, id = -1;
            parseInt64(rq.get_param_value("duration"), minutes);
            parseInt64(rq.get_param_value("ch_id"), id);
            timeshift(p, rq, rs, f, rq.get_param_value("user"), rq.get_param_value("pass"), minutes,
                      rq.get_param_value("start"), id);
        });
    });
    for (const char *kind : {"movie", "series"}) {
        const std::string k = kind;
        svr.Get("/" + k + R"(/([^/]+)/([^/]+)/(\d+)\.(\w+))", [&p, k](const httplib::Request &req, httplib::Response &res) {
            serve(p, req, res, k, "stream", "", [&](const httplib::Request &rq, httplib::Response &rs, const Fault *f) {
                int64_t id = -1;
                parseInt64(rq.matches[3].str(), id);
                const bool known = k == "movie" ? p.catalog.movie(id) != nullptr : p.catalog.episode(id) != nullptr;
                if (!known) {
                    rs.status = 404;
                    rs.set_content("no such stream", "text/plain");
                    return;
                }
                auto slot = admit(p, rq.matches[1], rq.matches[2], k + "/" + std::to_string(id), rs);
                if (!slot) return;
                const bool mkv = rq.matches[4].str() == "mkv";
                serveFile(p, p.media.movie(mkv), mkv ? "video/x-matroska" : "video/mp4", slot, f, rs);
            });
        });
    }
}

} // namespace demo
