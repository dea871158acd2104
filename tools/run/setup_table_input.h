#pragma once
// The setup table as the run takes it in: one open of `--setup-table-path`, one whole read, and
// the table and the digest both made from those same bytes, so that another process swapping the
// path meanwhile can neither make the run wait on a FIFO nor record another file's digest.

#include <filesystem>
#include <string>

#include "common/error.h"
#include "tools/inputs/setup_table.h"

namespace marrowline::tools {

struct SetupTableInput {
  WcidToSetup table;
  /// The digest text of the bytes the table was parsed from.
  std::string digest;
};

/// Opens the table once without waiting (a FIFO does not block the open) and hands the descriptor
/// to `read_setup_table`. A path that cannot be opened gives "--setup-table-path `{}` is not a
/// regular file" unless it names a regular file, which gives the table's read error instead.
[[nodiscard]] Result<SetupTableInput> load_setup_table(const std::filesystem::path& path);

/// Reads the table from `fd`, open on the file `path` names: "--setup-table-path `{}` is not a
/// regular file" when the descriptor is not one, then the read and parse errors of the table.
[[nodiscard]] Result<SetupTableInput> read_setup_table(int fd, const std::filesystem::path& path);

}  // namespace marrowline::tools
