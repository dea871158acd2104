#include "tools/outputs/manifest_file.h"

#include "tools/outputs/digest.h"

namespace marrowline::tools {

Result<ManifestFile> ManifestFile::create(const std::filesystem::path& path,
                                            std::span<const FileIdentity> inputs) {
  // The output is checked first, so its refusal or failure is the one reported, and the digest
  // file is created or emptied before the older output loses a byte: a run that stops anywhere
  // after this leaves an empty digest file, which vouches for nothing. Opening the digest file
  // here, not after the output is written, keeps the count of opens per output as it was.
  std::int64_t older_size = 0;
  auto opened = open_output(path, inputs, "create", OutputOpen::kCreateKeeping, &older_size);
  if (!opened) return std::unexpected(std::move(opened.error()));
  OpenFile file{*opened};
  auto digest = open_digest_file(path, inputs);
  if (!digest) return std::unexpected(std::move(digest.error()));
  if (auto emptied = empty_output(file.fd, older_size, path, "create"); !emptied) {
    return std::unexpected(std::move(emptied.error()));
  }
  return ManifestFile(BufferedFile(std::move(file)), std::move(*digest), path, inputs);
}

Result<void> ManifestFile::finish() {
  // Closed before it is hashed: a close that fails may mean bytes that never landed, and no
  // digest may vouch for them.
  if (auto ok = file_.close(); !ok) return ok;
  return write_digest_file(path_, inputs_, std::move(digest_));
}

}  // namespace marrowline::tools
