// Pictures: channel logos (some missing in the ways logo services signal it),
// posters and covers as generated PNGs, and the thumbnail service (hour
// indexes and sprite sheets).
#include "panel.h"
#include "util.h"

#include <httplib.h>

#include <QCryptographicHash>
#include <QByteArray>

#include <fstream>
#include <sstream>

namespace demo {

namespace {

// CRC-32 as PNG uses it, in the reflected form with one table lookup per byte. It starts at from,
// so a chunk can be summed in place at the end of the picture built so far.
uint32_t crc32(const std::string &data, size_t from) {
    static uint32_t table[256];
    // Initialising a static runs once even with several threads, so the table is filled before a
    // first caller can read it.
    static bool ready = [] {
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320u ^ (c >> 1) : c >> 1;
            table[n] = c;
        }
        return true;
    }();
    (void)ready;
    uint32_t c = 0xffffffffu;
    for (size_t i = from; i < data.size(); ++i) c = table[(c ^ uint8_t(data[i])) & 0xff] ^ (c >> 8);
    return c ^ 0xffffffffu;
}

void be32(std::string &s, uint32_t v) {
    for (int i = 3; i >= 0; --i) s += char((v >> (i * 8)) & 0xff);
}

void chunk(std::string &png, const char *type, const std::string &data) {
    // The length counts the data alone, while the checksum below covers the four type letters and
    // the data; start is therefore taken after the length is written.
    be32(png, uint32_t(data.size()));
    const size_t start = png.size();
    png += type;
    png += data;
    be32(png, crc32(png, start));
}

// An RGB picture as PNG, stored without compression (small pictures, no zlib needed).
std::string png(int w, int h, const std::function<uint32_t(int, int)> &rgb) {
    std::string raw;
    // A row is one filter byte plus three bytes per pixel, so a 64x64 picture takes 64 * 193 =
    // 12352 bytes.
    raw.reserve(size_t(h) * (w * 3 + 1));
    for (int y = 0; y < h; ++y) {
        // Filter type 0: the row's bytes are stored unchanged.
        raw += '\0';
        for (int x = 0; x < w; ++x) {
            const uint32_t c = rgb(x, y);
            raw += char(c >> 16);
            raw += char(c >> 8);
            raw += char(c);
        }
    }
    // The two-byte zlib header, which the stored deflate blocks and the Adler-32 sum must follow.
    std::string z = "\x78\x01";
    // A stored block holds at most 65535 bytes. A 640x360 picture has 691560 raw bytes and so
    // takes ten full blocks and one of 36210. The test for off == 0 gives empty data its one final
    // block too.
    for (size_t off = 0; off < raw.size() || off == 0; off += 65535) {
        const size_t n = std::min<size_t>(65535, raw.size() - off);
        // The flag marks the last block; then come the length and its complement, both low byte
        // first, unlike the big-endian numbers of PNG itself.
        z += char(off + n >= raw.size() ? 1 : 0);
        z += char(n & 0xff);
        z += char(n >> 8);
        z += char(~n & 0xff);
        z += char((~n >> 8) & 0xff);
        z.append(raw, off, n);
        if (n == 0) break;
    }
    // Adler-32 over the raw rows, not over the block headers. Taking the remainder at each byte
    // keeps both sums below 65521, so they fit in 16 bits each.
    uint32_t a = 1, b = 0;
    for (unsigned char ch : raw) {
        a = (a + ch) % 65521;
        b = (b + a) % 65521;
    }
    be32(z, (b << 16) | a);
    std::string out = "\x89PNG\r\n\x1a\n";
    std::string ihdr;
    be32(ihdr, uint32_t(w));
    be32(ihdr, uint32_t(h));
    // Eight bits per channel, RGB colour, no interlace. The explicit length is needed because the
    // zero bytes would otherwise end the string early.
    ihdr += std::string("\x08\x02\x00\x00\x00", 5);
    chunk(out, "IHDR", ihdr);
    chunk(out, "IDAT", z);
    chunk(out, "IEND", "");
    return out;
}

// Drawn once and kept. placeholderMd5() hashes these same bytes, so its digest matches what the
// vemo- and ph- logos send.
const std::string &placeholder() {
    static const std::string bytes = png(64, 64, [](int x, int y) {
        return (x == y || x == 63 - y) ? 0x606060u : 0xc0c0c0u;
    });
    return bytes;
}

std::string picture(uint64_t seed, int w, int h) {
    // The mask holds each colour channel to at most 0x7f, so adding 0x30 for a stripe reaches at
    // most 0xaf and never carries into the next channel.
    const uint32_t base = uint32_t(mix(seed)) & 0x7f7f7f;
    return png(w, h, [&](int x, int y) {
        const bool stripe = ((x + y) / 12) % 2 == 0;
        const int dx = x - w / 2, dy = y - h / 2;
        const bool disc = dx * dx + dy * dy < (h / 4) * (h / 4);
        return disc ? 0xf0f0f0u : stripe ? base + 0x303030u : base;
    });
}

std::string fileBytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void thumbIndex(Panel &p, const httplib::Request &req, httplib::Response &res) {
    int64_t id = -1;
    parseInt64(req.matches[1].str(), id);
    const Channel *c = p.catalogOf(p.account(req.get_param_value("user"), req.get_param_value("pass"))).channel(id);
    const std::string stamp = req.matches[2].str() + "-" + req.matches[3].str(); // YYYYMMDD-HH
    // Rewritten into the form parseShiftStamp() is given elsewhere: 20240315-18 becomes
    // 2024-03-15:18-00.
    const std::string shift = stamp.substr(0, 4) + "-" + stamp.substr(4, 2) + "-" + stamp.substr(6, 2) + ":" + stamp.substr(9, 2) + "-00";
    const int64_t wallHour = parseShiftStamp(shift);
    // The address names an hour of the server's wall clock; subtracting the offset gives true UTC,
    // which the comparisons with now need.
    const int64_t hourStart = wallHour - p.opt.tzSeconds;
    const int64_t now = nowSec();
    if (!p.account(req.get_param_value("user"), req.get_param_value("pass"))) {
        res.status = 401;
        return;
    }
    // An hour that has not begun is refused, and so is one that ended before the archive window.
    // An hour that straddles the window's start still has an index.
    if (!c || !c->archive || wallHour < 0 || hourStart > now ||
        hourStart + 3600 <= now - int64_t(c->archiveWindowDays()) * 86400) {
        res.status = 404;
        res.set_content("{\"error\":\"no index\"}", "application/json");
        return;
    }
    const bool current = now < hourStart + 3600;
    // One thumbnail per 12 seconds: ten minutes into the current hour n is 50, and a finished hour
    // has 300. Finished hours whose number divides by five report 295.
    const int n = current ? int((now - hourStart) / 12) : ((hourStart / 3600) % 5 == 0 ? 295 : 300);
    const int lead = (hourStart / 3600) % 7 == 3 ? 25 : 0;
    res.set_content("{\"lead\":" + std::to_string(lead) + ",\"n\":" + std::to_string(n) + ",\"hd\":" +
                        std::to_string(c->index % 2) + "}",
                    "application/json");
}

} // namespace

