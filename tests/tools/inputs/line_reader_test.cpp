/*
 * Checks `LineReader` against a table of whole-file contents, all read with a cap of 4 bytes.
 * `read_all` writes each case to a temporary file, opens it read-only and calls `next` until
 * `End`. It records the line text, or `<too long>`, or a final `<error>`, so one vector comparison
 * covers splitting, line-end handling and recovery after an over-long line.
 */
#include "tools/inputs/line_reader.h"

#include <fcntl.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/file_io.h"
#include "tests/support/files.h"

namespace marrowline::tools {
namespace {

// What a reader hands out, one entry per call until the end: the line's text, or "<too long>".
std::vector<std::string> read_all(const std::string& bytes, std::size_t cap) {
  test::TempDir dir("marrowline-lines");
  const auto path = test::write_file(dir.path() / "lines.txt", bytes);
  const OpenFile file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  // `EXPECT_GE` rather than `ASSERT_GE`, because gtest's `ASSERT_*` macros can only be used in
  // functions returning void.
  EXPECT_GE(file.fd, 0);
  LineReader reader(file.fd, cap);
  std::vector<std::string> got;
  std::string line;
  while (true) {
    // The same string is reused across calls; on `TooLong` its content is ignored and only the
    // marker is recorded.
    const auto status = reader.next(line);
    if (status == LineReader::Status::End) break;
    if (status == LineReader::Status::Error) {
      // An error ends the loop, so a reader that keeps failing cannot spin forever.
      got.push_back("<error>");
      break;
    }
    got.push_back(status == LineReader::Status::TooLong ? "<too long>" : line);
  }
  return got;
}

TEST(LineReader, SplitsLinesAndPassesOverTheRestOfAnOverLongOne) {
  const std::string past_the_buffer(20000, 'x');  // longer than the reader's own buffer
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"empty file", "", {}},
      {"a line feed at the end opens no empty line", "ab\ncd\n", {"ab", "cd"}},
      {"the last line needs no line feed", "ab\ncd", {"ab", "cd"}},
      {"a carriage return before the line feed is dropped", "ab\r\n\r\n", {"ab", ""}},
      {"a lone carriage return elsewhere stays", "a\rb\n", {"a\rb"}},
      {"a line exactly at the cap", "abcd\n", {"abcd"}},
      {"the cap plus its carriage return", "abcd\r\n", {"abcd"}},
      {"one byte over the cap", "abcde\nok\n", {"<too long>", "ok"}},
      {"one byte over the cap without a line feed", "abcde", {"<too long>"}},
      {"far over the cap, then more lines", "abcdefghij\nok\nfine", {"<too long>", "ok", "fine"}},
      {"over the cap across reads", past_the_buffer + "\nok\n", {"<too long>", "ok"}},
      {"over the cap across reads, no end", past_the_buffer, {"<too long>"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // With cap 4, "abcd" fits exactly and the dropped carriage return does not count against it.
    // "abcde" yields one `<too long>` entry, after which reading resumes at "ok" past that line's
    // line feed.
    EXPECT_EQ(read_all(c.bytes, 4), c.lines);
  }
}

}  // namespace
}  // namespace marrowline::tools
