/*
 * Turns one recorded transport stream into an endless one by patching a copy of each packet as it
 * is read. Loading keeps whole 188-byte packets in memory and scans them once, building a PCR
 * index for time seeks and a per-PID count of payload packets. A read maps its stream offset to a
 * pass and a packet, and the rewrite step uses the pass number to move that packet's clocks and
 * counter. Nothing changes after loading, so reads depend only on their arguments.
 */
#include "tsloop.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace demo {

namespace {

constexpr size_t kPkt = 188;
constexpr int64_t kWrap = int64_t(1) << 33;

int pidOf(const uint8_t *p) { return ((p[1] & 0x1f) << 8) | p[2]; }

// The 33 bits are spread over five bytes with marker bits between the groups, which the masks and
// the final shift drop.
int64_t readTs(const uint8_t *b) {
    return (int64_t(b[0] & 0x0e) << 29) | (int64_t(b[1]) << 22) | (int64_t(b[2] & 0xfe) << 14) |
           (int64_t(b[3]) << 7) | (b[4] >> 1);
}

void writeTs(uint8_t *b, int64_t v) {
    // Wraps the sum to 33 bits, so a shifted timestamp past the top restarts from zero as the
    // format expects.
    v &= kWrap - 1;
    b[0] = uint8_t((b[0] & 0xf1) | ((v >> 29) & 0x0e));
    b[1] = uint8_t(v >> 22);
    b[2] = uint8_t(((v >> 14) & 0xfe) | 1);
    b[3] = uint8_t(v >> 7);
    b[4] = uint8_t(((v << 1) & 0xfe) | 1);
}

int64_t readPcrBase(const uint8_t *b) {
    return (int64_t(b[0]) << 25) | (int64_t(b[1]) << 17) | (int64_t(b[2]) << 9) | (int64_t(b[3]) << 1) | (b[4] >> 7);
}

void writePcrBase(uint8_t *b, int64_t v) {
    v &= kWrap - 1;
    b[0] = uint8_t(v >> 25);
    b[1] = uint8_t(v >> 17);
    b[2] = uint8_t(v >> 9);
    b[3] = uint8_t(v >> 1);
    // The low seven bits belong to the reserved bits and the PCR extension, so they are kept.
    b[4] = uint8_t((b[4] & 0x7f) | ((v & 1) << 7));
}

// Offset of the PCR field in a packet, or 0 when it carries none.
size_t pcrField(const uint8_t *p) {
    const int afc = (p[3] >> 4) & 3;
    // The adaptation field must hold its flags byte and six PCR bytes, hence the minimum of 7.
    if ((afc & 2) && p[4] >= 7 && (p[5] & 0x10))
        return 6;
    return 0;
}

// Offset of the PES payload start in a packet, or 0.
size_t pesStart(const uint8_t *p) {
    if (!(p[1] & 0x40))
        return 0;
    const int afc = (p[3] >> 4) & 3;
    if (!(afc & 1))
        return 0;
    size_t off = 4 + ((afc & 2) ? 1 + p[4] : 0);
    // 19 bytes cover the 9-byte PES header start plus a PTS and a DTS of 5 bytes each, so
    // rewrite() stays inside the packet.
    if (off + 19 > kPkt || p[off] != 0 || p[off + 1] != 0 || p[off + 2] != 1)
        return 0;
    return off;
}

} // namespace

std::shared_ptr<const TsLoop> TsLoop::load(const std::string &path, double seconds) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return nullptr;
    std::ostringstream ss;
    ss << in.rdbuf();
    auto loop = std::make_shared<TsLoop>();
    loop->data_ = ss.str();
    loop->data_.resize(loop->data_.size() / kPkt * kPkt);
    if (loop->data_.empty() || uint8_t(loop->data_[0]) != 0x47)
        return nullptr;
    loop->seconds_ = seconds;
    loop->periodTicks_ = int64_t(seconds * 90000 + 0.5);
    int64_t first = -1;
    for (size_t off = 0; off < loop->data_.size(); off += kPkt) {
        const auto *p = reinterpret_cast<const uint8_t *>(loop->data_.data() + off);
        if ((p[3] >> 4) & 1)
            ++loop->payloadPackets_[pidOf(p)];
        if (size_t f = pcrField(p)) {
            const int64_t base = readPcrBase(p + f);
            if (first < 0)
                first = base;
            loop->pcr_.emplace_back(off, double(base - first) / 90000.0);
        }
    }
    // offsetAt() needs at least one entry; this one makes it interpolate evenly over the whole
    // pass.
    if (loop->pcr_.empty())
        loop->pcr_.emplace_back(0, 0.0);
    return loop;
}

