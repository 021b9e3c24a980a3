#pragma once

#include <QByteArray>
#include <QString>

#include <simdjson.h>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string_view>

// Reading provider answers. Panels drift in their types: numbers come as
// strings, "N/A", null or "" where a number belongs, ids go beyond 32 bits. An
// answer is decoded once (strict UTF-8, bounded size and depth) and every
// member is read through the two lenient readers `_s` and `_i`, which never
// fail. The readers keep their house names: a leading underscore followed by
// a lower-case letter is only reserved at global scope, so inside this
// namespace `xt::_s` and `xt::_i` are ordinary names.
namespace xt {

using Element = simdjson::dom::element;
// A member of an answer as looked up: a value, or an error for a missing one.
using Value = simdjson::simdjson_result<simdjson::dom::element>;

// Answers larger than this are refused before they are parsed.
inline constexpr qsizetype maxAnswerBytes = qsizetype(128) << 20;
// Deeper nesting than this is refused (no answer of the API needs more than 6).
inline constexpr size_t maxDepth = 64;
// The parser reads this far past the end of its input: bodies are received
// with this much room after them (QzHttp::Request::padding).
inline constexpr qsizetype padding = qsizetype(simdjson::SIMDJSON_PADDING);

// A decoded answer. Owns the parser whose memory its values live in, so it
// can travel between threads as one piece. The parser keeps its own copy of
// every text, so the input is let go as soon as it is parsed.
class Json
{
public:
    // Decodes bytes as strict UTF-8 JSON. On failure gives nothing and, when
    // asked, says why. Bytes with `padding` bytes of room after them (and not
    // shared) are parsed where they are; others are copied once.
    static std::optional<Json> parse(QByteArray bytes, QString *why = nullptr);

    Element root() const { return _root; }

private:
    std::shared_ptr<simdjson::dom::parser> _parser;
    Element _root;
};

// How many parses had to copy their input to make room for the padding
// (answers that arrive through QzHttp never should).
int inputCopies();

// Decodes bytes that hold a JSON array piece by piece: about a megabyte of
// its elements at a time is parsed, and each element is handed to `each`
// (valid during that call only). The parser's memory is that of one piece,
// used again for the next, so a list of 200 000 channels never needs the
// parser memory of the whole answer (several times its size, most of the
// cost of a first load). Exactly as strict as Json::parse: false, with the
// reason, when the bytes are no JSON (`each` may have seen elements by then);
// a document that is valid JSON but no array gives no element. Stops early,
// with false, when the decode it works for is stopped. (Tests pass smaller
// pieces.)
bool forEachElement(QByteArray bytes, const std::function<void(Element)> &each, QString *why = nullptr,
                    size_t pieceBytes = size_t(1) << 20);

// Readers of long lists poll this every few hundred entries and stop early
// when the decode they work for has been stopped (its owner went away).
bool stopRequested();
// Makes `stop` the token that stopRequested() polls on this thread while it
// lives.
class StopScope
{
public:
    explicit StopScope(std::stop_token stop);
    ~StopScope();
    StopScope(const StopScope &) = delete;
    StopScope &operator=(const StopScope &) = delete;

private:
    std::stop_token _stop;
    const std::stop_token *_outer;
};
// Decodes stopped before their end so far.
int stoppedDecodes();
void countStoppedDecode();
// How often readers have polled for a stop so far: how far decodes have got.
int stopChecks();

// Text reader: missing or null → "", text → itself, any other value → its
// text form (integers in decimal, fractions as "1.5" / "1.0", true/false,
// arrays and objects as compact JSON).
QString _s(Value v);
// Integer reader: a JSON integer → itself; anything else is read as text and
// parsed as a whole decimal number (optional sign, surrounding white space
// allowed, 64 bits); text that is not one ("", "N/A", "1.0") → 0.
qint64 _i(Value v);

// The member key of an object (the last one when a key repeats, as a JSON
// object keeps the last); missing when v is no object or has no such member.
Value member(Value v, std::string_view key);
// The object or array an element holds (check its type first). Taken out of
// the lookup result by value: iterating the result itself would outlive it.
inline simdjson::dom::object objectOf(Element e) { return simdjson::dom::object(e.get_object().value_unsafe()); }
inline simdjson::dom::array arrayOf(Element e) { return simdjson::dom::array(e.get_array().value_unsafe()); }
// A present member.
inline Value found(Element e) { return Value(std::move(e)); }
inline Value member(Element e, std::string_view key) { return member(found(e), key); }
bool isObject(Value v);
bool isArray(Value v);
// Missing or null.
bool isAbsent(Value v);

// Text of a JSON string view (already valid UTF-8).
inline QString text(std::string_view sv) { return QString::fromUtf8(sv.data(), qsizetype(sv.size())); }
// A whole decimal number in text, or nothing.
std::optional<qint64> parseWhole(std::string_view s);
std::optional<qint64> parseWhole(const QString &s);
// "YYYY-MM-DDTHH:MM:SS[.fff]Z" (seconds and fraction optional) read as UTC:
// seconds since 1970, fractions dropped; nothing when it does not read.
std::optional<qint64> parseUtc(const QString &iso);
// The panel's "YYYY-MM-DD HH:MM:SS" local time read as if it were UTC (first
// space → "T", "Z" appended).
std::optional<qint64> parsePanelTime(const QString &wall);
// Strict UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
bool validUtf8(QByteArrayView bytes);

} // namespace xt
