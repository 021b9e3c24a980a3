// Streams: live MPEG-TS paced in real time, timeshift (with the redirect to a
// stream host), movies and episodes with ranges, radio as MP3 with ICY titles,
// and the channels that are dead in their own ways. Every stream holds one of
// its account's connections while it runs.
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

// The pause after each round of sending, so a live stream is topped up roughly 25 times a second.
constexpr int kTickMs = 40;
constexpr int64_t kMaxStreamMs = 6LL * 3600 * 1000; // a live connection ends by itself after six hours
constexpr double kBurstSeconds = 1.0;               // sent at once when a viewer joins

// One running stream: its connection, its place in the account's limit and,
// with one_line, the kind's line. Lives as long as the answer is being sent.
struct Slot {
    Slot(Panel &panel, const httplib::Request &req) : p(panel), conn(req, panel.stopping, panel.held) {}
    // The ticket is null when the stream was refused, and then there is no place to give back. The
    // content providers hold the Slot by shared pointer, so this runs when the last of them is
    // gone.
    ~Slot() {
        if (ticket) p.control.releaseStream(*ticket);
    }
    Panel &p;
    Conn conn;
    std::shared_ptr<StreamTicket> ticket;
    std::shared_ptr<void> line;
    int64_t startedMs = nowMs();
    // Still wanted: the panel runs, no newer stream took this one's place, not too old.
    bool running() const { return !p.stopping && !ticket->cut && nowMs() - startedMs < kMaxStreamMs; }
};

// Checks the account and takes a connection; answers the request itself and returns null when refused.
std::shared_ptr<Slot> admit(Panel &p, const httplib::Request &req, const std::string &user, const std::string &pass,
                            const std::string &key, const Fault *f, httplib::Response &res) {
    const Account *a = p.account(user, pass);
    if (!a || a->expired) {
        res.status = a ? 403 : 401;
        res.set_content(a ? "account expired" : "unauthorized", "text/plain");
        return nullptr;
    }
    // The Slot comes first because the ticket needs the descriptor of its connection. If no ticket
    // is given, the Slot goes away on return.
    auto slot = std::make_shared<Slot>(p, req);
    slot->ticket = p.control.acquireStream(user, key, slot->conn.fd(), a->maxConnections,
                                           [&p] { return p.stopping.load(); });
    if (!slot->ticket) {
        res.status = 403;
        res.set_content("max connections reached", "text/plain");
        return nullptr;
    }
    // The fault belongs to serve(), which returns before the stream's body is sent. Copying the
    // line here keeps it taken until the stream ends.
    if (f) slot->line = f->line;
    return slot;
}

// The single range of a Range header: 1 with [from, from + len), 0 when the
// whole body is to be sent (no header, several ranges, or a header that does
// not read), -1 when the range lies beyond the body.
int parseRange(const std::string &header, uint64_t total, uint64_t &from, uint64_t &len) {
    // On a result of 0 from and len are left untouched, so the caller's preset of the whole body
    // stands.
    if (header.rfind("bytes=", 0) != 0 || header.find(',') != std::string::npos)
        return 0;
    const std::string spec = header.substr(6);
    const size_t dash = spec.find('-');
    if (dash == std::string::npos)
        return 0;
    int64_t a = 0, b = 0;
    const std::string first = spec.substr(0, dash), last = spec.substr(dash + 1);
    // For bytes=-500 and a body of 2000, from is 1500 and len is 500. A count larger than the body
    // gives all of it.
    if (first.empty()) { // the last b bytes
        if (!parseInt64(last, b)) return 0;
        if (b == 0 || total == 0) return -1;
        from = total - std::min<uint64_t>(uint64_t(b), total);
        len = total - from;
        return 1;
    }
    if (!parseInt64(first, a) || (!last.empty() && !parseInt64(last, b)))
        return 0;
    // A range that runs backwards counts as unreadable, so the whole body is sent instead of an
    // error.
    if (!last.empty() && b < a)
        return 0;
    if (uint64_t(a) >= total)
        return -1;
    // An end beyond the body is cut to its last byte: bytes=100-9999 of 2000 gives end 1999 and
    // len 1900. The end is inclusive, hence the + 1.
    const uint64_t end = last.empty() ? total - 1 : std::min<uint64_t>(uint64_t(b), total - 1);
    from = uint64_t(a);
    len = end - from + 1;
    return 1;
}

