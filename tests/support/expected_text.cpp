#include "tests/support/expected_text.h"

namespace marrowline::test {

std::string repeated(std::string_view unit, std::size_t times) {
  std::string out;
  out.reserve(unit.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += unit;
  return out;
}

std::string backtrace_open_rule() {
  return " \u257A" + repeated("\u2501", 20) + "\u2505 Backtrace \u2505" + repeated("\u2501", 20) + "\u2578";
}

std::string backtrace_close_rule() { return " \u257A" + repeated("\u2501", 53) + "\u2578"; }

}  // namespace marrowline::test
