#pragma once
// Pieces of the texts that tests expect: a unit repeated, the styling and rules of the
// backtrace block that a record error with field frames displays, and one whole report.

#include <cstddef>
#include <string>
#include <string_view>

namespace marrowline::test {

/// Bold on and bold off, as the backtrace block writes them.
inline const std::string kBold = "\x1b[1m";
inline const std::string kPlain = "\x1b[22m";

/// `unit` written `times` times.
[[nodiscard]] std::string repeated(std::string_view unit, std::size_t times);

/// The rule above a backtrace block, " ╺━━…┅ Backtrace ┅━━…╸", without line feeds.
[[nodiscard]] std::string backtrace_open_rule();
/// The rule below a backtrace block, " ╺━━…━━╸", without line feeds.
[[nodiscard]] std::string backtrace_close_rule();

/// The failure report of opening "dat_short_cell/client_cell_1.dat" when the archive ends inside
/// the header's `subset` field. The record error shows inside the archive error's own text and
/// again as the next cause; frame locations are ours, so each "at ..." line reads "at <location>".
extern const std::string_view kShortCellHeaderReport;

}  // namespace marrowline::test