size_t TsLoop::offsetAt(double t) const {
    auto it = std::upper_bound(pcr_.begin(), pcr_.end(), t,
                               [](double v, const std::pair<size_t, double> &e) { return v < e.second; });
    if (it == pcr_.begin())
        return 0;
    --it;
    // interpolate towards the next PCR (or the end of the pass)
    const size_t nextOff = it + 1 != pcr_.end() ? (it + 1)->first : data_.size();
    const double nextT = it + 1 != pcr_.end() ? (it + 1)->second : seconds_;
    size_t off = it->first;
    // With entries (0, 0 s) and (1880, 0.1 s), t = 0.025 lands near byte 470, which rounds down to
    // packet start 376.
    if (nextT > it->second)
        off += size_t(double(nextOff - it->first) * std::clamp((t - it->second) / (nextT - it->second), 0.0, 1.0));
    return std::min(off / kPkt * kPkt, data_.size());
}

size_t TsLoop::patAtOrAfter(size_t offset) const {
    for (size_t off = offset / kPkt * kPkt; off < data_.size(); off += kPkt) {
        const auto *p = reinterpret_cast<const uint8_t *>(data_.data() + off);
        if (pidOf(p) == 0 && (p[1] & 0x40))
            return off;
    }
    // No table before the end: go back to the start of the pass.
    return 0;
}

void TsLoop::rewrite(uint64_t pass, size_t packet, uint8_t *out) const {
    std::copy_n(reinterpret_cast<const uint8_t *>(data_.data() + packet * kPkt), kPkt, out);
    if (pass == 0)
        return;
    const int64_t shift = int64_t(pass % uint64_t(kWrap)) * periodTicks_ % kWrap;
    const int pid = pidOf(out);
    if ((out[3] >> 4) & 1) {
        auto it = payloadPackets_.find(pid);
        const int n = it == payloadPackets_.end() ? 0 : it->second;
        // With 20 payload packets per pass, counter 14 becomes (14 + 20) & 15 = 2 in pass 1.
        const int cc = int((out[3] & 0x0f) + uint64_t(n) * pass) & 0x0f;
        out[3] = uint8_t((out[3] & 0xf0) | cc);
    }
    if (size_t f = pcrField(out))
        writePcrBase(out + f, readPcrBase(out + f) + shift);
    if (size_t s = pesStart(out)) {
        const int flags = (out[s + 7] >> 6) & 3;
        if (flags & 2)
            writeTs(out + s + 9, readTs(out + s + 9) + shift);
        if (flags == 3)
            writeTs(out + s + 14, readTs(out + s + 14) + shift);
    }
}

void TsLoop::read(uint64_t offset, size_t length, std::string &out) const {
    const uint64_t passSize = data_.size();
    uint8_t pkt[kPkt];
    while (length > 0) {
        // For a pass of 1880 bytes, offset 2000 is pass 1, packet 0, byte 120, so at most 68 bytes
        // come from this packet. load() refuses empty data, which keeps the divisor above zero.
        const uint64_t pass = offset / passSize;
        const size_t inPass = size_t(offset % passSize);
        const size_t index = inPass / kPkt;
        const size_t within = inPass % kPkt;
        rewrite(pass, index, pkt);
        const size_t n = std::min(length, kPkt - within);
        out.append(reinterpret_cast<const char *>(pkt) + within, n);
        offset += n;
        length -= n;
    }
}

} // namespace demo
