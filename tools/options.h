#pragma once
// The command line: the command's definition, its parse into `Cli`, and the help, version and
// usage-error texts the parse prints before the run begins.

#include <expected>
#include <iosfwd>

#include "tools/run/cli.h"

namespace marrowline::tools {

/// The parse printed something and the process ends now with `status`: 0 after help or version
/// text on standard output, 2 after a usage error on standard error.
struct EarlyExit {
  int status = 0;
};

inline constexpr int kUsageErrorStatus = 2;

/// Parses the process's arguments (`argv[0]` is the program's path). Help and version go to `out`,
/// usage errors to `err`; on success nothing is printed.
[[nodiscard]] std::expected<Cli, EarlyExit> parse_options(int argc, const char* const* argv, std::ostream& out,
                                                          std::ostream& err);
/// The same with standard output and standard error.
[[nodiscard]] std::expected<Cli, EarlyExit> parse_options(int argc, const char* const* argv);

}  // namespace marrowline::tools
