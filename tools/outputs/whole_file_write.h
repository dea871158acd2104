#pragma once
// A whole-file write that a failure leaves undone: a file written once at the end of a run (the
// source manifest) must, when the write fails, stay the older file byte for byte, never a cut or
// emptied one.

#include <filesystem>
#include <span>
#include <string_view>

#include "common/error.h"
#include "tools/outputs/output_file.h"

namespace marrowline::tools {

/// Replaces the bytes of `path` with `text`, creating it when absent, through the checks of
/// `open_output` (never through a link, never over one of `inputs`). Over an older, non-empty file
/// what can fail is tried before the first older byte changes: the file-size limit and the room
/// for the new length. A failure there, of a write or of the close gives "{context_verb} {path}"
/// over the OS error.
[[nodiscard]] Result<void> write_whole_file(const std::filesystem::path& path, std::string_view text,
                                            std::string_view context_verb, std::span<const FileIdentity> inputs);

}  // namespace marrowline::tools
