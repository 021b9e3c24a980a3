// How an ordinary answer (not a stream) leaves the panel: from a shared,
// immutable body or one made while it is sent, never copied as a whole, with
// the fault switches that change the delivery applied on the way.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace httplib {
struct Request;
struct Response;
}

namespace demo {

struct Fault;
struct Panel;

struct Body {
    uint64_t size = 0;   // bytes (unused when endless)
    bool endless = false;
    std::string type = "application/json";
    std::string encoding; // Content-Encoding, when the bytes are encoded
    // The bytes [offset, offset + length): a view into memory that stays put,
    // or into scratch when they are made on the way. Never past the end.
    std::function<std::string_view(uint64_t offset, size_t length, std::string &scratch)> at;

    // A body over a shared string.
    static Body of(std::shared_ptr<const std::string> text, std::string type = "application/json");
};

// An answer of the route to send whole: the body is shared with the catalogue, never copied.
struct Reply {
    std::shared_ptr<const std::string> body;
    std::string type = "application/json";
};

// The body that a switch puts in place of the answer (html, huge, deep,
// endless, gzip_bomb), or none.
bool faultBody(const Fault &f, Body &out);
// The JSON error body of a status switch.
Body errorBody(int status);

// Sends body with the delivery switches of f (may be null): bad_utf8, drip,
// lie_length, truncate, drop, reset. Ranges are not served for such answers.
void deliver(Panel &p, const httplib::Request &req, httplib::Response &res, Body body, const Fault *f);

} // namespace demo
