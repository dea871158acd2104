#pragma once
// The output folder: made with its missing parents, then held by this run alone.

#include <filesystem>

#include "common/error.h"
#include "common/file_io.h"

namespace marrowline::tools {

/// Creates `out` and every missing parent (0777 less the umask); an existing folder is accepted as
/// it is. Fails with "create --out `{}`" over mkdir's own error, so an existing file that is not a
/// folder gives "File exists" where it stands and "Not a directory" below it.
[[nodiscard]] Result<void> create_out_dir(const std::filesystem::path& out);

/// Takes an exclusive lock on the folder `out` itself, held by the returned descriptor until it is
/// closed or the process ends, however it ends. Another run holding it gives "output folder `{}`
/// is in use by another run". Where the folder cannot be opened or its file system cannot lock,
/// the run goes on unlocked after a debug line, and the descriptor holds nothing.
[[nodiscard]] Result<OpenFile> lock_out_dir(const std::filesystem::path& out);

}  // namespace marrowline::tools
