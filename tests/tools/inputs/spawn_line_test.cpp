#include "tools/inputs/spawn_line.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "common/text.h"
#include "tests/support/files.h"

namespace marrowline::tools {
namespace {

using test::read_file;
using test::acceptance_dir;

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

TEST(SpawnLineWorld, RejectsExactlyTheLinesTheExpectedLogWarnsAbout) {
  const auto root = acceptance_dir();
  const auto stderr_path = root / "expected" / "bake_debug_sky" / "stderr.txt";
  if (!std::filesystem::exists(stderr_path)) GTEST_SKIP() << "no acceptance world at " << root;

  // From the acceptance world's expected log: the landblocks that were baked (and so had their spawn lists read),
  // and each "spawn-json parse error in `spawns/<file>` line <n>" warning.
  std::set<std::string> baked_files;
  std::set<std::pair<std::string, std::size_t>> expected;
  const std::string log = read_file(stderr_path);
  std::string_view rest = log;
  while (!rest.empty()) {
    const auto lf = rest.find('\n');
    const std::string_view line = rest.substr(0, lf);
    rest.remove_prefix(lf == std::string_view::npos ? rest.size() : lf + 1);
    if (const auto at = line.find("] LB 0x"); at != std::string_view::npos && line.find(": ambient=") != std::string_view::npos) {
      baked_files.insert(fmt::format("{}.spawns.jsonl", line.substr(at + 5, 6)));
    }
    constexpr std::string_view kWarning = "spawn-json parse error in `spawns/";
    if (const auto at = line.find(kWarning); at != std::string_view::npos) {
      const std::string_view tail = line.substr(at + kWarning.size());
      const auto tick = tail.find('`');
      const auto number_at = tail.find(" line ") + 6;
      const auto colon = tail.find(':', number_at);
      expected.emplace(std::string(tail.substr(0, tick)),
                       std::stoul(std::string(tail.substr(number_at, colon - number_at))));
    }
  }
  ASSERT_FALSE(baked_files.empty());
  ASSERT_FALSE(expected.empty());

  std::set<std::pair<std::string, std::size_t>> rejected;
  for (const auto& name : baked_files) {
    const auto path = root / "world" / "spawns" / name;
    if (!std::filesystem::exists(path)) continue;
    const std::string bytes = read_file(path);
    for (const auto& [number, line] : json_lines(bytes)) {
      if (!parse_spawn_line(line)) rejected.emplace(name, number);
    }
  }
  EXPECT_EQ(rejected, expected);
}

}  // namespace
}  // namespace marrowline::tools
