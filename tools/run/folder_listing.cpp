/*
 * Wraps a POSIX directory stream: open makes the only handle, next reads entries one at a time
 * past the dot entries, and the destructor closes it unless a move emptied it.
 */
#include "tools/run/folder_listing.h"

#include <cerrno>
#include <string_view>

namespace marrowline::tools {

std::expected<FolderListing, int> FolderListing::open(const std::filesystem::path& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return std::unexpected(errno);
  return FolderListing(dir);
}

FolderListing::~FolderListing() {
  if (dir_ != nullptr) ::closedir(dir_);
}

std::expected<std::optional<FolderEntry>, int> FolderListing::next() {
  while (true) {
    // readdir tells the end from a failure only through errno.
    errno = 0;
    const dirent* entry = ::readdir(dir_);
    if (entry == nullptr) {
      if (errno != 0) return std::unexpected(errno);
      return std::optional<FolderEntry>{};
    }
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    // The name is copied because the next readdir call may overwrite the entry.
    return std::optional<FolderEntry>{FolderEntry{std::string(name), entry->d_type}};
  }
}

}  // namespace marrowline::tools
