#pragma once
// What one run is asked to do: the command line as the options parse leaves it.

#include <filesystem>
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

}  // namespace marrowline::tools