// Seconds of the endless loop that a channel has reached now.
double livePosition(const Panel &p, const Channel &c) {
    return double(nowMs() - p.startedAt * 1000) / 1000.0 + double(c.index % 7) * 1.3;
}

// The progress of one live or radio answer, shared between the provider's calls. pos counts bytes
// of the endless stream, passes included, while sent counts what this connection was given.
struct Paced {
    uint64_t pos = 0;
    int64_t limitBytes = -1; // truncate or reset: stop after this many bytes
    bool drop = false;
    bool reset = false;
    uint64_t sent = 0;
};

// Copies the switches out of the fault, which is gone by the time the provider runs. The limit
// applies to truncate and reset alone; otherwise it stays at -1, meaning none.
std::shared_ptr<Paced> pacing(const Fault *f, int64_t limit) {
    auto st = std::make_shared<Paced>();
    st->drop = f && f->drop;
    st->reset = f && f->reset;
    if (f && (f->truncate || f->reset)) st->limitBytes = limit;
    return st;
}

// The end of a paced stream that a switch cut short.
bool endShort(const Slot &slot, const Paced &st, httplib::DataSink &sink) {
    if (st.reset) {
        slot.conn.reset();
        return false;
    }
    sink.done();
    return true;
}

void serveLive(Panel &p, const Channel &c, std::shared_ptr<Slot> slot, const Fault *f, httplib::Response &res) {
    auto loop = p.media.live(c);
    if (!loop) {
        res.status = 503;
        res.set_content("media not available", "text/plain");
        return;
    }
    // The limit is about two seconds of this loop: 6,000,000 bytes over 12 seconds give 1,000,000.
    auto st = pacing(f, int64_t(loop->size() / loop->seconds() * 2));
    // Starting a second behind the live position is what makes the burst: the first call finds
    // that much data due and sends it without a pause.
    const double t = std::max(0.0, livePosition(p, c) - kBurstSeconds);
    const uint64_t pass = uint64_t(t / loop->seconds());
    const size_t off = loop->offsetAt(std::fmod(t, loop->seconds()));
    const size_t pat = loop->patAtOrAfter(off);
    // A PAT before off means the search wrapped round, so it belongs to the next pass. With a loop
    // of 1880 bytes, pass 3, off 1800 and pat 0, the stream starts at 4 * 1880 = 7520 and not back
    // at 5640.
    st->pos = (pat >= off ? pass : pass + 1) * loop->size() + pat;
    res.set_header("Cache-Control", "no-cache");
    // No length is given, so the body lasts until the connection ends. The provider outlives this
    // function and therefore owns the loop, the pacing state and the Slot.
    res.set_content_provider("video/mp2t", [&p, &c, loop, st, slot](size_t, httplib::DataSink &sink) {
        if (st->drop || !slot->running()) return false;
        const double now = livePosition(p, c);
        const uint64_t pass = uint64_t(now / loop->seconds());
        const uint64_t target = pass * loop->size() + loop->offsetAt(std::fmod(now, loop->seconds()));
        // Sends what has become due since the last call, in pieces of at most 256 KiB. After a
        // slow write the next target is further on, so the stream catches up without skipping
        // bytes.
        while (st->pos < target) {
            std::string buf;
            const size_t n = size_t(std::min<uint64_t>(target - st->pos, 256 * 1024));
            loop->read(st->pos, n, buf);
            if (!sink.write(buf.data(), buf.size())) return false;
            st->pos += n;
            st->sent += n;
            // Checked after the write, so the stream may pass the limit by up to one piece.
            if (st->limitBytes >= 0 && int64_t(st->sent) >= st->limitBytes) return endShort(*slot, *st, sink);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kTickMs));
        return true;
    });
}

