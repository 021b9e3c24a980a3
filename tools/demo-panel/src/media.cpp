/*
 * Makes the demo media with ffmpeg the first time it is needed and hands out file paths or loops
 * loaded into memory. A request goes through ensure(), which lets one caller at a time work on a
 * file, to generate(), which builds the arguments, has run() write a temporary file and renames it
 * when complete. init() has to come first, as the other steps read dir_ and font_. The maps of
 * texts, file locks and loops are shared between threads and guarded by m_, which is not held
 * while ffmpeg runs.
 */
#include "media.h"

#include "catalog.h"
#include "util.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

extern char **environ;

namespace demo {

namespace fs = std::filesystem;

namespace {

// Tried in order, and the first that exists is used; with none, pictures are made without text.
const char *kFonts[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
    "/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf",
    "/usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf",
    "/usr/share/fonts/truetype/noto/NotoSans-Bold.ttf",
};

// The shared files made by makeAll (per-channel patterns are made on first use).
const char *kShared[] = {"hd1080.ts", "uhd.ts", "sd576i.ts", "multiaudio.ts", "radio.mp3", "offair.ts",
                         "movie.mp4", "movie-subtitles.mkv", "sheet.jpg", "sheet-h.jpg"};

// At 25 frames per second these settings put a key frame at every full second, and without
// B-frames the pictures are stored in the order they are shown.
const std::vector<std::string> kH264 = {"-c:v", "libx264", "-preset", "ultrafast", "-g", "25", "-keyint_min", "25",
                                        "-sc_threshold", "0", "-bf", "0", "-pix_fmt", "yuv420p"};
const std::vector<std::string> kTsOut = {"-c:a", "mp2", "-b:a", "128k", "-ac", "2", "-ar", "48000",
                                         "-f", "mpegts", "-muxdelay", "0", "-muxpreload", "0"};

// Drops any fraction, so the length constants should be whole seconds: live() passes the same
// constants to TsLoop::load() as the length of the file.
std::string seconds(double s) { return std::to_string(int(s)); }

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string> &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Text cues every 5 s: "<label> N" (SubRip), or in the ASS format.
std::string subtitleCues(bool ass, const char *label = "Subtitle number") {
    std::string out;
    if (ass)
        out = "[Script Info]\nScriptType: v4.00+\nPlayResX: 640\nPlayResY: 360\n\n[V4+ Styles]\n"
              "Format: Name, Fontname, Fontsize, PrimaryColour, Bold, Italic, Alignment, MarginV\n"
              "Style: Default,DejaVu Sans,28,&H00FFFFFF,0,0,2,20\n\n[Events]\n"
              "Format: Layer, Start, End, Style, Text\n";
    for (int i = 0; i < int(Media::kMovieSeconds / 5); ++i) {
        // A cue lasts four seconds and leaves one free: the second runs from 5 to 9. Only the
        // seconds field is filled in, so the times are valid for a movie of up to one minute.
        const int a = i * 5, b = i * 5 + 4;
        char buf[200];
        if (ass)
            snprintf(buf, sizeof buf, "Dialogue: 0,0:00:%02d.00,0:00:%02d.00,Default,Untertitel Nummer %d\n", a, b, i + 1);
        else
            snprintf(buf, sizeof buf, "%d\n00:00:%02d,000 --> 00:00:%02d,000\n%s %d\n\n", i + 1, a, b, label, i + 1);
        out += buf;
    }
    return out;
}

} // namespace

void Media::init(const std::string &dir) {
    dir_ = dir;
    std::error_code ec;
    fs::create_directories(dir_, ec);
    for (const char *f : kFonts)
        if (fs::exists(f)) {
            font_ = f;
            break;
        }
}

std::string Media::drawText(const std::string &key, const std::string &text, int size, const std::string &y) {
    // The null filter passes pictures through unchanged, so the filter chains built around this
    // result stay valid without a font.
    if (font_.empty())
        return "null";
    // The text goes through a file so that quotes, colons or commas in a channel name need no
    // filter escaping, and expansion=none keeps a percent sign literal. The key must follow the
    // name of the output file, or generate() will not find the text file to remove it.
    const std::string file = dir_ + "/" + key + ".txt";
    std::ofstream(file) << text;
    return "drawtext=fontfile='" + font_ + "':textfile='" + file + "':expansion=none:fontsize=" + std::to_string(size) +
           ":fontcolor=white:box=1:boxcolor=black@0.6:boxborderw=8:x=(w-tw)/2:y=" + y;
}

bool Media::run(const std::vector<std::string> &args, const std::string &out) {
    if (aborted_)
        return false;
    std::vector<std::string> all = {"ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-y"};
    all = all + args;
    all.push_back(out);
    std::vector<char *> argv;
    // These pointers lead into the strings of all, which must not change until the process has
    // been spawned.
    for (auto &a : all) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    const std::string log = dir_ + "/ffmpeg.log";
    posix_spawn_file_actions_addopen(&fa, 2, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, "ffmpeg", &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0)
        return false;
    // Bounded: a run that takes more than three minutes is ended.
    for (int waited = 0;; waited += 20) {
        int status = 0;
        // Polls rather than blocks, so that an abort is noticed within about 20 ms.
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid)
            return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (r < 0)
            return false;
        if (waited > 180000 || aborted_) {
            // The child inherits the signal mask, in which main() has blocked SIGTERM and SIGINT;
            // SIGKILL cannot be blocked. The waitpid after it reaps the child so that no zombie
            // stays behind.
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

bool Media::generate(const std::string &name) {
    // The process id keeps two panels that share a directory apart. The name stays at the end
    // because ffmpeg picks the container by the extension where no -f is given.
    const std::string tmp = dir_ + "/.part-" + std::to_string(getpid()) + "-" + name;
    const std::string L = seconds(kLoopSeconds);
    std::vector<std::string> a;
    if (name.rfind("ch-", 0) == 0) {
        std::string text;
        {
            // live() must have stored the text under this name before. It is copied so that the
            // lock is released before the long ffmpeg run.
            std::lock_guard lock(m_);
            text = texts_[name];
        }
        // The first line break parts number and name: "7\nDemo One" gives "7" and "Demo One".
        const std::string num = text.substr(0, text.find('\n'));
        const std::string label = text.substr(text.find('\n') + 1);
        const std::string key = name.substr(0, name.size() - 3);
        a = {"-f", "lavfi", "-i", "testsrc2=s=640x360:r=25:d=" + L, "-f", "lavfi", "-i", "sine=f=440:sample_rate=48000:d=" + L,
             "-vf", drawText(key + "-n", num, 120, "h/2-th-10") + "," + drawText(key + "-l", label, 36, "h/2+20"),
             "-b:v", "500k"};
        a = a + kH264 + kTsOut;
    } else if (name == "hd1080.ts") {
        a = {"-f", "lavfi", "-i", "testsrc2=s=1920x1080:r=25:d=" + L, "-f", "lavfi", "-i", "sine=f=523:sample_rate=48000:d=" + L,
             "-vf", drawText("hd1080", "1080p", 160, "(h-th)/2"), "-b:v", "3000k"};
        a = a + kH264 + kTsOut;
    } else if (name == "uhd.ts") {
        const std::string U = seconds(kUhdSeconds);
        a = {"-f", "lavfi", "-i", "smptehdbars=s=3840x2160:r=25:d=" + U, "-f", "lavfi", "-i", "sine=f=587:sample_rate=48000:d=" + U,
             "-vf", drawText("uhd", "4K UHD", 240, "(h-th)/2"), "-b:v", "6000k"};
        a = a + kH264 + kTsOut;
    } else if (name == "sd576i.ts") {
        // The source runs at 50 pictures per second because the interlace filter weaves two into
        // one frame, which leaves 25 frames with real motion between their fields.
        a = {"-f", "lavfi", "-i", "testsrc=s=720x576:r=50:d=" + L, "-f", "lavfi", "-i", "sine=f=330:sample_rate=48000:d=" + L,
             "-vf", drawText("sd576i", "SD 576i", 64, "(h-th)/2") + ",interlace=scan=tff",
             "-c:v", "mpeg2video", "-flags", "+ilme+ildct", "-top", "1", "-g", "12", "-b:v", "3000k"};
        a = a + kTsOut;
    } else if (name == "multiaudio.ts") {
        a = {"-f", "lavfi", "-i", "testsrc2=s=640x360:r=25:d=" + L,
             "-f", "lavfi", "-i", "sine=f=440:sample_rate=48000:d=" + L,
             "-f", "lavfi", "-i", "sine=f=660:sample_rate=48000:d=" + L,
             "-f", "lavfi", "-i", "sine=f=880:sample_rate=48000:d=" + L,
             "-map", "0:v", "-map", "1:a", "-map", "2:a", "-map", "3:a",
             "-vf", drawText("multiaudio", "ENG DEU FRA", 48, "(h-th)/2"), "-b:v", "500k"};
        a = a + kH264 + kTsOut;
        // Has to follow kTsOut: the later, more specific option replaces mp2 with ac3 for the
        // third track alone.
        a = a + std::vector<std::string>{"-c:a:2", "ac3", "-metadata:s:a:0", "language=eng", "-metadata:s:a:1",
                                         "language=deu", "-metadata:s:a:2", "language=fra"};
    } else if (name == "offair.ts") {
        const std::string T = seconds(kOffAirSeconds);
        a = {"-f", "lavfi", "-i", "color=c=0x202020:s=640x360:r=25:d=" + T, "-f", "lavfi", "-i",
             "sine=f=220:sample_rate=48000:d=" + T, "-vf", drawText("offair", "NOT ON AIR", 56, "(h-th)/2"), "-b:v", "300k"};
        a = a + kH264 + kTsOut;
    } else if (name == "radio.mp3") {
        a = {"-f", "lavfi", "-i", "sine=f=392:beep_factor=2:sample_rate=44100:d=20", "-c:a", "libmp3lame", "-b:a", "128k",
             "-ar", "44100", "-ac", "2", "-write_xing", "0", "-id3v2_version", "0", "-f", "mp3"};
    } else if (name == "movie.mp4" || name == "movie-subtitles.mkv") {
        const bool mkv = name == "movie-subtitles.mkv";
        const std::string M = seconds(kMovieSeconds);
        // Here expansion stays on, as the text is the running playback time; it is given inline
        // and leaves no text file.
        const std::string clock = font_.empty() ? "null"
            : "drawtext=fontfile='" + font_ + "':text='%{pts\\:hms}':fontsize=48:fontcolor=white:box=1:boxcolor=black@0.6:x=(w-tw)/2:y=40";
        a = {"-f", "lavfi", "-i", "testsrc2=s=640x360:r=25:d=" + M, "-f", "lavfi", "-i", "sine=f=440:sample_rate=48000:d=" + M};
        if (mkv) {
            // As many panels serve them: three text tracks, none flagged as
            // default, two of them of the same codec.
            std::ofstream(dir_ + "/subs-eng.srt") << subtitleCues(false);
            std::ofstream(dir_ + "/subs-deu.ass") << subtitleCues(true);
            std::ofstream(dir_ + "/subs-fra.srt") << subtitleCues(false, "Sous-titre");
            // Inputs 0 and 1 are picture and sound, 2 to 4 the subtitles. Once one -map is given
            // ffmpeg no longer selects streams itself, so all five are listed.
            a = a + std::vector<std::string>{"-i", dir_ + "/subs-eng.srt", "-i", dir_ + "/subs-deu.ass",
                                             "-i", dir_ + "/subs-fra.srt",
                                             "-map", "0:v", "-map", "1:a", "-map", "2:s", "-map", "3:s", "-map", "4:s",
                                             "-c:s:0", "subrip", "-c:s:1", "ass", "-c:s:2", "subrip",
                                             "-metadata:s:s:0", "language=eng", "-metadata:s:s:1", "language=deu",
                                             "-metadata:s:s:2", "language=fra", "-disposition:v:0", "default",
                                             "-disposition:a:0", "default", "-disposition:s:0", "0",
                                             "-disposition:s:1", "0", "-disposition:s:2", "0",
                                             "-default_mode", "passthrough"};
        }
        a = a + std::vector<std::string>{"-vf", clock, "-b:v", "400k", "-c:a", "aac", "-b:a", "96k"};
        a = a + kH264;
        // Moves the index to the front of the file, so that a player can start before it has the
        // end.
        if (!mkv)
            a = a + std::vector<std::string>{"-movflags", "+faststart"};
    } else if (name == "sheet.jpg" || name == "sheet-h.jpg") {
        const bool hd = name == "sheet-h.jpg";
        const std::string size = hd ? "320x180" : "160x90";
        const std::string num = font_.empty() ? "null"
            : "drawtext=fontfile='" + font_ + "':text='%{n}':fontsize=" + (hd ? "64" : "32") +
                  ":fontcolor=white:box=1:boxcolor=black@0.6:x=(w-tw)/2:y=(h-th)/2";
        // Two seconds at 25 frames per second give the 50 pictures that fill the 10 by 5 grid, so
        // one frame comes out: 1600x450, or 3200x900 for the large sheet.
        a = {"-f", "lavfi", "-i", "testsrc2=s=" + size + ":r=25:d=2", "-vf", num + ",tile=10x5", "-frames:v", "1", "-q:v", "4"};
    } else {
        return false;
    }
    const bool ok = run(a, tmp);
    const std::string stem = dir_ + "/" + name.substr(0, name.rfind('.'));
    for (const char *suffix : {".txt", "-n.txt", "-l.txt"}) // the text files of drawtext are not kept
        std::remove((stem + suffix).c_str());
    if (!ok) {
        std::remove(tmp.c_str());
        return false;
    }
    std::error_code ec;
    // A rename within one directory is atomic, so a file under its final name is a complete one,
    // which is what ensure() relies on.
    fs::rename(tmp, dir_ + "/" + name, ec);
    return !ec;
}

bool Media::ensure(const std::string &name) {
    std::shared_ptr<std::mutex> lock;
    {
        // m_ is held just long enough to fetch the lock of this file. A second caller for the same
        // file then waits below and finds it made, while other files are made in parallel. A
        // failure is not remembered, so the next call tries again.
        std::lock_guard g(m_);
        auto &l = fileLocks_[name];
        if (!l) l = std::make_shared<std::mutex>();
        lock = l;
    }
    std::lock_guard g(*lock);
    if (fs::exists(dir_ + "/" + name))
        return true;
    return generate(name);
}

bool Media::makeAll() {
    std::vector<std::thread> jobs;
    std::atomic<bool> ok{true};
    for (const char *name : kShared)
        jobs.emplace_back([this, name, &ok] {
            if (!ensure(name)) ok = false;
        });
    // The threads refer to the local ok, so they have to end before it goes away. One failure does
    // not stop the other files.
    for (auto &j : jobs) j.join();
    return ok;
}

std::shared_ptr<const TsLoop> Media::live(const Channel &c) {
    std::string name;
    double secs = kLoopSeconds;
    switch (c.source) {
    case Source::Hd1080: name = "hd1080.ts"; break;
    case Source::Uhd: name = "uhd.ts"; secs = kUhdSeconds; break;
    case Source::Sd576i: name = "sd576i.ts"; break;
    case Source::MultiAudio: name = "multiaudio.ts"; break;
    case Source::Radio:
    case Source::DeadEmpty:
    case Source::OffAir: return nullptr;
    case Source::Pattern: {
        const std::string text = std::to_string(c.num) + "\n" + c.name;
        char buf[24];
        // The hash of number and name is part of the file name, so a renamed channel gets a new
        // picture instead of the old file. The mask keeps it to eight hex digits.
        snprintf(buf, sizeof buf, "%08llx", (unsigned long long)(mix(std::hash<std::string>{}(text)) & 0xffffffffULL));
        name = "ch-" + std::to_string(c.num) + "-" + buf + ".ts";
        std::lock_guard g(m_);
        texts_[name] = text;
        break;
    }
    }
    {
        std::lock_guard g(m_);
        // The key is the file name, so channels with the same shared source get the same loop.
        auto it = loops_.find(name);
        if (it != loops_.end()) return it->second;
    }
    if (!ensure(name))
        return nullptr;
    // Loaded without holding m_, so that other channels are not held up. Two callers may both load
    // the file; the later one replaces the entry.
    auto loop = TsLoop::load(dir_ + "/" + name, secs);
    std::lock_guard g(m_);
    if (loop) {
        // Clearing drops just the map's own references; a stream that still holds a loop keeps it
        // alive.
        if (loops_.size() > 256) loops_.clear(); // bounded: at most a few hundred sources in memory
        loops_[name] = loop;
    }
    return loop;
}

std::string Media::movie(bool mkv) {
    const std::string name = mkv ? "movie-subtitles.mkv" : "movie.mp4";
    // Waits while the file is being made; an empty string means that it could not be. offAir(),
    // radio() and sheet() answer in the same way.
    return ensure(name) ? dir_ + "/" + name : std::string();
}

std::string Media::offAir() { return ensure("offair.ts") ? dir_ + "/offair.ts" : std::string(); }

std::string Media::radio() { return ensure("radio.mp3") ? dir_ + "/radio.mp3" : std::string(); }

std::string Media::sheet(bool hd) {
    const std::string name = hd ? "sheet-h.jpg" : "sheet.jpg";
    return ensure(name) ? dir_ + "/" + name : std::string();
}

} // namespace demo
