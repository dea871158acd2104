/*
 * Checks how an Error and its causes are laid out as a failure report, and the messages IoError
 * gives for OS error numbers and for a short read.
 */
#include "common/error.h"

#include <gtest/gtest.h>

namespace marrowline {
namespace {

TEST(FailureReport, LaysOutCauses) {
  struct Case {
    const char* name;
    Error error;
    std::string expected;
  };
  // The first message is the head. A single cause is indented four spaces, while several are
  // numbered from 0. Continuation lines, empty ones included, line up after the number, so they
  // get seven spaces after "    0: ".
  const Case cases[] = {
      {"no cause", Error::msg("setup-table is not a JSON object"), "Error: setup-table is not a JSON object\n"},
      {"one cause", context(Error::os(2), "stat client_cell_1.dat at `d/client_cell_1.dat`"),
       "Error: stat client_cell_1.dat at `d/client_cell_1.dat`\n\nCaused by:\n"
       "    No such file or directory (os error 2)\n"},
      {"numbered causes", Error{{"landblock list `l.txt` line 4", "parse hex u32 `0x00ZZ`", "invalid digit found in string"}},
       "Error: landblock list `l.txt` line 4\n\nCaused by:\n    0: parse hex u32 `0x00ZZ`\n"
       "    1: invalid digit found in string\n"},
      {"multi-line single cause", Error{{"outer", "a\n\nb"}}, "Error: outer\n\nCaused by:\n    a\n    \n    b\n"},
      {"multi-line numbered causes", Error{{"outer", "a\nb\n\n", "c"}},
       "Error: outer\n\nCaused by:\n    0: a\n       b\n       \n       \n    1: c\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(render_failure_report(c.error), c.expected);
  }
}

TEST(IoError, OsErrorsCarryTheirNumber) {
  EXPECT_EQ(IoError::from_errno(2).message, "No such file or directory (os error 2)");
  EXPECT_EQ(IoError::from_errno(20).message, "Not a directory (os error 20)");
  EXPECT_EQ(IoError::unexpected_eof().message, "failed to fill whole buffer");
}

}  // namespace
}  // namespace marrowline
