#pragma once
// The tool's one JSON reader: a whole document (one value, JSON white space around it, nothing
// else) read through nlohmann/json's SAX interface, so no document tree is ever built. Readers
// see a small event stream (`JsonSink`); a failure becomes "{reason} at line {L} column {C}" with
// the reason drawn from a fixed list of texts that reach users in warnings and error reports
// (`JsonError`).

#include <cstddef>
#include <cstdint>
#include <expected>
#include <iterator>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "tools/inputs/json_error.h"

namespace marrowline::tools {

/// Arrays and objects may nest this deep; one level more fails with "recursion limit exceeded".
inline constexpr std::size_t kMaxJsonDepth = 128;

/// What a reader of JSON gets told. Only non-negative integer literals carry their value: that is
/// the one value form the tool takes out of JSON; everything else matters only by its kind.
template <class S>
concept JsonSink = requires(S& sink, std::string_view text, std::uint64_t number) {
  sink.start_object();
  sink.end_object();
  sink.start_array();
  sink.end_array();
  sink.key(text);
  /// A number written with digits only (no sign, fraction or exponent) and at most 2^64 - 1.
  sink.unsigned_integer(number);
  /// Any other number, a string, true, false or null.
  sink.other_scalar();
};

namespace json_detail {

enum class StopKind { Syntax, NumberOutOfRange, TooDeep };

struct Stop {
  StopKind kind = StopKind::Syntax;
  /// Bytes the library had read when it stopped; unused for `TooDeep`, which it does not report.
  std::size_t position = 0;
};

/// The error for a parse of `text` that stopped as `stop` says.
[[nodiscard]] JsonError failure(std::string_view text, Stop stop);

// The library takes a raw NUL byte outside a string for the end of the input, which would let
// "{}\0junk" through. Passing every NUL on as U+0001 keeps the stopping place: no JSON context
// accepts either byte, and inside a string both are unescaped control characters.
class ByteIterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = char;

  explicit ByteIterator(const char* at) : at_(at) {}
  char operator*() const { return *at_ == '\0' ? '\x01' : *at_; }
  ByteIterator& operator++() {
    ++at_;
    return *this;
  }
  ByteIterator operator++(int) {
    ByteIterator before = *this;
    ++at_;
    return before;
  }
  bool operator==(const ByteIterator&) const = default;

 private:
  const char* at_;
};

template <JsonSink S>
class SaxAdapter {
 public:
  explicit SaxAdapter(S& sink) : sink_(sink) {}

  bool null() { return other(); }
  bool boolean(bool) { return other(); }
  // The library calls this only for literals with a minus sign ("-0" included).
  bool number_integer(nlohmann::json::number_integer_t) { return other(); }
  bool number_unsigned(nlohmann::json::number_unsigned_t value) {
    sink_.unsigned_integer(value);
    return true;
  }
  // Fractions, exponents and integers beyond 2^64 - 1 arrive here.
  bool number_float(nlohmann::json::number_float_t, const nlohmann::json::string_t&) { return other(); }
  bool string(nlohmann::json::string_t&) { return other(); }
  // Only the binary formats produce this event.
  bool binary(nlohmann::json::binary_t&) { return other(); }

  bool start_object(std::size_t) {
    if (!enter()) return false;
    sink_.start_object();
    return true;
  }
  bool key(nlohmann::json::string_t& text) {
    sink_.key(text);
    return true;
  }
  bool end_object() {
    --depth_;
    sink_.end_object();
    return true;
  }
  bool start_array(std::size_t) {
    if (!enter()) return false;
    sink_.start_array();
    return true;
  }
  bool end_array() {
    --depth_;
    sink_.end_array();
    return true;
  }

  bool parse_error(std::size_t position, const std::string&, const nlohmann::json::exception& e) {
    // 406 is the library's "number overflow": a finite literal whose value is not.
    stop_ = Stop{e.id == 406 ? StopKind::NumberOutOfRange : StopKind::Syntax, position};
    return false;
  }

  [[nodiscard]] Stop stop() const { return stop_; }

 private:
  bool other() {
    sink_.other_scalar();
    return true;
  }
  bool enter() {
    if (++depth_ <= kMaxJsonDepth) return true;
    stop_ = Stop{StopKind::TooDeep, 0};
    return false;
  }

  S& sink_;
  std::size_t depth_ = 0;
  Stop stop_{};
};

}  // namespace json_detail

/// Reads `text` as one JSON document, telling `sink` what it holds. On failure the sink has seen
/// the events up to the failing place.
template <JsonSink S>
[[nodiscard]] std::expected<void, JsonError> read_json(std::string_view text, S& sink) {
  // The library would skip a UTF-8 byte-order mark; here it is a byte where a value must start.
  if (!text.empty() && static_cast<unsigned char>(text.front()) == 0xEF) {
    return std::unexpected(json_detail::failure(text, json_detail::Stop{json_detail::StopKind::Syntax, 1}));
  }
  json_detail::SaxAdapter<S> sax{sink};
  const bool ok = nlohmann::json::sax_parse(json_detail::ByteIterator{text.data()},
                                            json_detail::ByteIterator{text.data() + text.size()}, &sax,
                                            nlohmann::json::input_format_t::json, /*strict=*/true,
                                            /*ignore_comments=*/false);
  if (ok) return {};
  return std::unexpected(json_detail::failure(text, sax.stop()));
}

}  // namespace marrowline::tools
