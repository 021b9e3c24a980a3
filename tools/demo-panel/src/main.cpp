// qz-demo-panel: a complete local IPTV provider and every outside service of
// the player, on 127.0.0.1, deterministic from a seed. Prints its base address
// as the first line and serves until SIGTERM or SIGINT.
#include "panel.h"
#include "util.h"

#include <httplib.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <thread>

namespace {

const char *kUsage =
    "usage: qz-demo-panel [--port N] [--channels N] [--big-channels N] [--seed S] [--tz +HH:MM]\n"
    "                     [--wall-stamped] [--plain-epg] [--refuse-over-limit] [--media DIR]\n"
    "                     [--big-ids] [--make-media]\n";

bool parseTz(const std::string &s, int &seconds) {
    int h = 0, m = 0;
    if (s.size() < 3 || (s[0] != '+' && s[0] != '-'))
        return false;
    if (sscanf(s.c_str() + 1, "%2d:%2d", &h, &m) < 1 || h > 14 || m > 59)
        return false;
    seconds = (h * 3600 + m * 60) * (s[0] == '-' ? -1 : 1);
    return true;
}

std::string defaultMediaDir() {
    if (const char *env = std::getenv("QZ_MEDIA_DIR"); env && *env)
        return env;
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec)
        return (exe.parent_path().parent_path() / "demo-media").string();
    return "demo-media";
}

bool parseArgs(int argc, char **argv, demo::Options &o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&](std::string &v) {
            if (i + 1 >= argc) return false;
            v = argv[++i];
            return true;
        };
        std::string v;
        try {
            if (a == "--port" && next(v)) o.port = std::stoi(v);
            else if (a == "--channels" && next(v)) o.channels = std::clamp(std::stoi(v), 10, 200000);
            else if (a == "--big-channels" && next(v)) o.bigChannels = std::clamp(std::stoi(v), 10, 200000);
            else if (a == "--seed" && next(v)) o.seed = std::stoull(v);
            else if (a == "--tz" && next(v)) {
                if (!parseTz(v, o.tzSeconds)) return false;
                o.tzText = v;
            } else if (a == "--wall-stamped") o.wallStamped = true;
            else if (a == "--base64-epg") o.plainEpg = false; // the default
            else if (a == "--plain-epg") o.plainEpg = true;
            else if (a == "--refuse-over-limit") o.refuseOverLimit = true;
            else if (a == "--media" && next(v)) o.mediaDir = v;
            else if (a == "--big-ids") o.bigIds = true;
            else if (a == "--make-media") o.makeMediaOnly = true;
            else return false;
        } catch (...) {
            return false;
        }
    }
    if (o.mediaDir.empty())
        o.mediaDir = defaultMediaDir();
    return true;
}

} // namespace

int main(int argc, char **argv) {
    auto panel = std::make_unique<demo::Panel>();
    demo::Panel &p = *panel;
    if (!parseArgs(argc, argv, p.opt)) {
        std::cerr << kUsage;
        return 2;
    }
    p.media.init(p.opt.mediaDir);
    if (p.opt.makeMediaOnly) {
        const bool ok = p.media.makeAll();
        std::cout << (ok ? "media ready in " : "media failed in ") << p.opt.mediaDir << std::endl;
        return ok ? 0 : 1;
    }

    // Signals are taken by one thread; every other thread is started with them blocked.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    httplib::Server svr;
    svr.new_task_queue = [] { return new httplib::ThreadPool(256); };
    svr.set_payload_max_length(16 << 20);
    svr.set_keep_alive_max_count(100);
    svr.set_keep_alive_timeout(1); // an idle connection holds up stopping for at most this long
    const int port = p.opt.port > 0 ? (svr.bind_to_port("127.0.0.1", p.opt.port) ? p.opt.port : -1)
                                     : svr.bind_to_any_port("127.0.0.1");
    if (port <= 0) {
        std::cerr << "qz-demo-panel: cannot listen on 127.0.0.1:" << p.opt.port << "\n";
        return 1;
    }
    // The second host serves the logos that are slow or never come, on threads of its own.
    httplib::Server logoHost;
    logoHost.new_task_queue = [] { return new httplib::ThreadPool(64); };
    logoHost.set_keep_alive_timeout(1);
    const int logoPort = logoHost.bind_to_any_port("127.0.0.1");
    if (logoPort <= 0) {
        std::cerr << "qz-demo-panel: cannot listen for the logo host\n";
        return 1;
    }
    demo::widenBacklog(port);
    demo::widenBacklog(logoPort);
    p.base = "http://127.0.0.1:" + std::to_string(port);
    p.logoBase = "http://127.0.0.1:" + std::to_string(logoPort);
    p.startedAt = demo::nowSec();
    if (p.opt.plainEpg) p.control.setDefault("epg_text", "plain");
    if (p.opt.refuseOverLimit) p.control.setDefault("conn_limit", "refuse");
    p.catalog.build(p.opt, p.base, p.logoBase);

    demo::registerApi(svr, p);
    demo::registerStreams(svr, p);
    demo::registerPictures(svr, p);
    demo::registerServices(svr, p);
    demo::registerControl(svr, p);
    demo::registerLogos(logoHost, p);

    // Media that is missing is made in the background; a stream that needs it waits for it.
    std::thread lists([&p] { p.catalog.liveStreamsShared(); }); // the big list is ready before it is asked for
    std::thread media([&p] {
        p.media.makeAll();
        int made = 0;
        for (const demo::Channel &c : p.catalog.channels()) {
            if (p.stopping || made >= 16) break;
            if (c.kind == demo::ChannelKind::Tv && c.source == demo::Source::Pattern) {
                p.media.live(c);
                ++made;
            }
        }
    });

    std::atomic<bool> signalled{false}, mainDone{false}, logosDone{false};
    std::thread signals([&] {
        int sig = 0;
        sigwait(&set, &sig);
        signalled = true;
        p.stopping = true;
        p.media.abort();
        p.held.shutdownAll(); // held connections (streams, hangs, drips) end now, not at their next write
        // A server that had not begun to listen yet ignores stop(): ask until both are down.
        while (!mainDone || !logosDone) {
            svr.stop();
            logoHost.stop();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    std::thread logos([&] {
        logoHost.listen_after_bind();
        logosDone = true;
    });

    std::cout << p.base << std::endl; // the first line: the base address
    svr.listen_after_bind();
    mainDone = true;
    p.stopping = true;
    p.media.abort();
    p.held.shutdownAll();
    if (!signalled) // listen ended without a signal: wake the signal thread so it can be joined
        pthread_kill(signals.native_handle(), SIGTERM);
    signals.join();
    logos.join();
    media.join();
    lists.join();
    return 0;
}