std::string placeholderMd5() {
    const std::string &b = placeholder();
    return QCryptographicHash::hash(QByteArray(b.data(), qsizetype(b.size())), QCryptographicHash::Md5).toHex().toStdString();
}

namespace {

constexpr int kSilentLogoMaxMs = 10 * 60 * 1000;

// /images/logo/NAME.png: NAME is the stream id, optionally with "-WxH", or a
// prefix that makes the logo missing (missing-, vemo-, ph-, empty-), slow (slow-) or
// silent (hang-: the connection is accepted and never answered).
void logo(Panel &p, const httplib::Request &req, httplib::Response &res) {
    const std::string name = req.matches[1];
    auto has = [&](const char *prefix) { return name.rfind(prefix, 0) == 0; };
    if (has("missing-")) {
        res.status = 404;
        res.set_content("not found", "text/plain");
    } else if (has("vemo-")) {
        res.set_header("x-vemo-icon", "missing");
        res.set_content(placeholder(), "image/png");
    } else if (has("ph-")) {
        res.set_content(placeholder(), "image/png");
    } else if (has("empty-")) {
        res.set_content("", "image/png");
    } else if (has("hang-")) {
        Conn conn(req, p.stopping, p.held);
        conn.holdUntilGone(kSilentLogoMaxMs);
        conn.shutdownNow();
        res.status = 503;
    } else {
        // The wait ends early when the client leaves or the panel stops. After a full wait the
        // name is handled like an ordinary one and gets its picture.
        if (has("slow-") && !Conn(req, p.stopping, p.held).wait(std::clamp(p.control.modeInt("slow_logo_ms"), 0, 60000))) {
            res.status = 503;
            return;
        }
        int w = 120, h = 80;
        // The size is read after the last dash: 45-200x100 gives 200x100. In slow-12 one number is
        // read and w is overwritten, which is why the other branch sets both defaults again.
        const size_t dash = name.rfind('-');
        if (dash != std::string::npos && sscanf(name.c_str() + dash + 1, "%dx%d", &w, &h) == 2)
            w = std::clamp(w, 1, 1024), h = std::clamp(h, 1, 1024);
        else
            w = 120, h = 80;
        // The colours depend on the panel's seed and the whole name, so a logo looks the same on
        // each request of a run.
        res.set_content(picture(mix(p.opt.seed, std::hash<std::string>{}(name)), w, h), "image/png");
    }
}

} // namespace

