#pragma once
// What an output file is to the run: the files it must never write (its inputs, known by device
// and inode), and an output once opened, with what it held before.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/file_io.h"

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

/// Orders identities for the lookup of an output: by device and inode, and among equal ones (one
/// file named twice) in the order they were noted, so the first name is the one reported.
void order_by_identity(std::vector<FileIdentity>& inputs);

/// Whether `inputs`, ordered by `order_by_identity`, hold the file of `device` and `inode`: the
/// first name it was noted under, or nothing.
[[nodiscard]] const FileIdentity* find_input(const std::vector<FileIdentity>& inputs, std::uint64_t device,
                                             std::uint64_t inode);

/// An output opened for rewriting in place: its bytes are those of an older run until written over.
struct OutputFile {
  OpenFile file;
  /// The length the file had when it was opened.
  std::uint64_t older_size = 0;
  /// Which file was opened, for telling it from whatever stands under its name later.
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  /// The open made the file; only told when the opener was asked to tell.
  bool created = false;
};

}  // namespace marrowline::tools
