/*
 * Describes each answer as a Body, a function that makes the bytes for an offset and a length, so
 * that very large answers need not be held in memory. faultBody() may swap in a special body, and
 * deliver() then applies the faults of sending, such as a slow, short or broken-off answer. The
 * view a Body returns points into its shared text or into the caller's scratch string, so it must
 * be used before either goes.
 */
#include "deliver.h"

#include "conn.h"
#include "panel.h"

#include <httplib.h>
#include <zlib.h>

#include <algorithm>
#include <map>
#include <mutex>

namespace demo {

namespace {

// The most one provider call hands over; stopping is checked between such pieces.
constexpr size_t kChunk = 256 * 1024;
constexpr uint64_t kLie = uint64_t(1) << 30; // the length a lying answer announces

const char *kHtml =
    "<!DOCTYPE html>\n<html><head><title>Welcome to nginx!</title></head>\n"
    "<body><h1>Welcome to nginx!</h1><p>If you see this page, the web server is installed.</p></body></html>\n";

// ["xxx…x"]: valid JSON of exactly size bytes, made piece by piece.
Body hugeBody(int mb) {
    Body b;
    // Widened before the shift, because 4096 MiB does not fit in 32 bits.
    b.size = uint64_t(std::clamp(mb, 1, 4096)) << 20;
    const uint64_t total = b.size;
    b.at = [total](uint64_t off, size_t len, std::string &s) {
        s.assign(len, 'x');
        // Only the two bytes at each end differ from x. Each is set when it falls inside the
        // requested piece, so the pieces may be split anywhere.
        for (uint64_t i : {uint64_t(0), uint64_t(1), total - 2, total - 1})
            if (i >= off && i < off + len) s[i - off] = i == 0 ? '[' : i == total - 1 ? ']' : '"';
        return std::string_view(s);
    };
    return b;
}

// [[[…]]]: depth arrays inside each other.
Body deepBody(int depth) {
    Body b;
    const uint64_t n = uint64_t(std::clamp(depth, 1, 100000000));
    b.size = 2 * n;
    b.at = [n](uint64_t off, size_t len, std::string &s) {
        s.resize(len);
        // With depth 2, offsets 0 and 1 are opening brackets and 2 and 3 are closing ones.
        for (size_t i = 0; i < len; ++i) s[i] = off + i < n ? '[' : ']';
        return std::string_view(s);
    };
    return b;
}

// [{"num":1,"name":"Endless"},… without an end.
Body endlessBody() {
    static const std::string unit = "{\"num\":1,\"name\":\"Endless\",\"stream_id\":1},";
    Body b;
    b.endless = true;
    b.at = [](uint64_t off, size_t len, std::string &s) {
        s.clear();
        s.reserve(len);
        if (off == 0) s += '[';
        // One is taken off for the opening bracket at offset 0. The unit is 41 bytes long, so
        // offset 42 starts its second copy and offset 43 goes on at position 1.
        uint64_t pos = off == 0 ? 0 : (off - 1) % unit.size();
        while (s.size() < len) {
            const size_t n = std::min(len - s.size(), size_t(unit.size() - pos));
            s.append(unit, size_t(pos), n);
            pos = 0;
        }
        return std::string_view(s);
    };
    return b;
}

// gzip of "[", mb MiB of blanks, "]": about 1 KiB on the wire per MiB it
// inflates to, valid JSON once inflated. Each MiB of blanks is compressed
// after a full flush, so its compressed bytes are the same every time: it is
// compressed once and repeated. Made once per size.
std::shared_ptr<const std::string> gzipBomb(int mb) {
    static std::mutex m;
    static std::map<int, std::shared_ptr<const std::string>> made;
    // Held during the compression too, so a second request for the same size waits for the result
    // instead of making it again.
    std::lock_guard lock(m);
    auto &slot = made[mb];
    if (slot)
        return slot;
    const std::string blanks(1 << 20, ' ');
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY); // raw deflate: the gzip frame is written here
    auto feed = [&](const std::string &data, int flush) {
        std::string out;
        char buf[1 << 16];
        z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
        z.avail_in = uInt(data.size());
        do {
            z.next_out = reinterpret_cast<Bytef *>(buf);
            z.avail_out = sizeof buf;
            deflate(&z, flush);
            out.append(buf, sizeof buf - z.avail_out);
        } while (z.avail_out == 0 || z.avail_in > 0);
        return out;
    };
    std::string out("\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03", 10); // gzip header: deflate, no name, Unix
    out += feed("[", Z_NO_FLUSH);
    out += feed(blanks, Z_FULL_FLUSH);
    // Taken from the second MiB, because the first one's output can also carry the opening
    // bracket.
    const std::string block = feed(blanks, Z_FULL_FLUSH);
    out.reserve(out.size() + block.size() * size_t(mb));
    // Adds mb - 2 copies and the line below one more: for mb = 3 that is one here, one there and
    // the first MiB from above.
    for (int i = 2; i < mb; ++i)
        out += block;
    if (mb > 1)
        out += block;
    out += feed("]", Z_FINISH);
    deflateEnd(&z);
    // Trailer: CRC-32 and length (mod 2^32) of what it inflates to.
    const uLong blankCrc = crc32(0L, reinterpret_cast<const Bytef *>(blanks.data()), uInt(blanks.size()));
    uLong crc = crc32(0L, reinterpret_cast<const Bytef *>("["), 1);
    // Joins the checksums by length, without running through the blanks again.
    for (int i = 0; i < mb; ++i)
        crc = crc32_combine(crc, blankCrc, z_off_t(blanks.size()));
    crc = crc32_combine(crc, crc32(0L, reinterpret_cast<const Bytef *>("]"), 1), 1);
    // The two brackets add 2 bytes. For 4096 MiB the sum is 2^32 + 2, which is stored as 2.
    const uint32_t length = uint32_t((uint64_t(mb) << 20) + 2);
    for (uint32_t v : {uint32_t(crc), length})
        for (int i = 0; i < 4; ++i) out += char((v >> (8 * i)) & 0xff);
    slot = std::make_shared<const std::string>(std::move(out));
    return slot;
}

// The body with invalid UTF-8 put inside its first JSON string, without copying it.
Body withBadUtf8(Body in) {
    static const std::string bad = "\xff\xfe\xc3\x28";
    std::string head;
    // Looks for a quote in the first 64 KiB at most; without one the bad bytes go to the very
    // start.
    const std::string_view first = in.at(0, size_t(std::min<uint64_t>(in.size, 65536)), head);
    const size_t q = first.find('"');
    const uint64_t at = q == std::string_view::npos ? 0 : q + 1;
    Body b = in;
    b.size = in.size + bad.size();
    // A call serves one of three stretches and may return less than len. For {"a":1} the bad bytes
    // sit at 2 to 5, and offset 6 reads the original at 2.
    b.at = [in, at](uint64_t off, size_t len, std::string &s) -> std::string_view {
        if (off < at) return in.at(off, size_t(std::min<uint64_t>(len, at - off)), s);
        if (off < at + bad.size()) return std::string_view(bad).substr(size_t(off - at), len);
        return in.at(off - bad.size(), len, s);
    };
    return b;
}

} // namespace

