/*
 * Builds the name in one pass: a skipped run becomes an underscore only when a kept character
 * follows earlier output, so input with no letters or digits gives an empty name.
 */
#include "tests/support/case_name.h"

namespace marrowline::test {

std::string case_name(std::string_view description) {
  std::string out;
  bool gap = false;
  for (const char ch : description) {
    const bool keep = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9');
    if (!keep) {
      gap = true;
      continue;
    }
    if (gap && !out.empty()) out += '_';
    gap = false;
    out += ch;
  }
  return out;
}

}  // namespace marrowline::test
