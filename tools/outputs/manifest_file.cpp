#include "tools/outputs/manifest_file.h"

#include "tools/outputs/digest.h"

namespace marrowline::tools {

Result<ManifestLines> ManifestLines::create(const std::filesystem::path& path,
                                            std::span<const FileIdentity> inputs) {
  auto file = BufferedFile::create(path, inputs);
  if (!file) return std::unexpected(std::move(file.error()));
  return ManifestLines(std::move(*file), path, inputs);
}

Result<void> ManifestLines::finish() {
  // Closed before it is hashed: a close that fails may mean bytes that never landed, and no
  // digest may vouch for them.
  if (auto ok = file_.close(); !ok) return ok;
  return write_digest_file(path_, inputs_);
}

}  // namespace marrowline::tools
