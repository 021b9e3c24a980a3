// The socket behind a request. httplib hands handlers no socket, so the panel
// finds it by its two ports; with it a handler that holds a connection (a hang,
// a drip, a stream) sees the client leave, can cut the connection at once, and
// the panel can cut every such connection when it stops.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <set>

namespace httplib {
struct Request;
}

namespace demo {

// Connections that are held open for long; all of them are shut down when the panel stops.
class HeldConnections {
public:
    void add(int fd);
    void remove(int fd);
    // Shuts every held connection down (the server is stopping).
    void shutdownAll();

private:
    std::mutex m_;
    std::multiset<int> fds_;
};

class Conn {
public:
    // stopping: the panel's stop flag; held: where the connection is listed while this object lives.
    Conn(const httplib::Request &req, const std::atomic<bool> &stopping, HeldConnections &held);
    ~Conn();
    Conn(const Conn &) = delete;
    Conn &operator=(const Conn &) = delete;

    int fd() const { return fd_; }
    // The client has closed or reset its side.
    bool gone() const;
    // Waits up to ms; false when the client left or the panel stops first.
    bool wait(int ms) const;
    // Waits until the client leaves, the panel stops or maxMs have passed.
    void holdUntilGone(int maxMs) const;
    // Aborts the connection with a reset (RST); what was written so far is
    // given up to 1 s to leave first.
    void reset() const;
    // Ends both directions now (the handler still owns the socket and closes it).
    void shutdownNow() const;

private:
    int fd_ = -1;
    const std::atomic<bool> &stopping_;
    HeldConnections &held_;
};

// The socket of a request on this process, or -1.
int socketOf(const httplib::Request &req);

// Lets the listening socket on port queue many connections that wait to be
// accepted (the server library asks for five: a burst of clients beyond that
// waits a second for the kernel to retry their connection).
void widenBacklog(int port);

} // namespace demo
