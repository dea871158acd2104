#include "tools/outputs/manifest_file.h"

#include <unistd.h>

#include <cerrno>

#include <fmt/format.h>

#include "common/sha256.h"
#include "tools/outputs/digest.h"

namespace marrowline::tools {

Result<ManifestFile> ManifestFile::create(const OutputFolder& folder, std::string_view name) {
  // The output is checked first, so its refusal or failure is the one reported; read as well as
  // written, so its digest comes from the very file written, whatever its name stands for by then.
  auto opened = folder.open_output(name, "create", OutputFolder::Access::kReadWrite);
  if (!opened) return std::unexpected(std::move(opened.error()));
  auto digest = folder.open_output(digest_file_name(name), "create", OutputFolder::Access::kWrite);
  if (!digest) return std::unexpected(std::move(digest.error()));
  const auto older_size = opened->older_size;
  return ManifestFile(BufferedFile(std::move(opened->file)), older_size, std::move(*digest), folder, name);
}

Result<void> ManifestFile::finish() {
  if (auto ok = file_.flush(); !ok) return ok;
  // Cuts what is left of a longer older output; any other has the written length already. A file
  // written over and cut costs the file system far less than one emptied first, which it must
  // free and then, on close, force out to the disk.
  if (file_.written() < older_size_ && ::ftruncate(file_.fd(), static_cast<off_t>(file_.written())) != 0) {
    return std::unexpected(Error::os(errno));
  }
  auto digest = sha256_descriptor(file_.fd());
  if (!digest) {
    return std::unexpected(
        context(std::move(digest.error()), fmt::format("sha256 {}", path_text(folder_->path_of(name_)))));
  }
  // Closed before the digest is written: a close that fails may mean bytes that never landed, and
  // no digest may vouch for them.
  if (auto ok = file_.close(); !ok) return ok;
  return write_digest_file(std::move(digest_), *digest);
}

}  // namespace marrowline::tools
