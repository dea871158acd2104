/*
 * Checks DatError's renderings: the display text, the optional source text of variants that wrap
 * an inner error, the message chain built by to_error, and a debug form. The chain is expected to
 * be the display followed by the source when there is one, so variants without a source give a
 * one-entry chain.
 */
#include "dat/error.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace marrowline::dat {
namespace {

TEST(DatError, DisplaysAndCauses) {
  struct Case {
    const char* name;
    DatError error;
    std::string display;
    std::optional<std::string> source;
  };
  // File IDs print as eight upper-case hex digits with leading zeros, unlike the lower-case
  // unpadded positions of RecordError. The I/O, binary-read and path variants expose their inner
  // error as the source, and a path byte that is not UTF-8 shows as the replacement character.
  const Case cases[] = {
      {"io at end of file", IoError::unexpected_eof(), "IO error: failed to fill whole buffer",
       "failed to fill whole buffer"},
      {"io from the os", IoError::from_errno(5), "IO error: Input/output error (os error 5)",
       "Input/output error (os error 5)"},
      {"bin read", RecordError::short_read(), "Binary read error: failed to fill whole buffer",
       "failed to fill whole buffer"},
      {"bin read of a rejected value", RecordError::invalid(28, "Unsupported PString length size"),
       "Binary read error: Unsupported PString length size at 0x1c", "Unsupported PString length size at 0x1c"},
      {"not found", DatError::NotFound{0x01234567}, "File ID 01234567 not found in provider", std::nullopt},
      {"not found, all bits", DatError::NotFound{0xFFFFFFFF}, "File ID FFFFFFFF not found in provider", std::nullopt},
      {"not found keeps leading zeros", DatError::NotFound{0x00000001}, "File ID 00000001 not found in provider",
       std::nullopt},
      {"duplicate id", DatError::DuplicateId{0xAB}, "Duplicate File ID 000000AB detected", std::nullopt},
      {"duplicate namespaced id", DatError::DuplicateNamespacedId{"portal", 0x0600001F},
       "Duplicate namespaced file portal:0600001F detected", std::nullopt},
      {"invalid magic", DatError::InvalidMagic{"QQ"}, "Invalid magic for format: QQ", std::nullopt},
      {"unsupported version", DatError::UnsupportedVersion{10}, "Unsupported version: 10", std::nullopt},
      {"invalid namespace", DatError::InvalidNamespace{"a:b"}, "Invalid namespace: a:b", std::nullopt},
      {"corruption", DatError::Corruption{"node loops"}, "Corruption detected: node loops", std::nullopt},
      {"decompression failed", DatError::DecompressionFailed{0x0000ABCD}, "Failed to recover compressed file 0000ABCD",
       std::nullopt},
      {"path error", DatError::PathError{"dat/none.dat", IoError::from_errno(2)},
       "Failed to open file at dat/none.dat: No such file or directory (os error 2)",
       "No such file or directory (os error 2)"},
      {"path error with a path that is not UTF-8", DatError::PathError{"d/a\xff.dat", IoError::from_errno(2)},
       "Failed to open file at d/a\uFFFD.dat: No such file or directory (os error 2)",
       "No such file or directory (os error 2)"},
      {"other", DatError::Other{"odd"}, "Other error: odd", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(display(c.error), c.display);
    EXPECT_EQ(source_display(c.error), c.source);
    // to_error must yield the display text, then the source text when present, as its chain.
    const Error chain = to_error(c.error);
    std::vector<std::string> expected{c.display};
    if (c.source) expected.push_back(*c.source);
    EXPECT_EQ(chain.chain, expected);
  }
}

TEST(DatError, DebugRendering) {
  struct Case {
    const char* name;
    DatError error;
    std::string debug;
  };
  // In the debug form, a variant with an unnamed payload puts it in parentheses, with numbers in
  // decimal (0x0000ABCD shows as 43981) and text quoted. Named fields go in braces, and inner
  // errors are rendered the same way inside them.
  const Case cases[] = {
      {"unnamed number in decimal", DatError::NotFound{0x0000ABCD}, "NotFound(43981)"},
      {"unnamed text", DatError::Corruption{"x"}, "Corruption(\"x\")"},
      {"named fields", DatError::DuplicateNamespacedId{"portal", 7},
       "DuplicateNamespacedId { namespace: \"portal\", file_id: 7 }"},
      {"path and source", DatError::PathError{"a.dat", IoError::from_errno(2)},
       "PathError { path: \"a.dat\", source: IoError { os_code: 2, message: \"No such file or directory (os error "
       "2)\" } }"},
      {"io", IoError::unexpected_eof(), "Io(IoError { os_code: 0, message: \"failed to fill whole buffer\" })"},
      {"bin read", RecordError::invalid(4, "bad"),
       "BinRead(RecordError { kind: Invalid, message: \"bad\", position: 4, frames: [] })"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(debug(c.error), c.debug);
  }
}

}  // namespace
}  // namespace marrowline::dat
