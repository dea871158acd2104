// Our JSON reader against nlohmann/json, an independent reading of the same grammar: both must
// accept and refuse the same documents, tell the same events for the ones they accept, and stop
// at the same line and column for the ones they refuse.
//
// Where the two differ by design, the target states it and checks our side on its own:
// - A UTF-8 byte-order mark before the value: nlohmann skips it, we refuse it (it is a byte where
//   a value must start). So for any input whose first byte is 0xEF: nlohmann reads on after a
//   whole mark and refuses a partial one only after its second or third byte, we refuse both at
//   the first.
// - A NUL byte outside a string: nlohmann takes it for the end of the input, we for a byte that
//   starts no token. nlohmann reads the input with every NUL turned into U+0001, a byte that no
//   JSON context accepts either and that, inside a string, is the same unescaped control character.
// - Nesting: nlohmann has no depth limit; ours refuses a container deeper than kMaxJsonDepth, so
//   nlohmann's events stop there too.
// - Reasons: nlohmann words its own, so only the place of a refusal is compared, and not for the
//   depth limit, where nlohmann did not stop by itself.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "tests/fuzz/fuzz_input.h"
#include "tools/inputs/json_reader.h"

using namespace marrowline;

namespace {

// Both readers' events, written the same way: { } [ ] k<length>:<key> u<n> s
struct OurEvents {
  std::string trace;
  void start_object() { trace += '{'; }
  void end_object() { trace += '}'; }
  void start_array() { trace += '['; }
  void end_array() { trace += ']'; }
  void key(std::string_view text) { trace += fmt::format("k{}:{}", text.size(), text); }
  void unsigned_integer(std::uint64_t n) { trace += fmt::format("u{} ", n); }
  void other_scalar() { trace += "s "; }
};

class TheirEvents {
 public:
  std::string trace;
  /// Bytes nlohmann had read when it refused the input; none when our depth limit stopped it.
  std::optional<std::size_t> stopped_at;

  bool null() { return other(); }
  bool boolean(bool) { return other(); }
  bool number_integer(nlohmann::json::number_integer_t) { return other(); }
  bool number_unsigned(nlohmann::json::number_unsigned_t n) {
    trace += fmt::format("u{} ", n);
    return true;
  }
  bool number_float(nlohmann::json::number_float_t, const nlohmann::json::string_t&) { return other(); }
  bool string(nlohmann::json::string_t&) { return other(); }
  bool binary(nlohmann::json::binary_t&) { return other(); }
  bool start_object(std::size_t) { return open('{'); }
  bool end_object() { return close('}'); }
  bool start_array(std::size_t) { return open('['); }
  bool end_array() { return close(']'); }
  bool key(nlohmann::json::string_t& text) {
    trace += fmt::format("k{}:{}", text.size(), text);
    return true;
  }
  bool parse_error(std::size_t position, const std::string&, const nlohmann::json::exception&) {
    stopped_at = position;
    return false;
  }

 private:
  bool other() {
    trace += "s ";
    return true;
  }
  bool open(char c) {
    if (++depth_ > tools::kMaxJsonDepth) return false;
    trace += c;
    return true;
  }
  bool close(char c) {
    --depth_;
    trace += c;
    return true;
  }
  std::size_t depth_ = 0;
};

// nlohmann's place of refusal as our reader words it. nlohmann counts the end of the input as one
// more byte read.
tools::JsonError place_of(std::string_view text, std::size_t position) {
  const std::string_view read = text.substr(0, std::min(position, text.size()));
  const auto newlines = static_cast<std::size_t>(std::count(read.begin(), read.end(), '\n'));
  const auto last_newline = read.rfind('\n');
  const std::size_t line_start = last_newline == std::string_view::npos ? 0 : last_newline + 1;
  return tools::JsonError{{}, newlines + 1, read.size() - line_start};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::text_of(data, size);
  OurEvents ours;
  const auto our_result = tools::read_json(text, ours);

  if (text.starts_with('\xEF')) {
    fuzz::require(!our_result && describe(our_result.error()) == "expected value at line 1 column 1",
                  "a leading 0xEF byte is refused where it stands");
    return 0;
  }

  std::string nul_free(text);
  std::replace(nul_free.begin(), nul_free.end(), '\0', '\x01');
  TheirEvents theirs;
  const bool their_ok = nlohmann::json::sax_parse(nul_free, &theirs, nlohmann::json::input_format_t::json,
                                                  /*strict=*/true, /*ignore_comments=*/false);

  fuzz::require(our_result.has_value() == their_ok, "both readers accept the same documents");
  if (their_ok) {
    fuzz::require(ours.trace == theirs.trace, "accepted documents give the same events");
  } else if (theirs.stopped_at) {
    const tools::JsonError there = place_of(text, *theirs.stopped_at);
    fuzz::require(our_result.error().line == there.line && our_result.error().column == there.column,
                  "refused documents stop at the same line and column");
  } else {
    fuzz::require(our_result.error().reason == "recursion limit exceeded", "only our depth limit stops nlohmann early");
  }
  return 0;
}