std::shared_ptr<const std::string> radioBytes(Panel &p) {
    static std::mutex m;
    static std::shared_ptr<const std::string> bytes;
    // Held while the file is made and read, so requests that arrive together wait for one result.
    // A failure is not stored, and the next request tries again.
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
    auto st = pacing(f, rate * 2);
    // At a constant bit rate a position in seconds turns into bytes by multiplication; no table of
    // offsets is needed as for the video loop.
    st->pos = uint64_t(std::max(0.0, livePosition(p, c) - kBurstSeconds) * rate);
    // Counts the audio bytes since the last title block. It must survive from one provider call to
    // the next, since a block falls due in the middle of any of them.
    auto sinceMeta = std::make_shared<int>(0);
    res.set_header("icy-name", c.name);
    res.set_header("icy-genre", "Demo");
    res.set_header("icy-br", "128");
    res.set_header("icy-sr", "44100");
    // Announces a title block after every 16000 audio bytes, which is one second of sound. The
    // loop below must keep to this exactly, or the client would take audio for metadata.
    if (icy) res.set_header("icy-metaint", std::to_string(rate));
    res.set_header("Cache-Control", "no-cache");
    res.set_content_provider("audio/mpeg", [&p, &c, mp3, st, slot, icy, rate, sinceMeta](size_t, httplib::DataSink &sink) {
        if (st->drop || !slot->running()) return false;
        const uint64_t target = uint64_t(livePosition(p, c) * rate);
        std::string out;
        while (st->pos < target) {
            // A piece stops at the end of the file, where the sound starts over, and with titles
            // also at the next metadata point.
            size_t n = size_t(std::min<uint64_t>(target - st->pos, mp3->size() - st->pos % mp3->size()));
            if (icy) n = std::min<size_t>(n, size_t(rate - *sinceMeta));
            out.append(*mp3, size_t(st->pos % mp3->size()), n);
            st->pos += n;
            *sinceMeta += int(n);
            if (icy && *sinceMeta == rate) {
                std::string meta = "StreamTitle='" + songTitle(c, nowSec(), p.control.modeInt("song_seconds")) + "';";
                // The block is padded with zeros to a multiple of 16, and its length byte counts
                // units of 16. A title of 20 characters makes 35 bytes, padded to 48, so the
                // length byte is 3.
                meta.resize((meta.size() + 15) / 16 * 16, '\0');
                out += char(meta.size() / 16);
                out += meta;
                *sinceMeta = 0;
            }
        }
        if (!out.empty() && !sink.write(out.data(), out.size())) return false;
        // The title blocks count towards the limit here, but not towards pos, which follows the
        // sound alone.
        st->sent += out.size();
        if (st->limitBytes >= 0 && int64_t(st->sent) >= st->limitBytes) return endShort(*slot, *st, sink);
        std::this_thread::sleep_for(std::chrono::milliseconds(kTickMs));
        return true;
    });
}

using ReadAt = std::function<void(uint64_t offset, size_t length, std::string &out)>;

// A body of known length, the Range header honoured (206 with the part, 416
// with "bytes */SIZE" for a range beyond the end).
void serveLength(const httplib::Request &req, httplib::Response &res, std::shared_ptr<Slot> slot, uint64_t total,
                 const std::string &type, const Fault *f, ReadAt readAt) {
    uint64_t from = 0, len = total;
    const int range = parseRange(req.get_header_value("Range"), total, from, len);
    const_cast<httplib::Request &>(req).ranges.clear(); // answered here, not again by the server
    res.set_header("Accept-Ranges", "bytes");
    if (range < 0) {
        res.status = 416;
        res.set_header("Content-Range", "bytes */" + std::to_string(total));
        res.set_content("", type);
        return;
    }
    if (range > 0) {
        res.status = 206;
        res.set_header("Content-Range",
                       "bytes " + std::to_string(from) + "-" + std::to_string(from + len - 1) + "/" + std::to_string(total));
    }
    if (len == 0) {
        res.set_content("", type);
        return;
    }
    // Taken by value, because the fault no longer exists when the provider runs.
    const bool drop = f && f->drop;
    const bool reset = f && f->reset;
    const uint64_t limit = f && (f->truncate || f->reset) ? 512 * 1024 : UINT64_MAX;
    // The full length is announced even when a switch will stop the body early, so the client can
    // tell that bytes are missing. Nothing is paced here: data goes out as fast as the client
    // takes it.
    res.set_content_provider(size_t(len), type, [slot, from, drop, reset, limit, readAt](size_t offset, size_t length, httplib::DataSink &sink) {
        if (drop || !slot->running()) return false;
        // offset counts from the start of this answer, not of the file, so the 512 KiB are
        // measured from the start of the range.
        if (offset >= limit) {
            if (reset) slot->conn.reset();
            return false;
        }
        std::string buf;
        readAt(from + offset, size_t(std::min<uint64_t>({length, 256 * 1024, limit - offset})), buf);
        // An empty read means an error or an unexpected end, and false then breaks off the answer.
        return !buf.empty() && sink.write(buf.data(), buf.size());
    });
}

