#include "tools/outputs/output_file.h"

#include <sys/stat.h>

#include <algorithm>

namespace marrowline::tools {

namespace {

// Device first, then inode: the order the lookup of an output relies on.
[[nodiscard]] bool identity_less(const FileIdentity& a, const FileIdentity& b) {
  return a.device != b.device ? a.device < b.device : a.inode < b.inode;
}

}  // namespace

std::optional<FileIdentity> identify_file(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileIdentity{path_text(path), static_cast<std::uint64_t>(st.st_dev),
                      static_cast<std::uint64_t>(st.st_ino)};
}

void order_by_identity(std::vector<FileIdentity>& inputs) {
  std::stable_sort(inputs.begin(), inputs.end(), identity_less);
}

const FileIdentity* find_input(const std::vector<FileIdentity>& inputs, std::uint64_t device, std::uint64_t inode) {
  // Every output of a run asks, and a spawns folder made of links gives an input per landblock.
  const FileIdentity opened{{}, device, inode};
  const auto input = std::lower_bound(inputs.begin(), inputs.end(), opened, identity_less);
  return input != inputs.end() && !identity_less(opened, *input) ? &*input : nullptr;
}

}  // namespace marrowline::tools
