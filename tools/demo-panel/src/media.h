// The media the panel serves, made once with the ffmpeg command-line tool
// into the media folder and found there again by name on later runs.
#pragma once

#include "tsloop.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace demo {

struct Channel;
enum class Source;

class Media {
public:
    void init(const std::string &dir);
    const std::string &dir() const { return dir_; }

    // Ends running ffmpeg jobs and makes no more files (the server is stopping).
    void abort() { aborted_ = true; }

    // Makes every shared file that is missing (several ffmpeg runs at once); false on a failure.
    bool makeAll();

    // The looping source of a TV channel: its own numbered test pattern, or the
    // special picture of its source. Made on first use when missing.
    std::shared_ptr<const TsLoop> live(const Channel &c);

    // Paths of whole files (made on first use when missing); empty on failure.
    std::string movie(bool mkv);
    std::string radio();
    std::string offAir(); // the short "not on air" clip of a channel that is off the air
    std::string sheet(bool hd);

    static constexpr double kLoopSeconds = 12.0;  // every live loop but the 4K one
    static constexpr double kUhdSeconds = 6.0;
    static constexpr double kMovieSeconds = 60.0;
    static constexpr double kOffAirSeconds = 4.0;
    static constexpr int kRadioBytesPerSecond = 16000; // 128 kbit/s

private:
    bool ensure(const std::string &name);
    bool generate(const std::string &name);
    bool run(const std::vector<std::string> &args, const std::string &out);
    std::string drawText(const std::string &key, const std::string &text, int size, const std::string &y);

    std::atomic<bool> aborted_{false};
    std::string dir_;
    std::string font_;
    std::mutex m_;
    std::map<std::string, std::shared_ptr<std::mutex>> fileLocks_;
    std::map<std::string, std::shared_ptr<const TsLoop>> loops_;
    std::map<std::string, std::string> texts_; // file name -> text drawn into a per-channel pattern
};

} // namespace demo
