#include "tools/inputs/json_error.h"

#include <fmt/format.h>

namespace marrowline::tools {

std::string describe(const JsonError& error) {
  return fmt::format("{} at line {} column {}", error.reason, error.line, error.column);
}

}  // namespace marrowline::tools