void serveFile(const httplib::Request &req, httplib::Response &res, const std::string &path, const std::string &type,
               std::shared_ptr<Slot> slot, const Fault *f) {
    const int fd = path.empty() ? -1 : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        res.status = 503;
        res.set_content("media not available", "text/plain");
        return;
    }
    const off_t size = ::lseek(fd, 0, SEEK_END);
    // The descriptor is closed when the last copy of the provider is destroyed, whether the file
    // was sent in full or the client left.
    auto file = std::shared_ptr<int>(new int(fd), [](int *d) { ::close(*d); delete d; });
    serveLength(req, res, slot, uint64_t(size), type, f, [file](uint64_t off, size_t len, std::string &out) {
        out.resize(len);
        // pread takes its own offset, so the file position that lseek left at the end does not
        // matter. An error gives an empty result, which ends the answer.
        const ssize_t n = ::pread(*file, out.data(), len, off_t(off));
        out.resize(n > 0 ? size_t(n) : 0);
    });
}

// Byte position in a loop's endless stream of the first PAT at or after t
// seconds; the start of a pass (which opens with a key frame) when t is one.
uint64_t loopPos(const TsLoop &loop, double t) {
    // With a loop of 12 seconds, t = 30 lies in pass 2, 6 seconds in.
    const uint64_t pass = uint64_t(t / loop.seconds());
    const double within = std::fmod(t, loop.seconds());
    if (within < 1e-6)
        return pass * loop.size();
    const size_t off = loop.offsetAt(within);
    const size_t pat = loop.patAtOrAfter(off);
    // As in serveLive(), a PAT before off belongs to the next pass.
    return (pat >= off ? pass : pass + 1) * loop.size() + pat;
}

