/*
 * Checks `ListLineReader`, which yields only the id text of each line, together with that line's
 * number. Blank lines and lines starting with `#` are skipped, and white space, including Unicode
 * white space, is trimmed from both ends. Over-long ids become `TooLong`, and invalid UTF-8 ends
 * reading with `NotUtf8`. `read_all` writes each case to a temporary file and drains the reader
 * with cap 4, recording "n: id", "n: <too long>" or a final marker. Many inputs run past the
 * reader's 8192-byte buffer to show that skipping and trimming work across reads.
 */
#include "tools/inputs/list_line_reader.h"

#include <fcntl.h>

#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "common/file_io.h"
#include "tests/support/files.h"

namespace marrowline::tools {
namespace {

// What a reader hands out, one entry per call until the end: "line: text", "line: <too long>",
// "<not utf-8>" or "<error>".
std::vector<std::string> read_all(const std::string& bytes, std::size_t cap) {
  test::TempDir dir("marrowline-list-lines");
  const auto path = test::write_file(dir.path() / "list.txt", bytes);
  const OpenFile file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  EXPECT_GE(file.fd, 0);
  ListLineReader reader(file.fd, cap);
  std::vector<std::string> got;
  std::string id;
  while (true) {
    const auto status = reader.next(id);
    if (status == ListLineReader::Status::End) break;
    // Both `NotUtf8` and `Error` stop the loop, so nothing after a bad byte is read. For "ab\n#
    // \xff\ncd\n" the result is "1: ab", "<not utf-8>", and "cd" never appears.
    if (status == ListLineReader::Status::Error || status == ListLineReader::Status::NotUtf8) {
      got.push_back(status == ListLineReader::Status::Error ? "<error>" : "<not utf-8>");
      break;
    }
    got.push_back(fmt::format("{}: {}", reader.line_number(),
                              status == ListLineReader::Status::TooLong ? "<too long>" : id));
  }
  return got;
}

TEST(ListLineReader, HoldsOnlyIdTextsAndPassesOverTheRestWhateverItsLength) {
  // The reader's buffer holds 8192 bytes; these run past it.
  const std::string long_comment = "#" + std::string(20000, 'c');
  // Twenty thousand spaces exceed both the cap and the buffer, so trimming must discard them
  // without ever holding them as part of an id.
  const std::string long_blanks(20000, ' ');
  const std::string ideographic_space = "\xe3\x80\x80";  // U+3000, three bytes
  std::string ideographic_run;
  // 3000 three-byte characters make 9000 bytes. The first read ends at byte 8192, which falls 2
  // bytes into the 2731st character (2730 × 3 = 8190), so a multi-byte space is also split between
  // reads here.
  for (int i = 0; i < 3000; ++i) ideographic_run += ideographic_space;
  // Puts the second byte of U+00A0 first in the second read.
  const std::string cut_space = std::string(8191, '\n') + "\xc2\xa0" + "ab\n";
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"empty file", "", {}},
      {"blank lines, comments, indents and line ends", "# head\r\n\r\n  ab\t\r\n \t# note\ncd\n\n",
       {"3: ab", "5: cd"}},
      {"the last line needs no line feed", "ab\ncd", {"1: ab", "2: cd"}},
      {"white space inside an id stays", "  a b  \n", {"1: a b"}},
      {"a lone carriage return inside an id stays", "a\rb\r\n", {"1: a\rb"}},
      {"Unicode white space around an id", "\xe2\x80\x83" "ab\xc2\xa0\xc2\x85\n", {"1: ab"}},
      {"a comment far longer than the cap and the buffer", long_comment + "\nab\n", {"2: ab"}},
      {"a comment far longer than the buffer without a line end", "ab\n" + long_comment, {"1: ab"}},
      {"blanks far longer than the cap around an id", long_blanks + "ab" + long_blanks + "\r\ncd\n",
       {"1: ab", "2: cd"}},
      {"a blank line far longer than the cap", long_blanks + "\nab", {"2: ab"}},
      {"multi-byte white space far longer than the cap", ideographic_run + "ab" + ideographic_run + "\n",
       {"1: ab"}},
      {"a white-space character cut by the end of a read", cut_space, {"8192: ab"}},
      {"an id exactly at the cap", "abcd\n", {"1: abcd"}},
      {"an id one byte over the cap, then more lines", "abcde\nok\n", {"1: <too long>", "2: ok"}},
      {"inner white space that takes an id over the cap", "ab  c\nok", {"1: <too long>", "2: ok"}},
      {"inner white space past the cap and more id after it", "a" + long_blanks + "b\nok\n",
       {"1: <too long>", "2: ok"}},
      {"bytes that never end a line", std::string(20000, '\0'), {"1: <too long>"}},
      {"a byte that is not UTF-8 in a comment", "ab\n# \xff\ncd\n", {"1: ab", "<not utf-8>"}},
      {"a byte that is not UTF-8 in white space", "ab\n \xc0\x80 \n", {"1: ab", "<not utf-8>"}},
      {"a byte that is not UTF-8 in the rest of an over-long id", "abcde\xff\n", {"1: <too long>", "<not utf-8>"}},
      {"a sequence cut by the end of the file", "ab\n\xe3\x80", {"1: ab", "<not utf-8>"}},
      {"a lone continuation byte", "ab\n\x80\n", {"1: ab", "<not utf-8>"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Cap 4 applies to the trimmed id, inner white space included. "ab  c" is 5 bytes and so too
    // long, while "abcd" fits. Twenty thousand NUL bytes with no line feed form one over-long id,
    // followed by the end of the file.
    EXPECT_EQ(read_all(c.bytes, 4), c.lines);
  }
}

}  // namespace
}  // namespace marrowline::tools
