/*
 * Builds the texts that tests compare against: a helper that repeats a unit, the rules above and
 * below a backtrace block, and one whole failure report with its bold codes and rules written out.
 */
#include "tests/support/expected_text.h"

namespace marrowline::test {

// A times of 0 gives the empty text; the reserve sizes the buffer once for all the copies.
std::string repeated(std::string_view unit, std::size_t times) {
  std::string out;
  out.reserve(unit.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += unit;
  return out;
}

std::string backtrace_open_rule() {
  // 20 + 13 + 20 heavy-line cells give a 53-cell span between the end marks, the same span as the
  // close rule.
  return " \u257A" + repeated("\u2501", 20) + "\u2505 Backtrace \u2505" + repeated("\u2501", 20) + "\u2578";
}

std::string backtrace_close_rule() { return " \u257A" + repeated("\u2501", 53) + "\u2578"; }

// Each backtrace line opens bold twice and closes it twice, as the report writes its nested
// styles.
const std::string_view kShortCellHeaderReport =
    "Error: open dat_short_cell/client_cell_1.dat\n"
    "\n"
    "Caused by:\n"
    "    0: Binary read error: \n"
    "        ╺━━━━━━━━━━━━━━━━━━━━┅ Backtrace ┅━━━━━━━━━━━━━━━━━━━━╸\n"
    "       \n"
    "        0: \x1b[1m\x1b[1mError: failed to fill whole buffer\x1b[22m\n"
    "                  \x1b[1mWhile parsing field 'subset' in DatHeader\x1b[22m\x1b[22m\n"
    "            at <location>\n"
    "       \n"
    "        ╺━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━╸\n"
    "       \n"
    "       \n"
    "    1: \n"
    "        ╺━━━━━━━━━━━━━━━━━━━━┅ Backtrace ┅━━━━━━━━━━━━━━━━━━━━╸\n"
    "       \n"
    "        0: \x1b[1m\x1b[1mError: failed to fill whole buffer\x1b[22m\n"
    "                  \x1b[1mWhile parsing field 'subset' in DatHeader\x1b[22m\x1b[22m\n"
    "            at <location>\n"
    "       \n"
    "        ╺━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━╸\n"
    "       \n"
    "       \n";

}  // namespace marrowline::test