Body Body::of(std::shared_ptr<const std::string> text, std::string type) {
    Body b;
    b.size = text->size();
    b.type = std::move(type);
    // The lambda shares ownership of the text, so the view stays valid without a copy and the
    // scratch string is not used.
    b.at = [text](uint64_t off, size_t len, std::string &) {
        return std::string_view(*text).substr(size_t(off), len);
    };
    return b;
}

// The order decides when several switches are set: html with deep gives the page alone. On false,
// out is left as it was.
bool faultBody(const Fault &f, Body &out) {
    if (f.html) {
        static const auto page = std::make_shared<const std::string>(kHtml);
        out = Body::of(page, "text/html; charset=UTF-8");
    } else if (f.gzipBombMb > 0) {
        out = Body::of(gzipBomb(std::clamp(f.gzipBombMb, 1, 16384)));
        out.encoding = "gzip";
    } else if (f.deep > 0) {
        out = deepBody(f.deep);
    } else if (f.hugeMb > 0) {
        out = hugeBody(f.hugeMb);
    } else if (f.endless) {
        out = endlessBody();
    } else {
        return false;
    }
    return true;
}

Body errorBody(int status) {
    return Body::of(std::make_shared<const std::string>("{\"error\":\"demo fault " + std::to_string(status) + "\"}"));
}

void deliver(Panel &p, const httplib::Request &req, httplib::Response &res, Body body, const Fault *f) {
    // Whole answers only: a Range header is not honoured here.
    const_cast<httplib::Request &>(req).ranges.clear();
    if (!body.encoding.empty())
        res.set_header("Content-Encoding", body.encoding);
    std::shared_ptr<Conn> conn;
    // An endless body must come with its fault, since its provider uses conn without a null test.
    if (f && (f->dripBps > 0 || f->reset || body.endless))
        conn = std::make_shared<Conn>(req, p.stopping, p.held);
    const std::shared_ptr<void> line = f ? f->line : nullptr; // kept until the answer is sent
    if (f && f->badUtf8 && !body.endless)
        body = withBadUtf8(std::move(body));

    if (body.endless) {
        // The provider runs after deliver() has returned, so it keeps its own copies of the body,
        // the connection and the line.
        res.set_content_provider(body.type, [&p, body, conn, line](size_t offset, httplib::DataSink &sink) {
            if (p.stopping || conn->gone()) return false;
            std::string scratch;
            const std::string_view v = body.at(offset, kChunk, scratch);
            return sink.write(v.data(), v.size());
        });
        return;
    }

    const uint64_t size = body.size;
    const uint64_t announced = f && f->lieLength ? std::max(size, kLie) : size;
    uint64_t cut = announced; // where sending stops: the connection is closed there
    // For a body of 1000 bytes, drop stops at 0, truncate or reset at 500, and lie_length alone at
    // 1000 with 1 GiB announced. An earlier test wins, so lie_length with truncate stops at 500.
    if (f && f->drop) cut = 0;
    else if (f && (f->truncate || f->reset)) cut = size / 2;
    else if (f && f->lieLength) cut = size;
    const bool reset = f && f->reset;
    const int drip = f ? std::max(0, f->dripBps) : 0;
    res.set_content_provider(size_t(announced), body.type,
                             [&p, body, conn, line, cut, reset, drip](size_t offset, size_t length, httplib::DataSink &sink) {
        if (p.stopping) return false;
        if (offset >= cut) {
            if (reset && conn) conn->reset();
            return false;
        }
        size_t n = size_t(std::min<uint64_t>({length, cut - offset, kChunk}));
        if (drip > 0) {
            // Sends about a tenth of a second's bytes at a time: 1000 a second gives 100 bytes
            // after 100 ms, and 5 a second gives 1 byte after 200 ms.
            n = std::min<size_t>(n, size_t(std::max(1, drip / 10)));
            if (!conn->wait(int(int64_t(n) * 1000 / drip))) return false;
        }
        std::string scratch;
        const std::string_view v = body.at(offset, n, scratch);
        // An empty piece ends the answer, since the offset would not move on.
        return !v.empty() && sink.write(v.data(), v.size());
    });
}

} // namespace demo
