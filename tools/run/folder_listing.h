#pragma once
// One folder's entries, read one at a time, with the OS error of a failed open or read.

#include <dirent.h>

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

namespace marrowline::tools {

struct FolderEntry {
  std::string name;
  /// What the listing says the entry is (DT_DIR, DT_LNK, ...): DT_UNKNOWN where the file system
  /// does not tell.
  unsigned char type = DT_UNKNOWN;
};

class FolderListing {
 public:
  /// Opens the listing of `folder`; the error is the OS error.
  [[nodiscard]] static std::expected<FolderListing, int> open(const std::filesystem::path& folder);

  FolderListing(FolderListing&& other) noexcept : dir_(std::exchange(other.dir_, nullptr)) {}
  FolderListing(const FolderListing&) = delete;
  FolderListing& operator=(const FolderListing&) = delete;
  FolderListing& operator=(FolderListing&&) = delete;
  ~FolderListing();

  /// The next entry other than "." and "..", nothing at the end, or the OS error of a failed read.
  [[nodiscard]] std::expected<std::optional<FolderEntry>, int> next();

 private:
  explicit FolderListing(DIR* dir) : dir_(dir) {}
  DIR* dir_;
};

}  // namespace marrowline::tools
