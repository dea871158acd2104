#pragma once
// The command line: the command's definition, its parse into `Cli`, and the help, version and
// usage-error texts the parse prints before the run begins.

#include <expected>
#include <filesystem>
#include <iosfwd>
#include <string>

namespace marrowline::tools {

/// The parsed command line; every field is filled after a successful parse.
struct Cli {
  /// Folder holding the three base archives (`--dat-dir`), bytes as the OS handed them over.
  std::filesystem::path dat_dir;
  /// The landblock specification (`--landblocks`), as written; valid UTF-8, possibly empty.
  std::string landblocks;
  /// The region record id as hex text (`--region-did`), "0x13000000" when not given.
  std::string region_did;
  /// Folder of the per-landblock spawn lists (`--spawns-dir`).
  std::filesystem::path spawns_dir;
  /// The wcid-to-setup table file (`--setup-table-path`).
  std::filesystem::path setup_table_path;
  /// Output folder (`--out`), created by the run.
  std::filesystem::path out;
  /// Whether the sky chain step runs (`--sky`).
  bool sky = false;
  /// Whether information lines and progress lines are logged (`--verbose`).
  bool verbose = false;
};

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
