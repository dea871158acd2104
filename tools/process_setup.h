#pragma once
// What the process fixes about its surroundings before anything else runs.

#include "common/error.h"

namespace marrowline::tools {

/// Opens each of descriptors 0, 1 and 2 that is closed on /dev/null, so that no file the run
/// opens later takes its number and receives what is meant for standard output or error; and
/// ignores SIGPIPE, so that a reader of standard error going away costs the run its log lines,
/// not its outputs; and ignores SIGXFSZ, so that a write past the file-size limit fails (EFBIG)
/// like any other write. Before all that it sets aside a little memory that the first failed
/// allocation releases just before std::bad_alloc is thrown, so that the exception and the
/// report of whoever catches it find memory; a failed allocation after that writes
/// "Error: out of memory" and ends the process with status 1. Fails only when /dev/null cannot be
/// opened.
[[nodiscard]] Result<void> prepare_process();

}  // namespace marrowline::tools
