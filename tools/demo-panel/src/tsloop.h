// A looping MPEG-TS source. Each pass of the loop is served with its
// timestamps (PCR, PTS, DTS) moved on by the loop's length and the continuity
// counters carried on, so that a stream made of many passes plays without a
// jump, from any byte offset.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace demo {

class TsLoop {
public:
    static std::shared_ptr<const TsLoop> load(const std::string &path, double seconds);

    size_t size() const { return data_.size(); }
    double seconds() const { return seconds_; }

    // Byte offset in one pass at which the PCR reaches t seconds after the pass began.
    size_t offsetAt(double t) const;
    // The first packet at or after offset that starts a program association table.
    size_t patAtOrAfter(size_t offset) const;
    // Appends the bytes [offset, offset + length) of the endless stream made of passes.
    void read(uint64_t offset, size_t length, std::string &out) const;

private:
    void rewrite(uint64_t pass, size_t packet, uint8_t *out) const;

    std::string data_;
    double seconds_ = 0;
    int64_t periodTicks_ = 0; // 90 kHz
    std::vector<std::pair<size_t, double>> pcr_; // (offset, seconds from the first PCR)
    std::map<int, int> payloadPackets_;           // PID -> packets with payload per pass
};

} // namespace demo
