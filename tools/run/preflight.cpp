/*
 * Checks a DAT folder before anything is baked. The path must be a folder, each base archive a
 * regular file, and no entry may show signs of modding: a non-empty custom_textures folder, an
 * "iter-" prefix or a ".hvproj" suffix. Only then are the archives opened, each record id checked
 * against the modder-allocated range, and each file digested with SHA-256. The first failure is
 * returned as an error. On success, the first two databases and all three digests are handed back
 * in kBaseArchives order.
 */
#include "tools/run/preflight.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "common/file_io.h"
#include "common/sha256.h"
#include "dat/base_archives.h"
#include "dat/error.h"
#include "tools/run/folder_listing.h"

namespace marrowline::tools {

namespace {

constexpr std::string_view kRefusal = " \u2014 bake refuses to run against custom DATs";

// A custom_textures entry passes only when it lists as an empty folder.
Result<void> check_custom_textures(const std::filesystem::path& path) {
  // An entry that cannot be listed as a folder fails with the listing's OS error.
  auto dir = FolderListing::open(path);
  if (!dir) return std::unexpected(Error::os(dir.error()));
  auto first = dir->next();
  // An error while reading the first entry counts as "yields something" as much as an entry does.
  if (!first || first->has_value()) {
    return std::unexpected(Error::msg(fmt::format(
        "--dat-dir contains non-empty `custom_textures/`{}", kRefusal)));
  }
  return {};
}

Result<void> scan_folder(const std::filesystem::path& dat_dir) {
  auto dir = FolderListing::open(dat_dir);
  if (!dir) {
    return std::unexpected(context(Error::os(dir.error()), fmt::format("read --dat-dir `{}`", path_text(dat_dir))));
  }
  // Entries are checked as they are listed, so only the first marker found is reported, in listing
  // order.
  while (true) {
    auto entry = dir->next();
    if (!entry) return std::unexpected(Error::os(entry.error()));
    if (!entry->has_value()) return {};
    const std::string name = path_text((*entry)->name);
    if (name == "custom_textures") {
      if (auto ok = check_custom_textures(dat_dir / (*entry)->name); !ok) return ok;
    }
    // Any entry type is refused, for example a file "iter-3" or one named just "iter-".
    if (name.starts_with("iter-")) {
      return std::unexpected(Error::msg(fmt::format("--dat-dir contains modder-iteration marker `{}`{}", name, kRefusal)));
    }
    if (name.ends_with(".hvproj")) {
      return std::unexpected(Error::msg(fmt::format("--dat-dir contains Halvane project file `{}`{}", name, kRefusal)));
    }
  }
}

Result<void> check_archive_file(const std::filesystem::path& dat_dir, std::string_view name) {
  const auto path = dat_dir / name;
  // stat follows symbolic links, so a link to a regular archive file passes.
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) {
    return std::unexpected(context(Error::os(errno), fmt::format("stat {} at `{}`", name, path_text(path))));
  }
  if (!S_ISREG(st.st_mode)) {
    // Only is_dir varies in this text, so a fifo or device also shows is_dir: false.
    return std::unexpected(Error::msg(fmt::format(
        "--dat-dir: `{}` is not a regular file (got file_type=FileType {{ is_file: false, is_dir: {}, "
        "is_symlink: false, .. }})",
        path_text(path), S_ISDIR(st.st_mode))));
  }
  return {};
}

Result<void> refuse_modder_ids(const dat::DatDatabase& db, std::string_view label) {
  // The smallest such id is reported, so the message does not depend on the iteration order of
  // db.files. For example, 0x05FF1234 counts as modder-allocated, while 0x00FF1234 (top byte 0)
  // does not.
  std::optional<std::uint32_t> smallest;
  for (const auto& [id, entry] : db.files) {
    if (is_modder_allocated(id) && (!smallest || id < *smallest)) smallest = id;
  }
  if (smallest) {
    return std::unexpected(Error::msg(fmt::format(
        "--dat-dir contains modder-allocated record 0x{:08X} in {}{}", *smallest, label, kRefusal)));
  }
  return {};
}

}  // namespace

Result<DatDirCheck> preflight(const std::filesystem::path& dat_dir) {
  if (!names_folder(dat_dir)) {
    return std::unexpected(Error::msg(fmt::format("--dat-dir `{}` is not a directory", path_text(dat_dir))));
  }
  // Every archive is checked before the scan and before any is opened, so a missing archive is
  // reported ahead of modding signs.
  for (const auto& a : dat::kBaseArchives) {
    if (auto ok = check_archive_file(dat_dir, a.file_name); !ok) return std::unexpected(std::move(ok.error()));
  }
  if (auto ok = scan_folder(dat_dir); !ok) return std::unexpected(std::move(ok.error()));

  std::vector<dat::DatDatabase> dbs;
  dbs.reserve(dat::kBaseArchives.size());
  for (const auto& a : dat::kBaseArchives) {
    const auto path = dat_dir / a.file_name;
    auto db = dat::DatDatabase::open(path);
    if (!db) return std::unexpected(context(dat::to_error(db.error()), fmt::format("open {}", path_text(path))));
    dbs.push_back(std::move(*db));
  }
  // Ids are checked only after all three archives open, so an archive that fails to open is
  // reported before a modder record in an earlier one.
  for (std::size_t i = 0; i < dat::kBaseArchives.size(); ++i) {
    if (auto ok = refuse_modder_ids(dbs[i], dat::kBaseArchives[i].label); !ok) {
      return std::unexpected(std::move(ok.error()));
    }
  }
  std::array<std::string, 3> hashes;
  for (std::size_t i = 0; i < dat::kBaseArchives.size(); ++i) {
    auto h = sha256_file(dat_dir / dat::kBaseArchives[i].file_name);
    if (!h) return std::unexpected(std::move(h.error()));
    hashes[i] = std::move(*h);
  }
  // The local archive is only needed for the scan and the digest; it closes when dbs goes.
  return DatDirCheck{std::move(dbs[0]), std::move(dbs[1]), std::move(hashes[0]), std::move(hashes[1]),
                     std::move(hashes[2])};
}

}  // namespace marrowline::tools