void timeshift(Panel &p, const httplib::Request &req, httplib::Response &res, const Fault *f, const std::string &user,
               const std::string &pass, int64_t minutes, const std::string &stamp, int64_t id) {
    const Account *a = p.account(user, pass);
    // An unknown account is not refused yet: catalogOf() gives it the normal catalogue, and the
    // credentials are checked further down.
    const Channel *c = p.catalogOf(a).channel(id);
    const int64_t wall = parseShiftStamp(stamp);
    // The stamp is in the server's wall-clock time, while the archive, the gap and now are in true
    // UTC.
    const int64_t start = wall - p.opt.tzSeconds;
    const int64_t now = nowSec();
    const auto gap = p.archiveGap(id);
    auto notInArchive = [&res] {
        res.status = 404;
        res.set_content("not in the archive", "text/plain");
    };
    // Kept: the archive window of the channel (tv_archive_duration days), up to now.
    if (!c || !c->archive || c->kind != ChannelKind::Tv || wall < 0 || minutes < 1 || minutes > 100000 ||
        start >= now || start < now - int64_t(c->archiveWindowDays()) * 86400 || (start >= gap.first && start < gap.second))
        return notInArchive();
    // The np parameter marks a request that has already been redirected. Without this test the
    // target would redirect again without end.
    const std::string redirect = p.control.mode("ts_redirect");
    if (redirect != "0" && !req.has_param("np")) {
        // Checked before redirecting, so an unknown account gets its 401 here. An expired one is
        // still redirected and refused by admit() at the target.
        if (!a) {
            res.status = 401;
            return;
        }
        // A number below 1000000 that stays the same for a channel under one seed. Its presence is
        // what counts; the value is not read back in timeshift().
        const std::string np = std::to_string(mix(p.opt.seed, uint64_t(id)) % 1000000);
        if (redirect == "stalker")
            res.set_redirect(p.base + "/stalker_portal/storage/get.php?ch_id=" + std::to_string(id) + "&user=" + user +
                             "&pass=" + pass + "&start=" + stamp + "&duration=" + std::to_string(minutes) + "&np=" + np);
        else
            res.set_redirect(p.base + "/timeshift/" + user + "/" + pass + "/" + std::to_string(minutes) + "/" + stamp +
                             "/" + std::to_string(id) + ".ts?np=" + np);
        return;
    }
    // The key holds the channel and the start, so each programme asked for has a key of its own.
    auto slot = admit(p, req, user, pass, "timeshift/" + std::to_string(id) + "/" + stamp, f, res);
    if (!slot) return;
    auto loop = p.media.live(*c);
    if (!loop) {
        res.status = 503;
        return;
    }
    // What was recorded of [start, start + minutes): up to the live edge, without
    // the missing stretch (left out, as panels skip the minutes they lack).
    const int64_t end = std::min(start + minutes * 60, now);
    std::vector<std::pair<int64_t, int64_t>> kept;
    // A request for [1000, 4600) with a gap of [2000, 2600) keeps [1000, 2000) and [2600, 4600). A
    // gap that reaches past the end leaves the first part alone.
    if (gap.first < gap.second && gap.first < end && gap.second > start) {
        if (gap.first > start) kept.emplace_back(start, gap.first);
        if (gap.second < end) kept.emplace_back(gap.second, end);
    } else {
        kept.emplace_back(start, end);
    }
    auto parts = std::make_shared<std::vector<std::pair<uint64_t, uint64_t>>>(); // loop bytes [from, to)
    uint64_t total = 0;
    for (const auto &[from, to] : kept) {
        // Times are taken relative to the start, so a recording opens at byte 0 of the loop, and
        // the same request finds the same bytes again for a later range. Both ends are rounded by
        // loopPos() to a PAT, so the parts are cut at packet boundaries.
        const uint64_t a0 = loopPos(*loop, double(from - start)), a1 = loopPos(*loop, double(to - start));
        // A part so short that both ends round to the same PAT has no bytes and is left out.
        if (a1 > a0) {
            parts->emplace_back(a0, a1);
            total += a1 - a0;
        }
    }
    if (total == 0)
        return notInArchive();
    serveLength(req, res, slot, total, "video/mp2t", f, [loop, parts](uint64_t off, size_t len, std::string &out) {
        // Finds the part that holds off. With parts of 1000 and 500 bytes, offset 1200 is byte 200
        // of the second. A read stops at the end of its part; the server then asks again from the
        // next offset.
        for (const auto &[from, to] : *parts) {
            if (off >= to - from) {
                off -= to - from;
                continue;
            }
            loop->read(from + off, size_t(std::min<uint64_t>(len, to - from - off)), out);
            return;
        }
    });
}

} // namespace

