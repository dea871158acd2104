#pragma once
// Opening an output file for rewriting. An output is only ever rewritten in place: never through
// a symbolic or hard link, never into something that is not a regular file, never over one of
// the run's inputs. The checks look at the opened descriptor, not at the name, so nothing can be
// swapped in between the check and the write.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"

namespace marrowline::tools {

/// A file the run reads and so must never write.
struct FileIdentity {
  /// The path as the user gave it, as text for messages.
  std::string shown;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
};

/// The identity of the file at `path` after following links; nothing when it cannot be examined.
[[nodiscard]] std::optional<FileIdentity> identify_file(const std::filesystem::path& path);

/// Orders identities for the lookup of `open_output`: by device and inode, and among equal ones
/// (one file named twice) in the order they were noted, so the first name is the one reported.
void order_by_identity(std::vector<FileIdentity>& inputs);

/// What `open_output` does with a file that is there and with one that is not.
enum class OutputOpen {
  /// Creates a missing file, empties an existing one: the plain rewrite.
  kCreateEmptied,
  /// Creates a missing file, keeps an existing one's bytes: for a caller that has more to check,
  /// or other files to empty, before the older bytes may go.
  kCreateKeeping,
};

/// Opens `path` write-only as `how` says, creating it with 0666 before the umask. Refuses, without
/// changing anything, a symbolic link, anything but a regular file, a file with more than one hard
/// link and a file that is one of `inputs`, which `order_by_identity` has ordered. Any other
/// failure to open gives "{context_verb} {path}" over the OS error. The caller owns the descriptor
/// it returns. `older_size`, when given, receives the length the file had when it was opened.
[[nodiscard]] Result<int> open_output(const std::filesystem::path& path, std::span<const FileIdentity> inputs,
                                      std::string_view context_verb, OutputOpen how = OutputOpen::kCreateEmptied,
                                      std::int64_t* older_size = nullptr);

/// Empties an output that `open_output` opened keeping its `older_size` bytes; "{context_verb}
/// {path}" over the OS error on failure, as the open itself would have given.
[[nodiscard]] Result<void> empty_output(int fd, std::int64_t older_size, const std::filesystem::path& path,
                                        std::string_view context_verb);

}  // namespace marrowline::tools
