/*
 * Tests the landblock specification parser and the number readers beneath it by comparing each
 * result, or each error chain, with a table of expected values. parse_u32_radix and parse_hex_u32
 * are checked for their digit rules and messages; parse_landblock_spec is checked for single ids,
 * rectangles listed x outer and y inner, and @file lists. The list tests write their files into a
 * temporary folder owned by the test, and put the real path in place of the {} placeholder before
 * comparing. The pipe test uses a second thread that waits until the reading thread is blocked, to
 * show that a list is read as it arrives.
 */
#include "tools/inputs/landblock_spec.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/support/blocked_thread.h"
#include "tests/support/files.h"
#include "tools/inputs/number.h"

namespace marrowline::tools {
namespace {

using Ids = std::vector<std::uint16_t>;
using Chain = std::vector<std::string>;

TEST(ParseU32Radix, ReadsLikeThePlatformNumberReader) {
  struct Case {
    const char* name;
    const char* digits;
    unsigned radix;
    std::expected<std::uint32_t, std::string> expected;
  };
  // Checks run in a fixed order: empty text first, then each digit in turn, where a sign other
  // than one leading plus counts as a bad digit, and overflow is reported as soon as the running
  // value passes 2^32 − 1. Leading zeros keep the value at 0, so twenty-one digits still fit. In
  // radix 36, "zZ" is 35 × 36 + 35 = 1295.
  const Case cases[] = {
      {"decimal", "4294967295", 10, 4294967295u},
      {"hex in both cases", "aBcD", 16, 0xABCDu},
      {"one plus sign", "+7", 10, 7u},
      {"leading zeros never overflow", "000000000000000000001", 10, 1u},
      {"empty", "", 10, std::unexpected("cannot parse integer from empty string")},
      {"a lone plus", "+", 10, std::unexpected("invalid digit found in string")},
      {"two plus signs", "++1", 10, std::unexpected("invalid digit found in string")},
      {"a minus sign", "-1", 10, std::unexpected("invalid digit found in string")},
      {"a digit beyond the radix", "19a", 10, std::unexpected("invalid digit found in string")},
      {"a blank", "1 2", 10, std::unexpected("invalid digit found in string")},
      {"one past the top", "4294967296", 10, std::unexpected("number too large to fit in target type")},
      {"nine hex digits", "100000000", 16, std::unexpected("number too large to fit in target type")},
      // Digits are taken left to right, so the overflow is met before the bad digit after it.
      {"overflow before a bad digit", "FFFFFFFFFZ", 16, std::unexpected("number too large to fit in target type")},
      {"a bad digit before the overflow", "FFFFFFFFZ", 16, std::unexpected("invalid digit found in string")},
      // The widest radix takes every letter up to z in either case, and still nothing else.
      {"the last letters in radix 36", "zZ", 36, 35u * 36u + 35u},
      {"the first letters in radix 36", "aA", 36, 10u * 36u + 10u},
      {"a sign character in radix 36", "z_", 36, std::unexpected("invalid digit found in string")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parse_u32_radix(c.digits, c.radix), c.expected);
  }
}

TEST(ParseHexU32, StripsPrefixesAndQuotesTheTrimmedText) {
  struct Case {
    const char* name;
    const char* text;
    std::expected<std::uint32_t, Chain> expected;
  };
  // The text is trimmed of blanks, Unicode ones included, and the error quotes that trimmed text.
  // Any run of lower-case 0x prefixes may be followed by one upper-case 0X and one plus sign.
  // After 0X, a following 0x is left in place and read as digits, so 0X0x1F fails. Leading zeros
  // do not count toward the eight-digit width.
  const Case cases[] = {
      {"lower prefix", "0x1F", 0x1Fu},
      {"upper prefix", "0X1f", 0x1Fu},
      {"no prefix", "deadBEEF", 0xDEADBEEFu},
      {"repeated lower prefix", "0x0x0x1F", 0x1Fu},
      {"lower then upper prefix", "0x0X1F", 0x1Fu},
      {"a sign after the prefix", "0x+1F", 0x1Fu},
      {"Unicode blanks around", "\xe3\x80\x80\t0xFFFFFFFF\xc2\xa0\n", 0xFFFFFFFFu},
      {"twelve digits, eight of them zeros", "00000000FFFF", 0xFFFFu},
      {"upper then lower prefix", "0X0x1F",
       std::unexpected(Chain{"parse hex u32 `0X0x1F`", "invalid digit found in string"})},
      {"the prefix alone", "0x",
       std::unexpected(Chain{"parse hex u32 `0x`", "cannot parse integer from empty string"})},
      {"prefixes alone", "0x0X",
       std::unexpected(Chain{"parse hex u32 `0x0X`", "cannot parse integer from empty string"})},
      {"blank text", " \t ", std::unexpected(Chain{"parse hex u32 ``", "cannot parse integer from empty string"})},
      {"quotes the trimmed text", "  0x1G  ",
       std::unexpected(Chain{"parse hex u32 `0x1G`", "invalid digit found in string"})},
      {"a minus sign", "-1", std::unexpected(Chain{"parse hex u32 `-1`", "invalid digit found in string"})},
      {"a lone plus", "0x+", std::unexpected(Chain{"parse hex u32 `0x+`", "invalid digit found in string"})},
      {"an underscore", "1_000", std::unexpected(Chain{"parse hex u32 `1_000`", "invalid digit found in string"})},
      {"an inner blank", "0x1 2", std::unexpected(Chain{"parse hex u32 `0x1 2`", "invalid digit found in string"})},
      {"too large", "0x100000000",
       std::unexpected(Chain{"parse hex u32 `0x100000000`", "number too large to fit in target type"})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto got = parse_hex_u32(c.text);
    if (c.expected) {
      // render_failure_report only runs to explain an unexpected failure; the value comparison
      // follows.
      ASSERT_TRUE(got.has_value()) << render_failure_report(got.error());
      EXPECT_EQ(*got, *c.expected);
    } else {
      ASSERT_FALSE(got.has_value());
      // Failures compare the whole chain, outer context first, then the cause.
      EXPECT_EQ(got.error().chain, c.expected.error());
    }
  }
}

TEST(ParseLandblockSpec, SingleIdsAndRectangles) {
  struct Case {
    const char* name;
    const char* spec;
    std::expected<Ids, Chain> expected;
  };
  // Trimming comes first, then a split at the first "..": in 0x1..0x2..0x3 the high bound is the
  // text 0x2..0x3, which fails as hex. Both bounds are parsed as u32, then compared as 32-bit
  // values, so 0x10000..0xFFFF reports a reversed range rather than a width error. Then the width
  // of the low bound is checked, then the width of the high one. Last, each byte of high must be
  // at least the matching byte of low: 0xA3BA..0xAFAE is larger as a number but fails because y
  // 0xAE < 0xBA.
  const Case cases[] = {
      {"plain", "0xA9B4", Ids{0xA9B4}},
      {"without prefix", "A9B4", Ids{0xA9B4}},
      {"upper prefix", "0XA9B4", Ids{0xA9B4}},
      {"lower case with blanks", "  0xa9b4 \t", Ids{0xA9B4}},
      {"plus sign", "+A9B4", Ids{0xA9B4}},
      {"repeated prefix", "0x0x0xA9B4", Ids{0xA9B4}},
      {"zero", "0x0", Ids{0x0000}},
      {"leading zeros do not count against the width", "0x00000000FFFF", Ids{0xFFFF}},
      {"a one-cell rectangle", "0xA9B4..0xA9B4", Ids{0xA9B4}},
      {"blanks around the bounds", " 0x0102 .. 0x0203 ", Ids{0x0102, 0x0103, 0x0202, 0x0203}},
      {"the prefix alone", "0x",
       std::unexpected(Chain{"parse hex u32 `0x`", "cannot parse integer from empty string"})},
      {"empty", "", std::unexpected(Chain{"parse hex u32 ``", "cannot parse integer from empty string"})},
      {"blank", "   ", std::unexpected(Chain{"parse hex u32 ``", "cannot parse integer from empty string"})},
      {"wider than 16 bits", " 0x1FFFF ",
       std::unexpected(
           Chain{"landblock id `0x1FFFF` is wider than 16 bits", "out of range integral type conversion attempted"})},
      {"wider than 32 bits", "0x1FFFFFFFF",
       std::unexpected(Chain{"parse hex u32 `0x1FFFFFFFF`", "number too large to fit in target type"})},
      {"a single full stop is no rectangle", "0xA9B4.0xA9B5",
       std::unexpected(Chain{"parse hex u32 `0xA9B4.0xA9B5`", "invalid digit found in string"})},
      {"a bad high bound holding another range", "0x1..0x2..0x3",
       std::unexpected(Chain{"parse hex u32 `0x2..0x3`", "invalid digit found in string"})},
      {"an empty low bound", "..0x5",
       std::unexpected(Chain{"parse hex u32 ``", "cannot parse integer from empty string"})},
      {"a high bound above 32 bits", "0x1..0x100000000",
       std::unexpected(Chain{"parse hex u32 `0x100000000`", "number too large to fit in target type"})},
      {"reversed", "0xAFBA..0xA3AE", std::unexpected(Chain{"--landblocks range high `0xA3AE` is below low `0xAFBA`"})},
      {"reversed wins over width", "0x10000..0xFFFF",
       std::unexpected(Chain{"--landblocks range high `0xFFFF` is below low `0x10000`"})},
      {"the low bound is checked for width first", "0x10000..0x10001",
       std::unexpected(
           Chain{"range bound `0x10000` is wider than 16 bits", "out of range integral type conversion attempted"})},
      {"a high bound too wide", "0xFFFF..0x1FFFF",
       std::unexpected(
           Chain{"range bound `0x1FFFF` is wider than 16 bits", "out of range integral type conversion attempted"})},
      {"not dominated in y", "0xA3BA..0xAFAE",
       std::unexpected(Chain{"--landblocks rectangle: hi=(0xAF,0xAE) must dominate lo=(0xA3,0xBA)"})},
      {"zero bytes print without padding", "0x00FF..0x0100",
       std::unexpected(Chain{"--landblocks rectangle: hi=(0x1,0x0) must dominate lo=(0x0,0xFF)"})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto got = parse_landblock_spec(c.spec);
    if (c.expected) {
      ASSERT_TRUE(got.has_value()) << render_failure_report(got.error());
      EXPECT_EQ(*got, *c.expected);
    } else {
      ASSERT_FALSE(got.has_value());
      EXPECT_EQ(got.error().chain, c.expected.error());
    }
  }
}

TEST(ParseLandblockSpec, RectangleRunsXOuterAndYInner) {
  struct Case {
    const char* spec;
    std::uint16_t x_lo, x_hi, y_lo, y_hi;
  };
  const Case cases[] = {{"0xA3AE..0xAFBA", 0xA3, 0xAF, 0xAE, 0xBA}, {"0x0000..0xFFFF", 0x00, 0xFF, 0x00, 0xFF}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.spec);
    const auto got = parse_landblock_spec(c.spec);
    ASSERT_TRUE(got.has_value());
    Ids expected;
    for (unsigned x = c.x_lo; x <= c.x_hi; ++x) {
      // The expected list is built with the same nesting, x from the high byte outside;
      // 0x0000..0xFFFF covers all 65,536 ids and needs unsigned counters to reach 0xFF as a bound.
      for (unsigned y = c.y_lo; y <= c.y_hi; ++y) expected.push_back(static_cast<std::uint16_t>(x << 8 | y));
    }
    EXPECT_EQ(*got, expected);
  }
  const auto first = parse_landblock_spec("0xA3AE..0xAFBA");
  ASSERT_TRUE(first.has_value());
  // 0xA3..0xAF and 0xAE..0xBA are 13 values each, so 13 × 13 = 169 ids; index 12 is the last y of
  // x 0xA3 (0xA3BA) and index 13 starts x 0xA4 at y 0xAE.
  ASSERT_EQ(first->size(), 169u);
  EXPECT_EQ(first->at(12), 0xA3BA);
  EXPECT_EQ(first->at(13), 0xA4AE);
  EXPECT_EQ(first->back(), 0xAFBA);
}

class LandblockListFile : public ::testing::Test {
 protected:
  // Writes `bytes` to `name` in the test folder and returns its path as text.
  std::string write(const std::string& name, const std::string& bytes) {
    const auto path = dir_.path() / name;
    // Binary mode keeps CR LF and non-UTF-8 bytes exactly as given, and opening the stream
    // truncates, so a later call with the same name replaces the file.
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }

  // A folder of this test's own: two copies of the suite may run at once on one machine.
  test::TempDir dir_{"marrowline-landblock-list"};
};

TEST_F(LandblockListFile, ReadsIdsInFileOrder) {
  struct Case {
    const char* name;
    std::string bytes;
    Ids expected;
  };
  // Each line is trimmed of blanks, CR and Unicode blanks included. Blank lines and lines whose
  // first non-blank byte is # are skipped, and every other line is read as a single id, so repeats
  // stay and ids keep file order. The 4096-byte limit applies to the trimmed id text: 4092 zeros
  // plus A9B4 is exactly 4096 bytes and passes, while 5000 blanks around an id do not count.
  const Case cases[] = {
      {"CR LF lines, blanks, indents, comments and a repeat",
       "# list\r\n\r\n  0x1C62\t\r\n   # indented comment\r\n0X1c63\r\n+1C64\r\n0x0x1C62\r\n",
       Ids{0x1C62, 0x1C63, 0x1C64, 0x1C62}},
      {"a last line without a line feed", "0x0001\n0x0002", Ids{0x0001, 0x0002}},
      {"Unicode blanks around an id",
       "\xe2\x80\x83"
       "0xA9B4\xc2\xa0\n",
       Ids{0xA9B4}},
      {"an empty file", "", Ids{}},
      {"comments only", "# nothing to bake\n#\n", Ids{}},
      {"blank lines only", "\n\r\n  \n", Ids{}},
      {"a comment after blanks", "  #0xZZZZ\n0xFFFF\n", Ids{0xFFFF}},
      {"a line of exactly 4096 bytes before its carriage return",
       std::string(4092, '0') + "A9B4\r\n0x0001", Ids{0xA9B4, 0x0001}},
      {"a line of 4096 bytes that ends the file", "0x0001\n" + std::string(4092, ' ') + "A9B4", Ids{0x0001, 0xA9B4}},
      // Only the text of an id is held, so only it has a length limit.
      {"a comment longer than 4096 bytes", fmt::format("# {}\n0x1C62\n", std::string(4096, '0')), Ids{0x1C62}},
      {"an over-long comment without a line end", fmt::format("0x0001\n# {}", std::string(5000, '#')), Ids{0x0001}},
      {"a blank line longer than 4096 bytes", fmt::format("{}\r\n0x0001", std::string(5000, ' ')), Ids{0x0001}},
      {"blanks longer than 4096 bytes around an id",
       fmt::format("{}0xA9B4{}\n", std::string(5000, '\t'), std::string(5000, ' ')), Ids{0xA9B4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case rewrites list.txt, so no case sees bytes left by the one before.
    const auto path = write("list.txt", c.bytes);
    const auto got = parse_landblock_spec("@" + path);
    ASSERT_TRUE(got.has_value()) << render_failure_report(got.error());
    EXPECT_EQ(*got, c.expected);
  }
}

TEST_F(LandblockListFile, FailuresNameTheFileAndLine) {
  struct Case {
    const char* name;
    std::string bytes;
    Chain expected;  // "{}" stands for the path
  };
  const Case cases[] = {
      {"a bad id, counting skipped lines",
       "# list\r\n\r\n  0x0005\r\n0x00ZZ\n",
       {"landblock list `{}` line 4", "parse hex u32 `0x00ZZ`", "invalid digit found in string"}},
      {"an id with a trailing comment",
       "0x0001\n0x0002 # two\n",
       {"landblock list `{}` line 2", "parse hex u32 `0x0002 # two`", "invalid digit found in string"}},
      {"an id too large for 32 bits",
       "0x100000000",
       {"landblock list `{}` line 1", "parse hex u32 `0x100000000`", "number too large to fit in target type"}},
      {"a prefix alone",
       "\n\n\n0x\n",
       {"landblock list `{}` line 4", "parse hex u32 `0x`", "cannot parse integer from empty string"}},
      {"an id wider than 16 bits carries no line number",
       "0x0001\r\n  0x10000 \r\n",
       {"landblock id `0x10000` is wider than 16 bits — expected packed key",
        "out of range integral type conversion attempted"}},
      {"bytes that are not UTF-8",
       "0x0001\n0x\xff\n",
       {"read landblock list `{}`", "stream did not contain valid UTF-8"}},
      // The file counts as read before its lines are parsed.
      {"bytes that are not UTF-8 after a bad id",
       "0xZZ\n0x0001\n# \xff\n",
       {"read landblock list `{}`", "stream did not contain valid UTF-8"}},
      {"a line one byte over 4096",
       "0x0001\n" + std::string(4093, '0') + "A9B4\n",
       {"landblock list `{}` line 2", "line is longer than 4096 bytes"}},
      {"blanks inside an id that take it over 4096 bytes",
       fmt::format("0x0001\n0x{}A9B4\n", std::string(4093, ' ')),
       {"landblock list `{}` line 2", "line is longer than 4096 bytes"}},
      {"an over-long id after a long comment keeps its line number",
       fmt::format("# {}\n\n{}", std::string(9000, '#'), std::string(4097, '0')),
       {"landblock list `{}` line 3", "line is longer than 4096 bytes"}},
      // Lines are taken in order: the first bad line is named, whatever comes after it.
      {"an over-long line after a bad id",
       "0xZZ\n" + std::string(8000, '0'),
       {"landblock list `{}` line 1", "parse hex u32 `0xZZ`", "invalid digit found in string"}},
      {"an id one byte over 4096 after a bad id",
       "0xZZ\n0x" + std::string(4095, '0') + "\n",
       {"landblock list `{}` line 1", "parse hex u32 `0xZZ`", "invalid digit found in string"}},
      {"an over-long line after an id wider than 16 bits",
       "0x10000\n" + std::string(5000, '0') + "\n",
       {"landblock id `0x10000` is wider than 16 bits — expected packed key",
        "out of range integral type conversion attempted"}},
      {"a bad id after an over-long line",
       std::string(5000, '0') + "\n0xZZ\n",
       {"landblock list `{}` line 1", "line is longer than 4096 bytes"}},
      {"an id wider than 16 bits after a bad id",
       "0x0001\n0xZZ\n0x10000\n",
       {"landblock list `{}` line 2", "parse hex u32 `0xZZ`", "invalid digit found in string"}},
      {"a bad id after an id wider than 16 bits",
       "0x10000\n0xZZ\n",
       {"landblock id `0x10000` is wider than 16 bits — expected packed key",
        "out of range integral type conversion attempted"}},
      // An over-long id ends the reading, so what lies past it is not read.
      {"bytes that are not UTF-8 past an over-long line after a bad id",
       "0xZZ\n" + std::string(5000, '0') + "\n# \xff\n",
       {"landblock list `{}` line 1", "parse hex u32 `0xZZ`", "invalid digit found in string"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = write("bad.txt", c.bytes);
    const auto got = parse_landblock_spec("@" + path);
    ASSERT_FALSE(got.has_value());
    Chain expected = c.expected;
    // Only the first entry names the file; the width error carries no {} and is compared as
    // written.
    if (const auto at = expected.front().find("{}"); at != std::string::npos) expected.front().replace(at, 2, path);
    EXPECT_EQ(got.error().chain, expected);
  }
}

TEST_F(LandblockListFile, HoldsAtMostOneMebiIds) {
  // Repeats are allowed, so only a count bounds a list; comments and blank lines do not count.
  constexpr std::size_t kCap = std::size_t{1} << 20;
  std::string at_cap = "# ids\n\n";
  for (std::size_t i = 0; i < kCap; ++i) at_cap += "1\n";
  at_cap += "# end\n";
  const auto fits = parse_landblock_spec(fmt::format("@{}", write("at_cap.txt", at_cap)));
  ASSERT_TRUE(fits.has_value()) << render_failure_report(fits.error());
  // Exactly kCap ids are accepted; the comment lines at both ends do not count toward the cap.
  EXPECT_EQ(fits->size(), kCap);

  const Chain over_cap = {"landblock list `{}`", "list is longer than 1048576 ids"};
  const Chain bad_first_line = {"landblock list `{}` line 1", "parse hex u32 `0xZZ`", "invalid digit found in string"};
  struct Case {
    const char* name;
    std::string bytes;
    Chain expected;  // "{}" stands for the path
  };
  const Case cases[] = {
      {"one id more", at_cap + "1\n", over_cap},
      // The bad id's line comes first; the cap still ends the reading after it.
      {"one id more after a bad id", "0xZZ\n" + at_cap, bad_first_line},
      {"bytes that are not UTF-8 past the cap after a bad id", "0xZZ\n" + at_cap + "# \xff\n", bad_first_line},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = write("over_cap.txt", c.bytes);
    const auto got = parse_landblock_spec("@" + path);
    ASSERT_FALSE(got.has_value());
    Chain expected = c.expected;
    // Every expected chain in this table has {} in its first entry, so find needs no npos check
    // here.
    expected.front().replace(expected.front().find("{}"), 2, path);
    EXPECT_EQ(got.error().chain, expected);
  }
}

TEST_F(LandblockListFile, ReadsPipesLineByLine) {
  // "@/dev/stdin" and process substitutions hand over a pipe, which has no size to read up front and
  // may stay empty for a while before its writer goes on: the reading waits for the rest. The
  // writer sends the first line, waits until it is read and the reading sleeps in its next read,
  // then sends the rest and closes.
  int ends[2];
  // ends[0] is the read end handed to the parser and ends[1] is the write end the writer thread
  // fills.
  ASSERT_EQ(::pipe(ends), 0);
  // Taken on this thread, which is the one that calls parse_landblock_spec, so the writer can
  // watch that thread block.
  const pid_t reader_tid = ::gettid();
  std::atomic<bool> returned = false;
  std::thread writer([&] {
    const auto send = [&](std::string_view text) {
      EXPECT_EQ(::write(ends[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    };
    send("0x0101\n");
    test::wait_until_blocked(reader_tid, returned, [&] {
      int unread = -1;
      // FIONREAD on the write end gives the bytes still unread in the pipe, so the predicate holds
      // once the reader has taken the first line.
      return ::ioctl(ends[1], FIONREAD, &unread) == 0 && unread == 0;
    });
    // The last id has no line feed; closing the write end gives the reader end of file, which ends
    // the list.
    send("# more\n0x0202");
    ::close(ends[1]);
  });
  // /proc/self/fd lets the pipe's read end be named as a path after "@".
  const auto got = parse_landblock_spec(fmt::format("@/proc/self/fd/{}", ends[0]));
  returned = true;
  // The writer is joined before the read end is closed, so the pipe stays open for as long as the
  // writer can write to it.
  writer.join();
  ::close(ends[0]);
  ASSERT_TRUE(got.has_value()) << render_failure_report(got.error());
  EXPECT_EQ(*got, (Ids{0x0101, 0x0202}));
}

TEST_F(LandblockListFile, PathIsEverythingAfterTheAtSign) {
  // The whole specification is trimmed, but not the path after "@" on its own.
  write(" spaced.txt", "0x0101\n");
  write("a..b.txt", "0x0202\n");
  write("plain.txt", "0x0303\n");
  struct Case {
    const char* name;
    std::string spec;
    Ids expected;
  };
  const std::string dir = dir_.path().string();
  // The leading blank and the ".." inside the path show that the text after "@" is used as a path
  // with no trimming and no range split.
  const Case cases[] = {
      {"a blank after the at sign is part of the name", fmt::format("@{}/ spaced.txt", dir), Ids{0x0101}},
      {"two full stops in the path", fmt::format("@{}/a..b.txt", dir), Ids{0x0202}},
      {"blanks around the whole specification", fmt::format("  @{}/plain.txt \t", dir), Ids{0x0303}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto got = parse_landblock_spec(c.spec);
    ASSERT_TRUE(got.has_value()) << render_failure_report(got.error());
    EXPECT_EQ(*got, c.expected);
  }
}

TEST_F(LandblockListFile, UnreadableFilesGiveTheOsError) {
  struct Case {
    const char* name;
    std::string path;
    const char* os_error;
  };
  // The OS message with its number becomes the second entry of the chain, under a context quoting
  // the path as given. An empty path after "@" gives the same error as a missing file, and
  // appending /x to a regular file's path gives the not-a-directory error.
  const Case cases[] = {
      {"nothing after the at sign", "", "No such file or directory (os error 2)"},
      {"a missing file", (dir_.path() / "absent.txt").string(), "No such file or directory (os error 2)"},
      {"a folder", dir_.path().string(), "Is a directory (os error 21)"},
      {"under a file", write("f.txt", "") + "/x", "Not a directory (os error 20)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto got = parse_landblock_spec("@" + c.path);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().chain, (Chain{fmt::format("read landblock list `{}`", c.path), c.os_error}));
  }
}

TEST_F(LandblockListFile, GivesWholeFailureReports) {
  // The run works in the folder that holds the list, so messages show the path as given.
  const auto previous = std::filesystem::current_path();
  write("list_bad.txt", "# list\r\n\r\n  0x0005\r\n0x00ZZ\n");
  // Changing the working directory lets the relative name resolve, and the report quotes it as
  // given. The old directory is restored before any assertion, so a failed ASSERT cannot leave
  // later tests running in the temporary folder.
  std::filesystem::current_path(dir_.path());
  const auto list = parse_landblock_spec("@list_bad.txt");
  std::filesystem::current_path(previous);
  ASSERT_FALSE(list.has_value());
  // A chain of three renders as an Error line for the first entry and numbered causes for the
  // rest.
  EXPECT_EQ(render_failure_report(list.error()),
            "Error: landblock list `list_bad.txt` line 4\n\nCaused by:\n    0: parse hex u32 `0x00ZZ`\n"
            "    1: invalid digit found in string\n");

  const auto rectangle = parse_landblock_spec("0xA3BA..0xAFAE");
  ASSERT_FALSE(rectangle.has_value());
  // A one-entry chain renders as a single Error line with no Caused by section.
  EXPECT_EQ(render_failure_report(rectangle.error()),
            "Error: --landblocks rectangle: hi=(0xAF,0xAE) must dominate lo=(0xA3,0xBA)\n");

  const auto wide = parse_landblock_spec("0x1FFFF");
  ASSERT_FALSE(wide.has_value());
  // With exactly one cause, the cause is printed without a number.
  EXPECT_EQ(render_failure_report(wide.error()),
            "Error: landblock id `0x1FFFF` is wider than 16 bits\n\nCaused by:\n"
            "    out of range integral type conversion attempted\n");
}

}  // namespace
}  // namespace marrowline::tools
