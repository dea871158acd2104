/*
 * Checks the text helpers: lossy UTF-8 decoding, a strict UTF-8 check, decoding of one sequence
 * with the point where it stopped, UTF-16 in both byte orders, Windows-1252, UTF-8 encoding of one
 * code point, and Unicode White_Space testing and trimming. Every test is a table of cases run
 * under SCOPED_TRACE so a failure names its case. Expected outputs are UTF-8 bytes in which R
 * marks each substitution.
 */
#include "common/text.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace marrowline {
namespace {

// "\uFFFD" in UTF-8.
const std::string R = "\xEF\xBF\xBD";

// Input bytes and the UTF-8 text expected from them, shared by the lossy, UTF-16 and trimming
// tables.
struct DecodeCase {
  const char* name;
  std::string bytes;
  std::string expected;
};

// The R counts encode the rule. A lead byte followed by continuation bytes that still form a valid
// prefix collapses into one R where the sequence breaks off, as in the truncated cases. A second
// byte that already rules the sequence out makes the lead and each following byte give one R
// apiece, as in the overlong, surrogate and above-U+10FFFF cases.
TEST(Utf8Lossy, OneReplacementPerMaximalInvalidSubpart) {
  const DecodeCase cases[] = {
      {"empty", "", ""},
      {"ascii with NUL", std::string("a\0b", 3), std::string("a\0b", 3)},
      {"valid two, three and four byte forms", "\xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E", "\xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E"},
      {"byte-order mark stays", "\xEF\xBB\xBF" "A", "\xEF\xBB\xBF" "A"},
      {"literal replacement character stays", R, R},
      {"bad continuation starts the next sequence", "\xC3(", R + "("},
      {"lone continuation bytes", "\x80\xBF", R + R},
      {"overlong two-byte lead", "\xC0\xAF", R + R},
      {"overlong three-byte form", "\xE0\x80\xAF", R + R + R},
      {"encoded surrogate", "\xED\xA0\x80", R + R + R},
      {"above U+10FFFF", "\xF4\x90\x80\x80", R + R + R + R},
      {"bytes that never occur", "\xF5\xFF" "a", R + R + "a"},
      {"truncated four-byte form at the end", "\xF0\x9F\x98", R},
      {"truncated four-byte form before ASCII", "\xF0\x9F\x98" "A", R + "A"},
      {"truncated three-byte form before ASCII", "\xE2\x82" "A", R + "A"},
      {"mixed", "a\xF1\x80\x80\xE1\x80\xC2" "b\x80" "c\x80\xBF" "d", "a" + R + R + R + "b" + R + "c" + R + R + "d"},
      {"highest scalar value", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(utf8_lossy(c.bytes), c.expected);
  }
}

// A single bad or missing byte anywhere rejects the whole input, including a sequence cut short at
// the end, which the lossy decoder turns into one R.
TEST(Utf8Validity, AcceptsExactlyWellFormedText) {
  struct Case {
    const char* name;
    std::string bytes;
    bool valid;
  };
  const Case cases[] = {
      {"empty", "", true},
      {"ascii", "plain text", true},
      {"literal replacement character", R, true},
      {"smallest three-byte form", "\xE0\xA0\x80", true},
      {"highest scalar value", "\xF4\x8F\xBF\xBF", true},
      {"bad continuation", "\xC3(", false},
      {"truncated at the end", "\xC2", false},
      {"truncated replacement character", "\xEF\xBF", false},
      {"overlong three-byte form", "\xE0\x9F\xBF", false},
      {"encoded surrogate", "\xED\xA0\x80", false},
      {"above U+10FFFF", "\xF4\x90\x80\x80", false},
      {"lone continuation after valid text", "ok\x80", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_valid_utf8(c.bytes), c.valid);
  }
}

// The JSON reader places its error on the byte `end` points at, so where reading stops matters
// as much as whether the sequence is valid.
TEST(Utf8Sequence, SaysWhereReadingStopped) {
  struct Case {
    const char* name;
    std::string bytes;
    bool valid;
    std::size_t end;
    char32_t code_point;  // checked when valid
  };
  // For an invalid sequence, end is 0 when the lead byte itself is rejected. Otherwise it is the
  // index of the first byte that broke the sequence, or the input size when the input ran out; for
  // example, the two-byte lead followed by '(' stops at 1, on the '('. Bytes after a complete
  // sequence are ignored.
  const Case cases[] = {
      {"ASCII", "a\x80", true, 1, U'a'},
      {"two bytes, rest ignored", "\xC3\xA9\xFF", true, 2, 0xE9},
      {"three bytes", "\xE2\x82\xAC", true, 3, 0x20AC},
      {"highest scalar value", "\xF4\x8F\xBF\xBF", true, 4, 0x10FFFF},
      {"lone continuation byte", "\x80", false, 0, 0},
      {"overlong lead", "\xC1\xBF", false, 0, 0},
      {"byte that never occurs", "\xFF", false, 0, 0},
      {"bad first continuation", "\xC3(", false, 1, 0},
      {"overlong three-byte form", "\xE0\x9F\xBF", false, 1, 0},
      {"encoded surrogate", "\xED\xA0\x80", false, 1, 0},
      {"above U+10FFFF", "\xF4\x90\x80\x80", false, 1, 0},
      {"bad fourth byte", "\xF0\x9F\x98" "A", false, 3, 0},
      {"ends inside", "\xF0\x9F\x98", false, 3, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Utf8Sequence got = decode_utf8_sequence(c.bytes);
    EXPECT_EQ(got.valid, c.valid);
    EXPECT_EQ(got.end, c.end);
    // code_point only means something for a valid sequence, so it is compared only then.
    if (c.valid) {
      EXPECT_EQ(got.code_point, c.code_point);
    }
  }
}

// In both byte orders an odd final byte gives one R, and an unpaired surrogate gives one R with
// the next unit decoded normally. A lead surrogate followed by an odd byte counts as a single
// error, and a byte-order mark is kept as a character rather than stripped.
TEST(Utf16, UnpairedSurrogatesAndOddBytesBecomeReplacements) {
  const DecodeCase le[] = {
      {"empty", "", ""},
      {"ascii", std::string("A\0B\0", 4), "AB"},
      {"NUL stays", std::string("\0\0", 2), std::string("\0", 1)},
      {"a mark inside is a character", "\xFF\xFE", "\xEF\xBB\xBF"},
      {"surrogate pair", "\x34\xD8\x1E\xDD", "\xF0\x9D\x84\x9E"},
      {"final odd byte", std::string("A\0B", 3), "A" + R},
      {"single byte", "B", R},
      {"lead surrogate before ASCII", std::string("\x00\xD8" "A\0", 4), R + "A"},
      {"lead surrogate at the end", "\x34\xD8", R},
      {"lead surrogate and odd byte at the end are one error", "\x34\xD8" "A", R},
      {"lone trail surrogate", std::string("\x1E\xDD" "A\0", 4), R + "A"},
      {"lead surrogate before another pair", "\x34\xD8\x34\xD8\x1E\xDD", R + "\xF0\x9D\x84\x9E"},
      {"BMP above the surrogates", "\xAC\x20\xFD\xFF", "\xE2\x82\xAC\xEF\xBF\xBD"},
  };
  for (const auto& c : le) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decode_utf16le(c.bytes), c.expected);
  }
  const DecodeCase be[] = {
      {"ascii", std::string("\0A\0B", 4), "AB"},
      {"surrogate pair", "\xD8\x34\xDD\x1E", "\xF0\x9D\x84\x9E"},
      {"final odd byte", std::string("\0A" "B", 3), "A" + R},
      {"lead surrogate before ASCII", std::string("\xD8\x00\x00" "A", 4), R + "A"},
      {"lone trail surrogate", "\xDD\x1E", R},
      {"a mark inside is a character", "\xFE\xFF", "\xEF\xBB\xBF"},
  };
  for (const auto& c : be) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decode_utf16be(c.bytes), c.expected);
  }
}

