#pragma once
// One bake from parsed options to the summary line.

#include "common/error.h"
#include "tools/run/cli.h"

namespace marrowline::tools {

/// Runs every step after option parsing and logger set-up; the error, if any, ends the run. A
/// failed allocation comes back as the error "out of memory while {step}", not as an exception.
[[nodiscard]] Result<void> run(const Cli& cli);

}  // namespace marrowline::tools
