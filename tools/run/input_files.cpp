#include "tools/run/input_files.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "dat/base_archives.h"
#include "tools/inputs/landblock_spec.h"
#include "tools/inputs/spawn_list.h"
#include "tools/run/folder_listing.h"

namespace marrowline::tools {

namespace {

// The entries of the spawns folder that may be symbolic links: those it lists as links and those
// whose type it does not tell. Nothing when the folder cannot be listed (it may still be
// searchable): then any list may be one.
std::optional<std::unordered_set<std::string>> possible_links(const std::filesystem::path& dir) {
  auto listing = FolderListing::open(dir);
  if (!listing) return std::nullopt;
  std::unordered_set<std::string> names;
  while (true) {
    auto entry = listing->next();
    if (!entry) return std::nullopt;
    if (!entry->has_value()) return names;
    if ((*entry)->type == DT_LNK || (*entry)->type == DT_UNKNOWN) names.emplace(std::move((*entry)->name));
  }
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
  return inputs;
}

}  // namespace marrowline::tools