void registerLogos(httplib::Server &svr, Panel &p) {
    svr.Get(R"(/images/logo/([A-Za-z0-9_-]+)\.png)", [&p](const httplib::Request &req, httplib::Response &res) {
        serve(p, req, res, "logo", "image", "",
              [&](const httplib::Request &rq, httplib::Response &rs, const Fault *, Reply &) { logo(p, rq, rs); });
    });
}

void registerPictures(httplib::Server &svr, Panel &p) {
    registerLogos(svr, p);
    svr.Get(R"(/images/(poster|cover|backdrop|still)/([A-Za-z0-9_-]+)\.png)", [&p](const httplib::Request &req, httplib::Response &res) {
        serve(p, req, res, "poster", "image", "", [&](const httplib::Request &rq, httplib::Response &rs, const Fault *, Reply &) {
            const std::string kind = rq.matches[1];
            const std::string name = rq.matches[2];
            // Posters that cannot be had, as lists of real panels hold them.
            if (name.rfind("missing-", 0) == 0) {
                rs.status = 404;
                rs.set_content("not found", "text/plain");
                return;
            }
            // The status and type promise a picture, but the bytes are HTML, so the failure shows
            // when the client decodes them.
            if (name.rfind("broken-", 0) == 0) {
                rs.set_content("<html>not a picture</html>", "image/png");
                return;
            }
            const auto [w, h] = kind == "poster" ? std::pair{200, 300} : kind == "cover" ? std::pair{300, 300}
                              : kind == "backdrop" ? std::pair{640, 360} : std::pair{320, 180};
            rs.set_content(picture(mix(p.opt.seed, std::hash<std::string>{}(rq.matches[2])), w, h), "image/png");
        });
    });
    svr.Get(R"(/nthumb/(\d+)/(\d{8})-(\d{2})\.json)", [&p](const httplib::Request &req, httplib::Response &res) {
        serve(p, req, res, "nthumb", "service", "",
              [&](const httplib::Request &rq, httplib::Response &rs, const Fault *, Reply &) { thumbIndex(p, rq, rs); });
    });
    svr.Get(R"(/nthumb/(\d+)/(\d{8})-(\d{2})-(\d+)(h?)\.jpg)", [&p](const httplib::Request &req, httplib::Response &res) {
        serve(p, req, res, "nthumb", "service", "", [&](const httplib::Request &rq, httplib::Response &rs, const Fault *, Reply &) {
            if (!p.account(rq.get_param_value("user"), rq.get_param_value("pass"))) {
                rs.status = 401;
                return;
            }
            // The same two sheets, normal and hd, serve all channels and hours. An empty path
            // means the file could not be made and is answered like a sheet number above 5, with
            // 404.
            const std::string path = p.media.sheet(rq.matches[5] == "h");
            if (path.empty() || std::stoi(rq.matches[4]) > 5) {
                rs.status = 404;
                return;
            }
            rs.set_content(fileBytes(path), "image/jpeg");
        });
    });
}

} // namespace demo
