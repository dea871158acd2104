/*
 * Checks how a RecordError turns into text: one-line forms for I/O, OS and invalid-value errors, a
 * multi-line block once field frames are attached, and a full failure report when the error sits
 * inside an Error chain. Frames are added innermost first through add_frame, and each one is
 * stamped with a source location. Expected texts read those locations back from the built error,
 * and mask_locations blanks them where a report is compared with fixed text.
 */
#include "common/record_error.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <source_location>
#include <string>
#include <vector>

#include "common/error.h"
#include "tests/support/expected_text.h"

namespace marrowline {
namespace {

using test::kBold;
using test::kPlain;

// Rules that open and close a context block, wrapped in the newlines the block puts around them so
// they concatenate straight into expected strings.
const std::string kOpenRule = "\n" + test::backtrace_open_rule() + "\n\n";
const std::string kCloseRule = "\n" + test::backtrace_close_rule() + "\n\n";

// Adds one frame per pair in order, so the first pair becomes frames[0], the innermost; every
// frame records the location of the add_frame call in this loop.
RecordError framed(RecordError inner, const std::vector<std::pair<std::string_view, std::string_view>>& fields) {
  for (const auto& [field, type] : fields) inner.add_frame(field, type, std::source_location::current());
  return inner;
}

TEST(RecordErrorDisplay, PlainForms) {
  struct Case {
    const char* name;
    RecordError error;
    std::string expected;
  };
  // Invalid positions print as lower-case hex with a 0x prefix and no padding: 28 becomes 0x1c,
  // 4096 becomes 0x1000, and the largest 64-bit value shows all sixteen digits.
  const Case cases[] = {
      {"short read", RecordError::short_read(), "failed to fill whole buffer"},
      {"short byte run", RecordError::short_byte_run(), "not enough bytes in reader"},
      {"bad seek", RecordError::bad_seek(), "invalid seek to a negative or overflowing position"},
      {"os error", RecordError::os("Is a directory (os error 21)"), "Is a directory (os error 21)"},
      {"invalid at 0", RecordError::invalid(0, "Unsupported PString length size"), "Unsupported PString length size at 0x0"},
      {"invalid at 28", RecordError::invalid(28, "Unsupported PString length size"), "Unsupported PString length size at 0x1c"},
      {"invalid at 0x2C is lower case", RecordError::invalid(0x2C, "bad"), "bad at 0x2c"},
      {"invalid at 4096", RecordError::invalid(4096, "bad"), "bad at 0x1000"},
      {"invalid at the top", RecordError::invalid(0xFFFFFFFFFFFFFFFFu, "bad"), "bad at 0xffffffffffffffff"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(c.error.is_context());
    EXPECT_EQ(display(c.error), c.expected);
  }
}

TEST(RecordErrorDisplay, ContextBlockByteForByte) {
  struct Case {
    const char* name;
    RecordError error;
    std::string expected;
  };
  const auto one = framed(RecordError::short_read(), {{"x", "Vector3"}});
  const auto three = framed(RecordError::invalid(0x1c, "Unsupported PString length size"),
                            {{"z", "Vector3"}, {"origin", "Frame"}, {"frame", "LocationType"}});
  const Case cases[] = {
      {"one frame", one,
       kOpenRule + " 0: " + kBold + kBold + "Error: failed to fill whole buffer" + kPlain + "\n           " + kBold +
           "While parsing field 'x' in Vector3" + kPlain + kPlain + "\n     at " + one.frames[0].location + "\n" + kCloseRule},
      {"three frames over an invalid value", three,
       kOpenRule + " 0: " + kBold + kBold + "Error: Unsupported PString length size at 0x1c" + kPlain + "\n           " + kBold +
           "While parsing field 'z' in Vector3" + kPlain + kPlain + "\n     at " + three.frames[0].location + "\n" +
           " 1: " + kBold + "While parsing field 'origin' in Frame" + kPlain + "\n     at " + three.frames[1].location + "\n" +
           " 2: " + kBold + "While parsing field 'frame' in LocationType" + kPlain + "\n     at " + three.frames[2].location +
           "\n" + kCloseRule},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(display(c.error), c.expected);
  }
}

TEST(RecordErrorDisplay, AddFrameKeepsInnermostFirstAndRecordsTheDeclaration) {
  auto e = RecordError::short_read();
  const auto here = std::source_location::current();
  e.add_frame("y", "Vector3", here);
  e.add_frame("origin", "Frame", here);
  ASSERT_EQ(e.frames.size(), 2u);
  EXPECT_EQ(e.frames[0].message, "While parsing field 'y' in Vector3");
  EXPECT_EQ(e.frames[1].message, "While parsing field 'origin' in Frame");
  // A location is the file name and line of the given source_location joined by a colon.
  EXPECT_EQ(e.frames[0].location, fmt::format("{}:{}", here.file_name(), here.line()));
  // The inner error stays what it was: frames never nest one Context in another.
  EXPECT_EQ(e.kind, RecordError::Kind::Io);
  EXPECT_EQ(e.message, "failed to fill whole buffer");
}

// Keeps the report's lines and newlines as they are but turns any line whose first non-space text
// starts with 'at ' into its indent plus 'at <location>'; for example '     at x.cpp:12' becomes '
// at <location>', while empty lines pass through unchanged.
std::string mask_locations(const std::string& report) {
  std::string out;
  std::size_t start = 0;
  while (start < report.size()) {
    auto end = report.find('\n', start);
    if (end == std::string::npos) end = report.size();
    auto line = report.substr(start, end - start);
    const auto text = line.find_first_not_of(' ');
    if (text != std::string::npos && line.compare(text, 3, "at ") == 0) line = line.substr(0, text) + "at <location>";
    out += line;
    // A newline is written back only where one was found, so a report without a final newline
    // gains none.
    if (end < report.size()) out += '\n';
    start = end + 1;
  }
  return out;
}

TEST(RecordErrorDisplay, ShortArchiveHeaderFailureReport) {
  auto e = RecordError::short_read();
  e.add_frame("subset", "DatHeader", std::source_location::current());
  // The archive error shows the record error inside its own text and again as the next cause.
  const Error chain{{"open dat_short_cell/client_cell_1.dat", fmt::format("Binary read error: {}", display(e)), display(e)}};
  const auto report = render_failure_report(chain);
  EXPECT_EQ(mask_locations(report), test::kShortCellHeaderReport);
  // Masking hides the real location, so this checks separately that the unmasked report names this
  // file.
  EXPECT_NE(report.find(" at tests/common/record_error_test.cpp:"), std::string::npos);
}

}  // namespace
}  // namespace marrowline
