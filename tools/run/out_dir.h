#pragma once
// The output folder: made with its missing parents, then held open, and locked, by this run alone.

#include <filesystem>

#include "common/error.h"
#include "common/file_io.h"

namespace marrowline::tools {

/// Creates `out` and every missing parent (0777 less the umask); an existing folder is accepted as
/// it is. Fails with "create --out `{}`" over mkdir's own error, so an existing file that is not a
/// folder gives "File exists" where it stands and "Not a directory" below it.
[[nodiscard]] Result<void> create_out_dir(const std::filesystem::path& out);

/// Opens the folder `out` as the handle that every output of the run goes through, and takes an
/// exclusive lock on the folder itself, held by that handle until it is closed or the process
/// ends, however it ends. Another run holding it gives "output folder `{}` is in use by another
/// run". A folder that can be searched but not read cannot be locked: the run goes on after a
/// warning, through a handle that only finds the folder's entries. Where the file system cannot
/// lock, the run goes on after a debug line. A folder that cannot be opened at all gives
/// "create --out `{}`" over the OS error.
[[nodiscard]] Result<OpenFile> hold_out_dir(const std::filesystem::path& out);

}  // namespace marrowline::tools
