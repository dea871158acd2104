#include "tools/outputs/digest.h"

#include <string>
#include <utility>

#include <fmt/format.h>

#include "common/sha256.h"

namespace marrowline::tools {

namespace {

[[nodiscard]] std::filesystem::path digest_path_of(const std::filesystem::path& data_path) {
  std::filesystem::path digest_path = data_path;
  digest_path += ".sha256";
  return digest_path;
}

}  // namespace

Result<OpenFile> open_digest_file(const std::filesystem::path& data_path, std::span<const FileIdentity> inputs) {
  auto opened = open_output(digest_path_of(data_path), inputs, "create");
  if (!opened) return std::unexpected(std::move(opened.error()));
  return OpenFile{*opened};
}

Result<void> write_digest_file(const std::filesystem::path& data_path, std::span<const FileIdentity> inputs,
                               OpenFile digest) {
  auto text = sha256_file(data_path);
  if (!text) {
    return std::unexpected(context(std::move(text.error()), fmt::format("sha256 {}", path_text(data_path))));
  }
  if (digest.fd < 0) {
    auto opened = open_digest_file(data_path, inputs);
    if (!opened) return std::unexpected(std::move(opened.error()));
    digest.fd = std::exchange(opened->fd, -1);
  }
  *text += '\n';
  // Written straight to the file, without a buffer; a failed write or close is returned as it is.
  if (auto written = write_all(digest.fd, *text); !written) return written;
  return digest.close();
}

}  // namespace marrowline::tools
