// A small streaming JSON writer. Panels escape "/" as "\/" (PHP's json_encode);
// the writer does the same so answers look like the real thing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace demo {

// Appends JSON text straight to the caller's string, which has to outlive the writer. One flag,
// first, decides on commas for all depths: opening a container or writing a key sets it, and a
// value or a closing bracket clears it, since a closed container counts as an element of its
// parent. Nesting is not checked, so the caller has to pair begin and end calls and put a key
// before each value in an object.
class Json {
public:
    explicit Json(std::string &out) : o(out) {}

    Json &beginObject() { sep(); o += '{'; first = true; return *this; }
    Json &endObject() { o += '}'; first = false; return *this; }
    Json &beginArray() { sep(); o += '['; first = true; return *this; }
    Json &endArray() { o += ']'; first = false; return *this; }

    Json &key(std::string_view k) {
        sep();
        str(k);
        o += ':';
        first = true; // the value that follows needs no comma
        return *this;
    }
    Json &value(std::string_view s) { sep(); str(s); return *this; }
    // Without this overload a string literal would match string_view and std::string equally well
    // and not compile. The pointer must not be null.
    Json &value(const char *s) { return value(std::string_view(s)); }
    Json &value(const std::string &s) { return value(std::string_view(s)); }
    Json &value(int64_t n) { sep(); o += std::to_string(n); return *this; }
    // Keeps a plain int from being ambiguous between the wider number types. A bool lands here too
    // and is written as 1 or 0; boolean() writes true or false.
    Json &value(int n) { return value(int64_t(n)); }
    Json &value(uint64_t n) { sep(); o += std::to_string(n); return *this; }
    Json &value(double d) {
        sep();
        char buf[32];
        snprintf(buf, sizeof buf, "%g", d);
        o += buf;
        return *this;
    }
    Json &boolean(bool b) { sep(); o += b ? "true" : "false"; return *this; }
    Json &null() { sep(); o += "null"; return *this; }
    // A value written as given (already valid JSON).
    Json &raw(std::string_view r) { sep(); o += r; return *this; }

    template <class T> Json &kv(std::string_view k, T v) { key(k); return value(v); }
    Json &kvNull(std::string_view k) { key(k); return null(); }
    Json &kvBool(std::string_view k, bool b) { key(k); return boolean(b); }
    Json &kvRaw(std::string_view k, std::string_view r) { key(k); return raw(r); }

private:
    void sep() {
        if (!first)
            o += ',';
        first = false;
    }
    void str(std::string_view s) {
        o += '"';
        // Read as unsigned so that UTF-8 bytes from 0x80 up are not taken for negative values
        // below 0x20; they pass through unchanged.
        for (unsigned char c : s) {
            switch (c) {
            case '"': o += "\\\""; break;
            case '\\': o += "\\\\"; break;
            case '/': o += "\\/"; break;
            case '\n': o += "\\n"; break;
            case '\r': o += "\\r"; break;
            case '\t': o += "\\t"; break;
            default:
                if (c < 0x20) {
                    char buf[8];
                    snprintf(buf, sizeof buf, "\\u%04x", c);
                    o += buf;
                } else {
                    o += char(c);
                }
            }
        }
        o += '"';
    }

    std::string &o;
    bool first = true;
};

} // namespace demo
