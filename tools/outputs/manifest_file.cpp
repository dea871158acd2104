#include "tools/outputs/manifest_file.h"

#include "tools/outputs/digest.h"

namespace marrowline::tools {

Result<ManifestFile> ManifestFile::create(const std::filesystem::path& path,
                                            std::span<const FileIdentity> inputs) {
  auto file = BufferedFile::create(path, inputs);
  if (!file) return std::unexpected(std::move(file.error()));
  return ManifestFile(std::move(*file), path, inputs);
}

Result<void> ManifestFile::finish() {
  // Closed before it is hashed: a close that fails may mean bytes that never landed, and no
  // digest may vouch for them.
  if (auto ok = file_.close(); !ok) return ok;
  return write_digest_file(path_, inputs_);
}

}  // namespace marrowline::tools