TEST(Windows1252, MapsEveryByteByTheIndex) {
  // The index's entries for 0x80..0x9F; the five unassigned bytes map to the C1 controls.
  constexpr std::array<char32_t, 32> kHigh = {
      0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  for (int b = 0; b < 256; ++b) {
    SCOPED_TRACE(b);
    // Every byte outside 0x80..0x9F is expected to map to the code point of the same value; inside
    // that range the expected value is kHigh[b - 0x80], so 0x9F is checked against kHigh[31].
    const char32_t cp = b >= 0x80 && b <= 0x9F ? kHigh[b - 0x80] : static_cast<char32_t>(b);
    std::string expected;
    append_utf8(expected, cp);
    EXPECT_EQ(decode_windows_1252(std::string(1, static_cast<char>(b))), expected);
  }
  // A multi-byte input confirms that bytes are mapped one by one and the results concatenated, and
  // empty input gives empty output.
  EXPECT_EQ(decode_windows_1252("\x80\x81" "a\xFF"), "\xE2\x82\xAC\xC2\x81" "a\xC3\xBF");
  EXPECT_EQ(decode_windows_1252(""), "");
}

TEST(AppendUtf8, EncodesEachLengthBoundary) {
  struct Case {
    char32_t cp;
    std::string expected;
  };
  // Cases come in pairs at each length boundary, the last code point of one encoded length beside
  // the first of the next: 0x7F takes one byte and 0x80 takes two.
  const Case cases[] = {{0x00, std::string("\0", 1)}, {0x7F, "\x7F"},          {0x80, "\xC2\x80"},
                        {0x7FF, "\xDF\xBF"},           {0x800, "\xE0\xA0\x80"}, {0xFFFF, "\xEF\xBF\xBF"},
                        {0x10000, "\xF0\x90\x80\x80"}, {0x10FFFF, "\xF4\x8F\xBF\xBF"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<std::uint32_t>(c.cp));
    std::string out;
    append_utf8(out, c.cp);
    EXPECT_EQ(out, c.expected);
  }
}

TEST(UnicodeWhiteSpace, ExactlyThePropertysCodePoints) {
  for (const char32_t c : {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20, 0x85, 0xA0, 0x1680, 0x2000, 0x2005, 0x200A, 0x2028,
                           0x2029, 0x202F, 0x205F, 0x3000}) {
    SCOPED_TRACE(static_cast<std::uint32_t>(c));
    EXPECT_TRUE(is_unicode_white_space(c));
  }
  // Neighbours, separators that are not White_Space, and look-alikes.
  for (const char32_t c : {0x00, 0x08, 0x0E, 0x1C, 0x1F, 0x21, 0x84, 0x86, 0x9F, 0xA1, 0x167F, 0x1681, 0x180E, 0x1FFF,
                           0x200B, 0x2027, 0x202A, 0x202E, 0x2030, 0x205E, 0x2060, 0x2FFF, 0x3001, 0xFEFF}) {
    SCOPED_TRACE(static_cast<std::uint32_t>(c));
    EXPECT_FALSE(is_unicode_white_space(c));
  }
}

// Only leading and trailing runs are removed, so the double space inside 'a  b' survives. White
// space is judged per decoded code point, so multi-byte white-space characters are trimmed, while
// NUL, the zero-width space and the byte-order mark stay.
TEST(UnicodeWhiteSpace, TrimsBothEndsOnly) {
  const DecodeCase cases[] = {
      {"empty", "", ""},
      {"nothing to trim", "a b", "a b"},
      {"ascii white space", " \t\n\v\f\r a  b \r\n", "a  b"},
      {"only white space", " \xC2\xA0\xE3\x80\x80\n", ""},
      {"multi-byte white space", "\xC2\x85\xE1\x9A\x80x\xE2\x80\xA8\xE2\x80\xAF", "x"},
      {"zero-width space is not white space", "\xE2\x80\x8Bx\xE2\x80\x8B", "\xE2\x80\x8Bx\xE2\x80\x8B"},
      {"byte-order mark is not white space", "\xEF\xBB\xBFx", "\xEF\xBB\xBFx"},
      {"multi-byte text next to white space", " \xC3\xA9\xE2\x82\xAC ", "\xC3\xA9\xE2\x82\xAC"},
      {"NUL is not white space", std::string(" \0 ", 3), std::string("\0", 1)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(trim_unicode_white_space(c.bytes), c.expected);
  }
}

}  // namespace
}  // namespace marrowline
