#include "tools/outputs/digest.h"

#include <string>
#include <utility>

#include <fmt/format.h>

#include "common/file_io.h"
#include "common/sha256.h"

namespace marrowline::tools {

Result<void> write_digest_file(const std::filesystem::path& data_path, std::span<const FileIdentity> inputs) {
  auto digest = sha256_file(data_path);
  if (!digest) {
    return std::unexpected(context(std::move(digest.error()), fmt::format("sha256 {}", path_text(data_path))));
  }
  std::filesystem::path digest_path = data_path;
  digest_path += ".sha256";
  auto opened = open_output(digest_path, inputs, "create");
  if (!opened) return std::unexpected(std::move(opened.error()));
  OpenFile file{*opened};
  std::string text = std::move(*digest);
  text += '\n';
  // Written straight to the file, without a buffer; a failed write or close is returned as it is.
  if (auto written = write_all(file.fd, text); !written) return written;
  return file.close();
}

}  // namespace marrowline::tools
