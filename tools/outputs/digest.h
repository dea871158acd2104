#pragma once
// The ".sha256" digest file beside each JSON Lines output: the digest text of the output as it
// lies on disk, and one line feed.

#include <string>
#include <string_view>

#include "common/error.h"
#include "tools/outputs/output_file.h"

namespace marrowline::tools {

/// The name of the digest file beside the output named `data_name`.
[[nodiscard]] std::string digest_file_name(std::string_view data_name);

/// Writes `digest_text` and a line feed over `digest` in place, then closes it: the digest file
/// is either the older one, as it was, or the whole new digest, never a cut one. A failed write or
/// close is the bare OS error.
[[nodiscard]] Result<void> write_digest_file(OutputFile digest, std::string_view digest_text);

}  // namespace marrowline::tools
