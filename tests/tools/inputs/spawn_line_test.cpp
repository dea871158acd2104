#include "tools/inputs/spawn_line.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "common/text.h"

namespace marrowline::tools {
namespace {

using namespace std::string_literals;

struct Unusable {};
// A line's expected outcome: the JSON failure text, the wcid, or unusable.
using Outcome = std::variant<std::string, std::uint32_t, Unusable>;

Outcome outcome_of(std::string_view line) {
  auto got = parse_spawn_line(line);
  if (!got) return describe(got.error());
  if (!*got) return Unusable{};
  return **got;
}

std::string show(const Outcome& o) {
  if (const auto* text = std::get_if<std::string>(&o)) return "json error: " + *text;
  if (const auto* wcid = std::get_if<std::uint32_t>(&o)) return fmt::format("wcid {}", *wcid);
  return "unusable";
}

TEST(SpawnLine, TakesTheTopLevelWcidOrRejectsTheLine) {
  struct Case {
    const char* name;
    std::string line;
    Outcome expected;
  };
  const Case cases[] = {
      {"plain", R"({"wcid":5,"name":"plain"})", 5u},
      {"wcid after other keys", R"({"name": "Dune Reed", "wcid": 5, "pos": [1.5, -2, 0]})", 5u},
      {"JSON white space around", "  \t{\"wcid\":5}\t ", 5u},
      {"largest u32", R"({"wcid":4294967295})", 4294967295u},
      {"low 32 bits of a larger integer", R"({"wcid":4294967301})", 5u},
      {"largest u64", R"({"wcid":18446744073709551615})", 4294967295u},
      {"last occurrence wins", R"({"wcid":99999,"wcid":5})", 5u},
      {"a later unusable occurrence voids an earlier one", R"({"wcid":5,"wcid":"5"})", Unusable{}},
      {"a later container occurrence voids an earlier one", R"({"wcid":5,"wcid":[5]})", Unusable{}},
      {"nested wcid after the top-level one", R"({"wcid":7,"a":{"wcid":5}})", 7u},
      {"nested wcid only", R"({"a":{"wcid":5}})", Unusable{}},
      {"wcid inside a top-level array", R"([{"wcid":5}])", Unusable{}},
      {"null", "null", Unusable{}},
      {"number", "5", Unusable{}},
      {"no wcid", R"({"name":"no wcid"})", Unusable{}},
      {"key case matters", R"({"WCID":5})", Unusable{}},
      {"string", R"({"wcid":"5"})", Unusable{}},
      {"boolean", R"({"wcid":true})", Unusable{}},
      {"null wcid", R"({"wcid":null})", Unusable{}},
      {"negative", R"({"wcid":-5})", Unusable{}},
      {"negative zero", R"({"wcid":-0})", Unusable{}},
      {"fraction", R"({"wcid":5.0})", Unusable{}},
      {"exponent", R"({"wcid":5e0})", Unusable{}},
      {"above u64", R"({"wcid":18446744073709551616})", Unusable{}},
      {"far above u64", R"({"wcid":123456789012345678901234567890})", Unusable{}},
      {"invalid escape", R"({"wcid":5,"name":"\q"})", "invalid escape at line 1 column 20"s},
      {"unclosed object", R"({"wcid":5)", "EOF while parsing an object at line 1 column 9"s},
      {"byte-order mark", "\xEF\xBB\xBF{\"wcid\":5}", "expected value at line 1 column 1"s},
      {"two values", R"({"wcid":5} {"wcid":6})", "trailing characters at line 1 column 12"s},
      {"text after the value", R"({"wcid":5}x)", "trailing characters at line 1 column 11"s},
      {"bare key", "{wcid:5}", "expected `\"` at line 1 column 2"s},
      {"no-break space before the value", "\xC2\xA0{\"wcid\":5}", "expected value at line 1 column 1"s},
      {"raw tab in a string", "{\"wcid\":5,\"name\":\"a\tb\"}",
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 20"s},
      {"trailing comma", R"({"wcid":5,})", "trailing comma at line 1 column 11"s},
      {"leading zero", R"({"wcid":05})", "invalid number at line 1 column 10"s},
      {"plus sign", R"({"wcid":+5})", "expected value at line 1 column 9"s},
      {"carriage return is JSON white space", "{\"wcid\":5}\r", 5u},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(show(outcome_of(c.line)), show(c.expected));
  }
}

// The lines that a landblock bake hands to the JSON reader: split at line feeds with one
// carriage return before each dropped, without lines that are not UTF-8 or only white space.
// Each comes with its 1-based number among all lines of the file.
std::vector<std::pair<std::size_t, std::string_view>> json_lines(std::string_view file) {
  std::vector<std::pair<std::size_t, std::string_view>> lines;
  std::size_t number = 0;
  while (!file.empty()) {
    const auto lf = file.find('\n');
    std::string_view line = file.substr(0, lf);
    file.remove_prefix(lf == std::string_view::npos ? file.size() : lf + 1);
    ++number;
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (!is_valid_utf8(line) || trim_unicode_white_space(line).empty()) continue;
    lines.emplace_back(number, line);
  }
  return lines;
}

// A spawn list as an export leaves it: CR LF and LF ends, a byte-order mark, lines that are
// only white space or not UTF-8 (skipped before parsing), and a last line cut short without its
// line feed. Each line's number counts every line of the file.
TEST(SpawnLineFile, RejectsExactlyTheMalformedLines) {
  const std::string file =
      "\xEF\xBB\xBF{\"wcid\":1001,\"name\":\"Moor Heron\"}\r\n"    // 1: a mark before the value
      "{\"wcid\":1002,\"name\":\"Moor Heron\"}\r\n"                // 2
      "\r\n"                                                      // 3: empty
      "{\"wcid\":5} {\"wcid\":6}\n"                               // 4: two values
      " \t \n"                                                    // 5: white space only
      "\xC2\xA0\xE3\x80\x80 \n"                                   // 6: Unicode white space only
      "\xC2\xA0{\"wcid\":5}\n"                                    // 7: a no-break space before the value
      "{\"wcid\":5,\"name\":\"caf\xE9\"}\n"                       // 8: not UTF-8
      "{\"wcid\":\"5\"}\n"                                        // 9: well formed, no usable wcid
      "{\"wcid\":5,\"name\":\"\\q\"}\r\n"                         // 10: invalid escape
      "{\"wcid\":1010,\"name\":\"Reed Lurker\",\"pos\":[1.5,-2,0]}\n"  // 11
      "{\"wcid\":1001";                                           // 12: cut short
  std::set<std::size_t> rejected;
  std::map<std::size_t, std::optional<std::uint32_t>> parsed;
  for (const auto& [number, line] : json_lines(file)) {
    auto got = parse_spawn_line(line);
    if (got) {
      parsed.emplace(number, *got);
    } else {
      rejected.insert(number);
    }
  }
  EXPECT_EQ(rejected, (std::set<std::size_t>{1, 4, 7, 10, 12}));
  EXPECT_EQ(parsed, (std::map<std::size_t, std::optional<std::uint32_t>>{{2, 1002}, {9, std::nullopt}, {11, 1010}}));
}

}  // namespace
}  // namespace marrowline::tools
