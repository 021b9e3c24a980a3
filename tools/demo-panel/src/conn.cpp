/*
 * Finds the socket that serves an HTTP request by walking the process's open descriptors and
 * comparing ports, then lets a handler watch or cut it. A Conn looks its descriptor up once, lists
 * it in the shared HeldConnections and takes it off again when destroyed. Waiting handlers notice
 * a stop through the shared flag, while shutdownAll ends the listed sockets from another thread.
 */
#include "conn.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace demo {

namespace {

int portOf(const sockaddr_storage &a) {
    if (a.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in &>(a).sin_port);
    if (a.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6 &>(a).sin6_port);
    return -1;
}

} // namespace

int socketOf(const httplib::Request &req) {
    if (req.remote_port <= 0)
        return -1;
    DIR *dir = opendir("/proc/self/fd");
    if (!dir)
        return -1;
    int found = -1;
    while (dirent *e = readdir(dir)) {
        char *end = nullptr;
        const long fd = std::strtol(e->d_name, &end, 10);
        // Skips "." and "..", which hold no digits. The descriptor of the directory itself passes
        // here but fails getsockname, as it is no socket.
        if (end == e->d_name || *end || fd < 0)
            continue;
        sockaddr_storage local{}, peer{};
        socklen_t ll = sizeof local, pl = sizeof peer;
        if (getsockname(int(fd), reinterpret_cast<sockaddr *>(&local), &ll) != 0 ||
            getpeername(int(fd), reinterpret_cast<sockaddr *>(&peer), &pl) != 0)
            continue;
        // Listening sockets never get this far, since getpeername fails without a peer. The local
        // port is compared only when the request carries one.
        if (portOf(peer) == req.remote_port && (req.local_port <= 0 || portOf(local) == req.local_port)) {
            found = int(fd);
            break;
        }
    }
    closedir(dir);
    return found;
}

void widenBacklog(int port) {
    DIR *dir = opendir("/proc/self/fd");
    if (!dir)
        return;
    while (dirent *e = readdir(dir)) {
        char *end = nullptr;
        const long fd = std::strtol(e->d_name, &end, 10);
        if (end == e->d_name || *end || fd < 0)
            continue;
        int listening = 0;
        socklen_t len = sizeof listening;
        sockaddr_storage local{};
        socklen_t ll = sizeof local;
        // Must run once the server is listening, because only sockets already accepting
        // connections match. A second listen on such a socket just changes its queue length, which
        // the kernel may cap.
        if (getsockopt(int(fd), SOL_SOCKET, SO_ACCEPTCONN, &listening, &len) == 0 && listening &&
            getsockname(int(fd), reinterpret_cast<sockaddr *>(&local), &ll) == 0 && portOf(local) == port)
            ::listen(int(fd), 1024);
    }
    closedir(dir);
}

void HeldConnections::add(int fd) {
    std::lock_guard lock(m_);
    fds_.insert(fd);
}

void HeldConnections::remove(int fd) {
    std::lock_guard lock(m_);
    // Erasing by iterator drops one entry; erasing by value would drop every equal one.
    auto it = fds_.find(fd);
    if (it != fds_.end())
        fds_.erase(it);
}

void HeldConnections::shutdownAll() {
    // Under the lock: a listed socket is still open (it is removed before it is closed).
    std::lock_guard lock(m_);
    for (int fd : fds_)
        ::shutdown(fd, SHUT_RDWR);
}

Conn::Conn(const httplib::Request &req, const std::atomic<bool> &stopping, HeldConnections &held)
    : fd_(socketOf(req)), stopping_(stopping), held_(held) {
    if (fd_ >= 0)
        held_.add(fd_);
}

Conn::~Conn() {
    if (fd_ >= 0)
        held_.remove(fd_);
}

bool Conn::gone() const {
    // Without a socket the client counts as present, so wait() then ends only by time or the stop
    // flag.
    if (fd_ < 0)
        return false;
    pollfd p{fd_, POLLIN | POLLRDHUP, 0};
    if (::poll(&p, 1, 0) <= 0)
        return false;
    if (p.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL))
        return true;
    // Readable without a hang-up: a pipelined request, or the end of the stream.
    char c;
    // Peeking leaves the byte for the server to read. Zero means end of stream; an error such as
    // no data counts as still connected.
    return ::recv(fd_, &c, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}

bool Conn::wait(int ms) const {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        if (stopping_ || gone())
            return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            return true;
        // Sleeps in slices of at most 20 ms to notice a departure or stop soon: wait(50) sleeps
        // about 20, 20 and 10 ms.
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min<long long>(left, 20)));
    }
}

void Conn::holdUntilGone(int maxMs) const { wait(maxMs); }

void Conn::reset() const {
    if (fd_ < 0)
        return;
    // Let the bytes already written reach the client, so that the reset comes mid-body.
    for (int i = 0; i < 50 && !stopping_; ++i) {
        int queued = 0;
        // The count covers bytes the peer has not acknowledged; if it cannot be read, the reset
        // follows at once.
        if (ioctl(fd_, SIOCOUTQ, &queued) != 0 || queued == 0)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Disconnecting a TCP socket (connect with AF_UNSPEC) aborts it with a reset;
    // the socket stays open for its owner to close.
    sockaddr none{};
    none.sa_family = AF_UNSPEC;
    ::connect(fd_, &none, sizeof none);
}

void Conn::shutdownNow() const {
    if (fd_ >= 0)
        ::shutdown(fd_, SHUT_RDWR);
}

} // namespace demo
