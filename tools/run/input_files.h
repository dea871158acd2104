#pragma once
// The files a run reads, noted before its first output is written so that no output is ever
// written over one of them.

#include <cstdint>
#include <span>
#include <vector>

#include "tools/outputs/output_file.h"
#include "tools/run/cli.h"

namespace marrowline::tools {

/// The identities of the three archives in `--dat-dir`, the setup table, the landblock list of an
/// "@" specification and the spawn lists of `landblocks` that could be an output (see the
/// definition). A file that cannot be examined is left out. Files are examined, never read.
[[nodiscard]] std::vector<FileIdentity> identify_inputs(const Cli& cli, std::span<const std::uint16_t> landblocks);

}  // namespace marrowline::tools