void registerStreams(httplib::Server &svr, Panel &p) {
    svr.Get(R"(/live/([^/]+)/([^/]+)/(\d+)\.(\w+))", [&p](const httplib::Request &req, httplib::Response &res) {
        int64_t id = -1;
        parseInt64(req.matches[3].str(), id);
        // Looked up before serve() because the kind it is given, radio or live, depends on the
        // channel. The callback may refer to these locals, since serve() runs it before returning.
        const Channel *c = p.catalogOf(p.account(req.matches[1], req.matches[2])).channel(id);
        const bool radio = c && c->kind == ChannelKind::Radio;
        serve(p, req, res, radio ? "radio" : "live", "stream", "", [&](const httplib::Request &rq, httplib::Response &rs, const Fault *f, Reply &) {
            // Refused before admit(), so a wrong id takes none of the account's connections.
            if (!c || c->kind == ChannelKind::Separator) {
                rs.status = 404;
                rs.set_content("no such stream", "text/plain");
                return;
            }
            auto slot = admit(p, rq, rq.matches[1], rq.matches[2], "live/" + std::to_string(id), f, rs);
            if (!slot) return;
            if (radio) {
                // The account's connection is already taken at this point, so a dead channel too
                // passes the account and limit checks first.
                serveRadio(p, *c, slot, f, rq, rs);
            } else if (c->source == Source::DeadEmpty) {
                // Headers, then the connection closes without a byte.
                rs.set_content_provider("video/mp2t", [slot](size_t, httplib::DataSink &) { return false; });
            } else if (c->source == Source::OffAir) {
                serveFile(rq, rs, p.media.offAir(), "video/mp2t", slot, f); // the clip, then the end
            } else {
                serveLive(p, *c, slot, f, rs);
            }
        });
    });
    svr.Get(R"(/timeshift/([^/]+)/([^/]+)/(\d+)/([0-9:-]+)/(\d+)\.ts)", [&p](const httplib::Request &req, httplib::Response &res) {
        serve(p, req, res, "timeshift", "stream", "", [&](const httplib::Request &rq, httplib::Response &rs, const Fault *f, Reply &) {
            int64_t minutes = 0, id = -1;
            parseInt64(rq.matches[3].str(), minutes);
            parseInt64(rq.matches[5].str(), id);
            timeshift(p, rq, rs, f, rq.matches[1], rq.matches[2], minutes, rq.matches[4], id);
        });
    });
    // The other form of the same request, with the values as query parameters. Both routes end in
    // timeshift(), so the checks and the data are the same.
    svr.Get("/stalker_portal/storage/get.php", [&p](const httplib::Request &req, httplib::Response &res) {
        serve(p, req, res, "timeshift", "stream", "", [&](const httplib::Request &rq, httplib::Response &rs, const Fault *f, Reply &) {
            int64_t minutes = 0, id = -1;
            parseInt64(rq.get_param_value("duration"), minutes);
            parseInt64(rq.get_param_value("ch_id"), id);
            timeshift(p, rq, rs, f, rq.get_param_value("user"), rq.get_param_value("pass"), minutes,
                      rq.get_param_value("start"), id);
        });
    });
    for (const char *kind : {"movie", "series"}) {
        // The handlers are kept by the server beyond this loop, so they capture their own copy of
        // the name.
        const std::string k = kind;
        svr.Get("/" + k + R"(/([^/]+)/([^/]+)/(\d+)\.(\w+))", [&p, k](const httplib::Request &req, httplib::Response &res) {
            serve(p, req, res, k, "stream", "", [&](const httplib::Request &rq, httplib::Response &rs, const Fault *f, Reply &) {
                int64_t id = -1;
                parseInt64(rq.matches[3].str(), id);
                const Catalog &cg = p.catalogOf(p.account(rq.matches[1], rq.matches[2]));
                // Stays null for a series, so the check for a wrong extension below applies to
                // films alone.
                const Movie *movie = k == "movie" ? cg.movie(id) : nullptr;
                const bool known = k == "movie" ? movie != nullptr : cg.episode(id) != nullptr;
                if (!known) {
                    rs.status = 404;
                    rs.set_content("no such stream", "text/plain");
                    return;
                }
                auto slot = admit(p, rq, rq.matches[1], rq.matches[2], k + "/" + std::to_string(id), f, rs);
                if (!slot) return;
                const std::string ext = rq.matches[4].str();
                if (movie && movie->wrongExt && ext == movie->ext) {
                    // Cleared so that the server does not apply a Range header to the empty body;
                    // the answer stays a plain 200.
                    const_cast<httplib::Request &>(rq).ranges.clear();
                    rs.set_content("", "video/x-matroska"); // the listed container: 200 without a byte
                    return;
                }
                // All titles share two files. The extension asked for picks the container, and
                // anything but mkv gets the MP4.
                const bool mkv = ext == "mkv";
                serveFile(rq, rs, p.media.movie(mkv), mkv ? "video/x-matroska" : "video/mp4", slot, f);
            });
        });
    }
}

} // namespace demo
