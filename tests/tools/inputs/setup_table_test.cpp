/*
 * Checks `load_wcid_to_setup`, which reads a JSON file whose top-level object maps decimal wcid
 * keys to numbers that must fit u32, into a `WcidToSetup` hash table. It either succeeds with the
 * table or returns an error that `render_failure_report` turns into text: an "Error:" line, then
 * any "Caused by:" causes. Cases cover accepted tables, how several key spellings of one wcid
 * resolve, the exact report for each kind of bad input, and operating-system read failures. Each
 * case writes its own file into a fresh temporary directory.
 */
#include "tools/inputs/setup_table.h"

#include <stdlib.h>

#include <map>
#include <string>
#include <string_view>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include "tests/support/files.h"

namespace marrowline::tools {
namespace {

using test::TempDir;
using test::write_file;

// Sorted, so a table compares independently of the hash map's order.
std::map<std::uint32_t, std::uint32_t> sorted(const WcidToSetup& table) { return {table.begin(), table.end()}; }

// In "decimal DIDs", 33554433 is 0x02000001 and 33554450 is 0x02000012 (0x02000000 = 33554432,
// plus 1 and plus 18). Keys may carry a plus sign and leading zeros, which become part of the
// number, and escapes in key text are decoded before the key is parsed.
TEST(SetupTable, LoadsWellFormedTables) {
  struct Case {
    const char* name;
    std::string_view json;
    std::map<std::uint32_t, std::uint32_t> expected;
  };
  const Case cases[] = {
      {"empty object", "{}", {}},
      {"white space around", " \n\t{}\r\n ", {}},
      {"decimal DIDs", R"({"1":33554433,"70002":33554450})", {{1, 0x02000001}, {70002, 0x02000012}}},
      {"largest values", R"({"4294967295":4294967295})", {{4294967295u, 4294967295u}}},
      {"plus sign and leading zeros in keys", R"({"+12":5,"0009":6})", {{12, 5}, {9, 6}}},
      {"escaped key", R"({"\u0037":3})", {{7, 3}}},
      // As an export writes it: one entry a line, keys in no order.
      {"pretty-printed, keys out of order",
       "{\n  \"39\": 33554460,\n  \"2\": 33554434,\n  \"70002\": 4294967295,\n  \"1\": 33554433,\n"
       "  \"1041\": 0,\n  \"12\": 33554440\n}\n",
       {{1, 0x02000001}, {2, 0x02000002}, {12, 0x02000008}, {39, 0x0200001C}, {1041, 0}, {70002, 0xFFFFFFFF}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    auto got = load_wcid_to_setup(write_file(dir.path() / "t.json", c.json));
    // The report is streamed so a failing case shows why it failed. `ASSERT_TRUE` leaves the whole
    // test, so a failure here skips the remaining cases.
    ASSERT_TRUE(got) << render_failure_report(got.error());
    EXPECT_EQ(sorted(*got), c.expected);
  }
}

// "7", "07" and "+7" all parse to 7. Entries are applied in byte order of their key text ('+' <
// '0' < '7'), and each later one overwrites the earlier, so "7" wins whatever order the file uses.
// A key text repeated exactly keeps only its later value, and the earlier value, even a string, is
// never checked.
TEST(SetupTable, SpellingsOfOneWcidResolveInByteOrderOfTheirKeys) {
  struct Case {
    const char* name;
    std::string_view json;
    std::map<std::uint32_t, std::uint32_t> expected;
  };
  const Case cases[] = {
      {"\"7\" beats \"07\"", R"({"7":2,"07":1})", {{7, 2}}},
      {"\"07\" beats \"+7\" whatever the file order", R"({"07":2,"+7":1})", {{7, 2}}},
      {"all three spellings", R"({"7":3,"07":2,"+7":1})", {{7, 3}}},
      {"the same key text twice: the later value wins", R"({"5":1,"5":2})", {{5, 2}}},
      {"an earlier bad value of a repeated key is never visited", R"({"5":"x","5":2})", {{5, 2}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    auto got = load_wcid_to_setup(write_file(dir.path() / "t.json", c.json));
    ASSERT_TRUE(got) << render_failure_report(got.error());
    // The size is compared separately because `sorted` builds a `std::map`, which keeps one entry
    // per key and would hide a table holding wcid 7 twice.
    EXPECT_EQ(got->size(), c.expected.size());
    EXPECT_EQ(sorted(*got), c.expected);
  }
}

// Failures are checked in order: JSON syntax, then the top-level type, then each top-level entry
// in byte order of its key text (key first, then value), stopping at the first failure. So
// {"x":1,"1":"a"} reports wcid 1, and "10" is checked before "9". A value must be a non-negative
// JSON integer with no fraction, exponent or sign. 1.0, 1e3 and -0 fail as "not u64", 2^64 does
// too, and 2^32 up to 2^64 − 1 fail as "doesn't fit u32".
TEST(SetupTable, ReportsEveryFailureWithItsExactMessages) {
  struct Case {
    const char* name;
    std::string_view json;
    std::string report;  // "{path}" stands for the table's path
  };
  // Only the syntax-error reports name the path, so only they carry the placeholder. A leading
  // byte-order mark is not skipped and fails at column 1.
  const std::string parse = "Error: parse setup-table JSON `{path}`\n\nCaused by:\n    ";
  const Case cases[] = {
      {"empty file", "", parse + "EOF while parsing a value at line 1 column 0\n"},
      {"white space only", " \n ", parse + "EOF while parsing a value at line 2 column 1\n"},
      {"byte-order mark", "\xEF\xBB\xBF{}", parse + "expected value at line 1 column 1\n"},
      {"trailing text", "{} x", parse + "trailing characters at line 1 column 4\n"},
      {"second value", "{}{}", parse + "trailing characters at line 1 column 3\n"},
      {"broken object", "{\"1\":2,\n}", parse + "trailing comma at line 2 column 1\n"},
      {"top-level array", "[1]", "Error: setup-table is not a JSON object\n"},
      {"top-level string", "\"x\"", "Error: setup-table is not a JSON object\n"},
      {"top-level number", "5", "Error: setup-table is not a JSON object\n"},
      {"key with a blank", R"({" 1":2})",
       "Error: wcid key ` 1` is not u32\n\nCaused by:\n    invalid digit found in string\n"},
      {"negative key", R"({"-1":2})",
       "Error: wcid key `-1` is not u32\n\nCaused by:\n    invalid digit found in string\n"},
      {"hexadecimal key", R"({"0x10":2})",
       "Error: wcid key `0x10` is not u32\n\nCaused by:\n    invalid digit found in string\n"},
      {"letter key", R"({"abc":2})",
       "Error: wcid key `abc` is not u32\n\nCaused by:\n    invalid digit found in string\n"},
      {"empty key", R"({"":2})",
       "Error: wcid key `` is not u32\n\nCaused by:\n    cannot parse integer from empty string\n"},
      {"key above u32", R"({"4294967296":2})",
       "Error: wcid key `4294967296` is not u32\n\nCaused by:\n    number too large to fit in target type\n"},
      {"quoted DID", R"({"12":"33554433"})", "Error: setup value for wcid 12 is not u64\n"},
      {"hexadecimal text", R"({"12":"0x02000001"})", "Error: setup value for wcid 12 is not u64\n"},
      {"1.0", R"({"12":1.0})", "Error: setup value for wcid 12 is not u64\n"},
      {"1.0 after a blank", R"({"12": 1.0})", "Error: setup value for wcid 12 is not u64\n"},
      {"1e3", R"({"12":1e3})", "Error: setup value for wcid 12 is not u64\n"},
      {"negative", R"({"12":-1})", "Error: setup value for wcid 12 is not u64\n"},
      {"negative zero", R"({"12":-0})", "Error: setup value for wcid 12 is not u64\n"},
      {"boolean", R"({"12":true})", "Error: setup value for wcid 12 is not u64\n"},
      {"null", R"({"12":null})", "Error: setup value for wcid 12 is not u64\n"},
      {"array", R"({"12":[1]})", "Error: setup value for wcid 12 is not u64\n"},
      {"object", R"({"12":{"1":2}})", "Error: setup value for wcid 12 is not u64\n"},
      {"above u64", R"({"12":18446744073709551616})", "Error: setup value for wcid 12 is not u64\n"},
      {"key text quoted as written", R"({"007":true})", "Error: setup value for wcid 007 is not u64\n"},
      {"just above u32", R"({"12":4294967296})",
       "Error: setup value for wcid 12 doesn't fit u32\n\nCaused by:\n    out of range integral type conversion attempted\n"},
      {"just above u32 after a blank", R"({"12": 4294967296})",
       "Error: setup value for wcid 12 doesn't fit u32\n\nCaused by:\n    out of range integral type conversion attempted\n"},
      {"largest u64", R"({"12":18446744073709551615})",
       "Error: setup value for wcid 12 doesn't fit u32\n\nCaused by:\n    out of range integral type conversion attempted\n"},
      {"\"1\" is visited before \"x\"", R"({"x":1,"1":"a"})", "Error: setup value for wcid 1 is not u64\n"},
      {"\"1\" is visited before \"x\", reversed", R"({"1":"a","x":1})", "Error: setup value for wcid 1 is not u64\n"},
      {"\"10\" is visited before \"9\"", R"({"9":null,"10":null})", "Error: setup value for wcid 10 is not u64\n"},
      {"a nested object's keys do not count", R"({"1":2,"x":{"y":3}})",
       "Error: wcid key `x` is not u32\n\nCaused by:\n    invalid digit found in string\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const auto path = write_file(dir.path() / "table.json", c.json);
    auto got = load_wcid_to_setup(path);
    // `ASSERT_FALSE` ends the test before `got.error()` is used if loading unexpectedly succeeded.
    ASSERT_FALSE(got);
    std::string expected = c.report;
    // Only the first "{path}" is replaced, and 6 is its length, which is enough because each
    // report names the path at most once.
    if (const auto at = expected.find("{path}"); at != std::string::npos) expected.replace(at, 6, path.string());
    EXPECT_EQ(render_failure_report(got.error()), expected);
  }
}

// The report quotes the operating-system message with its error number: 2 for the missing file, 21
// for the directory.
TEST(SetupTable, UnreadableFileReportsTheOsError) {
  TempDir dir;
  const auto missing = dir.path() / "absent.json";
  auto got = load_wcid_to_setup(missing);
  ASSERT_FALSE(got);
  EXPECT_EQ(render_failure_report(got.error()),
            fmt::format("Error: read setup-table `{}`\n\nCaused by:\n    No such file or directory (os error 2)\n",
                        missing.string()));
  // A folder opens but cannot be read.
  auto folder = load_wcid_to_setup(dir.path());
  ASSERT_FALSE(folder);
  EXPECT_EQ(render_failure_report(folder.error()),
            fmt::format("Error: read setup-table `{}`\n\nCaused by:\n    Is a directory (os error 21)\n",
                        dir.path().string()));
}

}  // namespace
}  // namespace marrowline::tools
