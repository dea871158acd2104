#pragma once
// Whole-file writes that a failure leaves undone: a file written in one go (a digest file, the
// source manifest) must, when the write fails, be the older file byte for byte, never a cut or
// mixed one.

#include <string_view>

#include "common/error.h"
#include "tools/outputs/output_file.h"
#include "tools/outputs/output_folder.h"

namespace marrowline::tools {

/// Whether `write_in_place` claims the blocks for the bytes past the older length before writing.
enum class ClaimRoom {
  kAhead,
  /// For a text far smaller than a block, which a file system gives a block for whole or not at
  /// all: the claim would cost every one of many small files a second allocation step for nothing.
  kNo,
};

/// Writes `text` over `out` from its first byte and sets its length to the text's, never emptying
/// it first. What can fail is tried before the first byte changes: the file-size limit, and, as
/// `claim` says, room for the bytes past the older length. A failure is the bare OS error.
[[nodiscard]] Result<void> write_in_place(const OutputFile& out, std::string_view text, ClaimRoom claim);

/// Replaces the bytes of `name` in `folder` with `text`, creating it when absent, through the
/// checks of `OutputFolder::open_output`. A failure of the open, the write or the close gives
/// "{context_verb} {path}" over the OS error, and leaves an older file as it was, or no file where
/// there was none.
[[nodiscard]] Result<void> write_whole_file(const OutputFolder& folder, std::string_view name, std::string_view text,
                                            std::string_view context_verb);

}  // namespace marrowline::tools
