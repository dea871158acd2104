#pragma once
// The tool's one JSON reader: a whole document (one value, JSON white space around it, nothing
// else) read in one pass, without recursion and without building a document tree. Readers see a
// small event stream (`JsonSink`); a failure becomes "{reason} at line {L} column {C}" with the
// reason drawn from a fixed list of texts that reach users in warnings and error reports
// (`JsonError`).

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>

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
  /// The key decoded: escapes resolved, UTF-8 as written.
  sink.key(text);
  /// A number written with digits only (no sign, fraction or exponent) and at most 2^64 - 1.
  sink.unsigned_integer(number);
  /// Any other number, a string, true, false or null.
  sink.other_scalar();
};

namespace json_detail {

// The reader is compiled once; each sink type reaches it through this interface.
class Events {
 public:
  virtual void start_object() = 0;
  virtual void end_object() = 0;
  virtual void start_array() = 0;
  virtual void end_array() = 0;
  virtual void key(std::string_view text) = 0;
  virtual void unsigned_integer(std::uint64_t number) = 0;
  virtual void other_scalar() = 0;

 protected:
  ~Events() = default;
};

template <JsonSink S>
class SinkEvents final : public Events {
 public:
  explicit SinkEvents(S& sink) : sink_(sink) {}
  void start_object() override { sink_.start_object(); }
  void end_object() override { sink_.end_object(); }
  void start_array() override { sink_.start_array(); }
  void end_array() override { sink_.end_array(); }
  void key(std::string_view text) override { sink_.key(text); }
  void unsigned_integer(std::uint64_t number) override { sink_.unsigned_integer(number); }
  void other_scalar() override { sink_.other_scalar(); }

 private:
  S& sink_;
};

[[nodiscard]] std::expected<void, JsonError> read_json(std::string_view text, Events& events);

}  // namespace json_detail

/// Reads `text` as one JSON document, telling `sink` what it holds. On failure the sink has seen
/// the events up to the failing place.
template <JsonSink S>
[[nodiscard]] std::expected<void, JsonError> read_json(std::string_view text, S& sink) {
  json_detail::SinkEvents<S> events{sink};
  return json_detail::read_json(text, events);
}

/// A sink for readers that want only the members of a top-level object. `members.key(text)` hears
/// each of its keys, then `members.value(v)` the member's value: the number when it is an unsigned
/// integer, nothing for any other value (another scalar, an object, an array). What nests inside a
/// member's value is passed over, and so is every value of a document that is no object.
template <class Members>
class TopLevelMembers {
 public:
  explicit TopLevelMembers(Members& members) : members_(members) {}

  void start_object() {
    if (depth_ == 0) top_is_object_ = true;
    open_container();
  }
  void start_array() { open_container(); }
  void end_object() { --depth_; }
  void end_array() { --depth_; }
  void key(std::string_view text) {
    if (depth_ == 1) members_.key(text);
  }
  void unsigned_integer(std::uint64_t number) {
    if (in_member()) members_.value(number);
  }
  void other_scalar() {
    if (in_member()) members_.value(std::nullopt);
  }

  [[nodiscard]] bool top_is_object() const { return top_is_object_; }

 private:
  [[nodiscard]] bool in_member() const { return depth_ == 1 && top_is_object_; }
  void open_container() {
    if (in_member()) members_.value(std::nullopt);
    ++depth_;
  }

  Members& members_;
  std::size_t depth_ = 0;
  bool top_is_object_ = false;
};

}  // namespace marrowline::tools
