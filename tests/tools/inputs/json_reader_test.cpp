/*
 * Checks read_json against tables of inputs, comparing either the sink's event trace or the
 * describe() text of the returned error with an expected string. The success tables show which
 * tokens become which events, including that only non-negative integers that fit in 64 bits reach
 * unsigned_integer and every other number, literal or string becomes other_scalar. The failure
 * tables show the reason, line and column for end of input, grammar, number, string, NUL-byte and
 * depth errors. The last test shows that input far deeper than kMaxJsonDepth fails at the same
 * place as input only one level past it.
 */
#include "tools/inputs/json_reader.h"

#include <cstdint>
#include <string>
#include <string_view>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "tests/support/expected_text.h"

namespace marrowline::tools {
namespace {

using namespace std::string_literals;

// Writes the events it is told as a compact trace: { } [ ] k:<key> u:<n> s (any other scalar).
struct EventLog {
  // Brackets append one character and every other event ends with a space, so {"a":1} traces as
  // "{k:a u:1 }".
  std::string trace;
  void start_object() { trace += '{'; }
  void end_object() { trace += '}'; }
  void start_array() { trace += '['; }
  void end_array() { trace += ']'; }
  void key(std::string_view text) { trace += fmt::format("k:{} ", text); }
  void unsigned_integer(std::uint64_t n) { trace += fmt::format("u:{} ", n); }
  void other_scalar() { trace += "s "; }
};

// Returns "ok" on success, so a case that expects a message fails with a visible mismatch; the
// trace is dropped.
std::string read_message(std::string_view text) {
  EventLog log;
  auto got = read_json(text, log);
  return got ? "ok" : describe(got.error());
}

using test::repeated;

TEST(JsonReader, TellsTheSinkWhatTheDocumentHolds) {
  struct Case {
    const char* name;
    std::string text;
    std::string trace;
  };
  // -0, negative, fractional and exponent forms go to other_scalar even when their value is a
  // whole number, and 18446744073709551615 (2^64 − 1) is the largest literal that stays unsigned:
  // one more becomes a plain scalar, not an error. Exactly kMaxJsonDepth open brackets are
  // accepted and all of them appear in the trace.
  const Case cases[] = {
      {"empty object", "{}", "{}"},
      {"white space around", " \t\r\n{}\n ", "{}"},
      {"members and nesting", R"({"a":[1,{"b":null}],"c":"x"})", "{k:a [u:1 {k:b s }]k:c s }"},
      {"u64 literals", "[0,18446744073709551615]", "[u:0 u:18446744073709551615 ]"},
      {"integers past u64 are other numbers", "[18446744073709551616]", "[s ]"},
      {"signed, fractional and exponent forms", "[-0,-5,1.0,1e3,0.5E-2]", "[s s s s s ]"},
      {"literals and strings", R"([true,false,null,""])", "[s s s s ]"},
      {"keys are decoded", R"({"\u0077cid":1,"caf\u00e9":2})", "{k:wcid u:1 k:café u:2 }"},
      {"escapes and UTF-8 in strings", R"(["\"\\\/\b\f\n\r\t","é😀","\ud83d\ude00"])", "[s s s ]"},
      {"top-level scalar", "42", "u:42 "},
      {"nesting at the limit", repeated("[", kMaxJsonDepth) + repeated("]", kMaxJsonDepth),
       repeated("[", kMaxJsonDepth) + repeated("]", kMaxJsonDepth)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EventLog log;
    auto got = read_json(c.text, log);
    // ASSERT_TRUE ends the whole test at the first case that does not parse, printing the error's
    // description instead of comparing traces.
    ASSERT_TRUE(got) << describe(got.error());
    EXPECT_EQ(log.trace, c.trace);
  }
}

TEST(JsonReader, NamesEachFailureWithItsReasonLineAndColumn) {
  struct Case {
    const char* name;
    std::string text;
    std::string message;
  };
  const Case cases[] = {
      // End of input in every open context.
      {"empty input", "", "EOF while parsing a value at line 1 column 0"},
      {"white space only", " \n  ", "EOF while parsing a value at line 2 column 2"},
      {"ends after a line feed", "{\"a\":1\n", "EOF while parsing an object at line 2 column 0"},
      {"open list", "[", "EOF while parsing a list at line 1 column 1"},
      {"list after an element", "[1", "EOF while parsing a list at line 1 column 2"},
      {"list after a comma", "[1,", "EOF while parsing a value at line 1 column 3"},
      {"open object", "{", "EOF while parsing an object at line 1 column 1"},
      {"object after a key", R"({"a")", "EOF while parsing an object at line 1 column 4"},
      {"object after a colon", R"({"a":)", "EOF while parsing a value at line 1 column 5"},
      {"object after a value", R"({"a":1)", "EOF while parsing an object at line 1 column 6"},
      {"object after a comma", R"({"a":1,)", "EOF while parsing an object at line 1 column 7"},
      {"open string", R"(["abc)", "EOF while parsing a string at line 1 column 5"},
      {"string cut after a backslash", R"("a\)", "EOF while parsing a string at line 1 column 3"},
      {"string cut in a hex escape", R"("\u12)", "EOF while parsing a string at line 1 column 5"},
      {"string cut in a UTF-8 sequence", "\"\xC3", "EOF while parsing a string at line 1 column 2"},
      {"literal cut short", "tru", "EOF while parsing a value at line 1 column 3"},
      // Grammar.
      {"missing colon", R"({"a" 1})", "expected `:` at line 1 column 6"},
      {"missing list comma", "[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"missing object comma", R"({"a":1 "b":2})", "expected `,` or `}` at line 1 column 10"},
      {"bad literal", "trux", "expected ident at line 1 column 4"},
      {"bad literal in a list", "[nul]", "expected ident at line 1 column 5"},
      {"stray byte", "x", "expected value at line 1 column 1"},
      {"comma for a value", "[,1]", "expected value at line 1 column 2"},
      {"missing value", R"({"a":})", "expected value at line 1 column 6"},
      {"close bracket in an object", "{]", "expected `\"` at line 1 column 2"},
      {"bare key", "{wcid:5}", "expected `\"` at line 1 column 2"},
      {"number key", "{5:1}", "key must be a string at line 1 column 2"},
      {"object key", "{{}:1}", "key must be a string at line 1 column 2"},
      {"trailing comma in a list", "[1,]", "trailing comma at line 1 column 4"},
      {"trailing comma in an object", R"({"a":1,})", "trailing comma at line 1 column 8"},
      {"trailing text", R"({"a":1}x)", "trailing characters at line 1 column 8"},
      {"second value", R"({"a":1} {"b":2})", "trailing characters at line 1 column 9"},
      {"second number", "1 2", "trailing characters at line 1 column 3"},
      {"byte-order mark", "\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
      {"comment", "{} // no", "trailing characters at line 1 column 4"},
      {"multi-line position", "{\n  \"a\": 1,\n  \"b\" 2\n}", "expected `:` at line 3 column 7"},
      // Numbers.
      {"lone minus", "-", "invalid number at line 1 column 1"},
      {"minus without digits", "-x", "invalid number at line 1 column 2"},
      {"point without digits", "1.", "invalid number at line 1 column 2"},
      {"point before exponent", "1.e5", "invalid number at line 1 column 3"},
      {"exponent without digits", "[1e+]", "invalid number at line 1 column 5"},
      {"plus sign", "+5", "expected value at line 1 column 1"},
      {"leading zero", R"({"wcid":05})", "invalid number at line 1 column 10"},
      {"negative leading zero", "[-01]", "invalid number at line 1 column 4"},
      {"too large", "1e400", "number out of range at line 1 column 5"},
      {"too large negative in a list", "[-1e400]", "number out of range at line 1 column 7"},
      // Strings.
      {"unknown escape", R"("\q")", "invalid escape at line 1 column 3"},
      {"bad hex digit", R"("\u12G4")", "invalid escape at line 1 column 6"},
      {"raw tab", "\"a\tb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"raw line feed", "\"a\nb\"",
       "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
      {"lone trailing surrogate", R"("\uDC00")", "lone leading surrogate in hex escape at line 1 column 7"},
      {"surrogate pair of two leads", R"("\uD800\uD800")",
       "lone leading surrogate in hex escape at line 1 column 13"},
      {"lead surrogate then text", R"("\uD800x")", "unexpected end of hex escape at line 1 column 8"},
      {"lead surrogate then other escape", R"("\uD800\n")", "unexpected end of hex escape at line 1 column 9"},
      {"bad UTF-8 continuation", "\"\xC3(\"", "invalid unicode code point at line 1 column 3"},
      {"bad UTF-8 lead byte", "\"\xFF\"", "invalid unicode code point at line 1 column 2"},
      {"overlong UTF-8", "\"\xC0\xAF\"", "invalid unicode code point at line 1 column 2"},
      {"UTF-8 surrogate", "\"\xED\xA0\x80\"", "invalid unicode code point at line 1 column 3"},
      {"UTF-8 above U+10FFFF", "\"\xF4\x90\x80\x80\"", "invalid unicode code point at line 1 column 3"},
      // NUL bytes are not the end of the input.
      {"NUL after the value", "{}\0"s, "trailing characters at line 1 column 3"},
      {"NUL as the value", "\0"s, "expected value at line 1 column 1"},
      {"NUL in a list", "[\0]"s, "expected value at line 1 column 2"},
      {"NUL in a string", "\"a\0b\""s, "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      // Depth.
      {"one level too deep", repeated("[", kMaxJsonDepth + 1), "recursion limit exceeded at line 1 column 129"},
      {"too deep, closed", repeated("[", kMaxJsonDepth + 1) + repeated("]", kMaxJsonDepth + 1),
       "recursion limit exceeded at line 1 column 129"},
      {"too deep in objects", repeated(R"({"a":)", kMaxJsonDepth + 1), "recursion limit exceeded at line 1 column 641"},
      {"syntax error before the depth limit", "[1 " + repeated("[", 200), "expected `,` or `]` at line 1 column 4"},
  };
  // EXPECT_EQ lets every case run, so one test run reports all mismatching messages.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(read_message(c.text), c.message);
  }
}

// Returns lead followed by zeros zeros: digit_then_zeros('1', 308) is 309 digits, which is 1e308,
// and with '2' it is 2e308, past the largest double.
std::string digit_then_zeros(char lead, std::size_t zeros) {
  std::string digits(zeros + 1, '0');
  digits.front() = lead;
  return digits;
}

// Where numbers, keys and the token after the value sit at the edges of what the reader takes.
TEST(JsonReader, ClassifiesEdgeNumbersKeysAndTrailingTokens) {
  struct Case {
    const char* name;
    std::string text;
    /// The event trace, or the failure message.
    std::string outcome;
  };
  // An out-of-range number is reported at its last byte: 1.7976931348623159e308 is 22 bytes and
  // fails at column 22. Where no value belongs, the error for that position wins over the range: a
  // missing comma, trailing characters or a non-string key. After a value, the following token is
  // still scanned as far as it goes, and the column marks where that stopped: 8 at the end of
  // 12345 or 1e400, 6 at the cut nul. Keys reach the sink decoded, including an escaped NUL, so
  // that expected trace is built with the s suffix.
  const Case cases[] = {
      {"underflow to zero is a number", "[1e-400,-1e-400]", "[s s ]"},
      {"largest finite double", "1.7976931348623157e308", "s "},
      {"just past the largest double", "1.7976931348623159e308", "number out of range at line 1 column 22"},
      {"integer of 309 digits below the largest double", digit_then_zeros('1', 308), "s "},
      {"integer of 309 digits above the largest double", digit_then_zeros('2', 308),
       "number out of range at line 1 column 309"},
      {"negative integer above the largest double", fmt::format("[-{}]", digit_then_zeros('2', 308)),
       "number out of range at line 1 column 311"},
      {"large negative integer", "-9223372036854775809", "s "},
      {"huge exponent of zero", "0e99999999999999999999", "s "},
      {"escaped surrogate pair and NUL in keys", R"({"\ud83d\ude00":1,"a\u0000b":2})",
       "{k:\xF0\x9F\x98\x80 u:1 k:a\0b u:2 }"s},
      {"escaped slash and controls in a key", R"({"\/\b\f\n\r\t\"\\":0})", "{k:/\b\f\n\r\t\"\\ u:0 }"},
      {"raw UTF-8 in a key", "{\"\xC3\xA9\xF4\x8F\xBF\xBF\":0}", "{k:\xC3\xA9\xF4\x8F\xBF\xBF u:0 }"},
      {"out-of-range number where a comma belongs", "[1 1e400]", "expected `,` or `]` at line 1 column 8"},
      {"out-of-range number after the value", "{} 1e400", "trailing characters at line 1 column 8"},
      {"out-of-range number as a key", "{1e400:1}", "key must be a string at line 1 column 6"},
      {"zero then an out-of-range number", "01e400", "invalid number at line 1 column 6"},
      {"negative zero then digits", "[-07]", "invalid number at line 1 column 4"},
      {"zero then digits after a blank", "0 7", "trailing characters at line 1 column 3"},
      {"zero then a broken number", "[01.]", "invalid number at line 1 column 5"},
      {"whole token after the value", "{} 12345", "trailing characters at line 1 column 8"},
      {"open string after the value", "{} \"abc", "trailing characters at line 1 column 7"},
      {"broken literal after the value", "{} nul", "trailing characters at line 1 column 6"},
      {"bad escape after the value", "{} \"\\q\"", "trailing characters at line 1 column 6"},
      {"lead surrogate then a cut escape", R"("\uD800\)", "EOF while parsing a string at line 1 column 8"},
      {"lead surrogate at the end", R"("\uD800)", "EOF while parsing a string at line 1 column 7"},
      {"lead surrogate then a cut low one", R"("\uD800\uDC)", "EOF while parsing a string at line 1 column 11"},
      {"lead surrogate then a bad hex digit", R"("\uD800\uDCx0")", "invalid escape at line 1 column 12"},
      {"bad escape in a key", R"({"\x":1})", "invalid escape at line 1 column 4"},
      {"literal as a key", "{true:1}", "key must be a string at line 1 column 5"},
      {"cut literal as a key", "{tru", "EOF while parsing a value at line 1 column 4"},
      {"string as the colon", R"({"a""b")", "expected `:` at line 1 column 7"},
      {"non-ASCII byte as a value", "[\xC3\xA9]", "expected value at line 1 column 2"},
      {"column counts bytes, not characters", "[\"\xC3\xA9\" 1]", "expected `,` or `]` at line 1 column 7"},
      {"carriage return does not end a line", "{\r\"a\" 1}", "expected `:` at line 1 column 7"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EventLog log;
    auto got = read_json(c.text, log);
    // Picking the trace on success and the message on failure means one string checks both the
    // outcome and its text, since no trace here looks like a message.
    EXPECT_EQ(got ? log.trace : describe(got.error()), c.outcome);
  }
}

TEST(JsonReader, VeryDeepNestingFailsWithoutExhaustingTheStack) {
  // 100,000 levels give the same message and column as kMaxJsonDepth + 1, so the reader stops at
  // the first level past the limit and never reaches the closing brackets.
  const std::string deep = repeated("[", 100'000) + repeated("]", 100'000);
  EXPECT_EQ(read_message(deep), "recursion limit exceeded at line 1 column 129");
  const std::string deep_objects = repeated(R"({"k":)", 100'000);
  // Each object level is the five bytes {"k":, so the first level past 128 starts at 5 × 128 + 1 =
  // 641.
  EXPECT_EQ(read_message(deep_objects), "recursion limit exceeded at line 1 column 641");
}

}  // namespace
}  // namespace marrowline::tools
