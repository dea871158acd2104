#include "tools/run/input_files.h"

#include <dirent.h>

#include <array>
#include <cerrno>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "dat/base_archives.h"
#include "tools/inputs/landblock_spec.h"
#include "tools/inputs/spawn_list.h"

namespace marrowline::tools {

namespace {

// The entries of the spawns folder that may be symbolic links: those it lists as links and those
// whose type it does not tell. Nothing when the folder cannot be listed (it may still be
// searchable): then any list may be one.
std::optional<std::unordered_set<std::string>> possible_links(const std::filesystem::path& dir) {
  DIR* listing = ::opendir(dir.c_str());
  if (listing == nullptr) return std::nullopt;
  std::unordered_set<std::string> names;
  bool complete = true;
  while (true) {
    errno = 0;
    const dirent* entry = ::readdir(listing);
    if (entry == nullptr) {
      complete = errno == 0;
      break;
    }
    if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) names.emplace(entry->d_name);
  }
  ::closedir(listing);
  if (!complete) return std::nullopt;
  return names;
}

}  // namespace

std::vector<FileIdentity> identify_inputs(const Cli& cli, std::span<const std::uint16_t> landblocks) {
  std::vector<FileIdentity> inputs;
  const auto note = [&inputs](const std::filesystem::path& path) {
    if (auto id = identify_file(path)) inputs.push_back(std::move(*id));
  };
  for (const auto& archive : dat::kBaseArchives) note(cli.dat_dir / archive.file_name);
  note(cli.setup_table_path);
  if (const auto list = landblock_list_path(cli.landblocks)) note(std::filesystem::path(*list));

  // A spawn list can be an output only through a symbolic link. Under its own name it is another
  // folder entry than every output, so it shares an output's file only as a second hard link, and
  // an output with two links is refused anyway. One listing of the folder finds the links, where
  // examining every list would cost a system call for each of up to 65,025 landblocks.
  if (const auto links = possible_links(cli.spawns_dir); !links || !links->empty()) {
    // A list may name a landblock many times; its spawn list is one file.
    std::vector<bool> noted(std::size_t{1} << 16, false);
    for (const auto lb : landblocks) {
      if (noted[lb]) continue;
      noted[lb] = true;
      const auto name = spawn_list_name(lb);
      if (!links || links->contains(name)) note(cli.spawns_dir / name);
    }
  }
  order_by_identity(inputs);
  return inputs;
}

}  // namespace marrowline::tools
