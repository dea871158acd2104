#pragma once
// One JSON Lines output and its digest file, in one order for every output: open the file, create
// or empty its digest file, empty the file, write each line through the 8 KiB buffer, flush and close
// it, then hash the bytes on disk into "<path>.sha256". Whatever was written before a failure
// stays on disk, but never beside a digest that vouches for it.

#include <filesystem>
#include <span>
#include <string>
#include <utility>

#include "common/error.h"
#include "common/file_io.h"
#include "tools/outputs/buffered_file.h"
#include "tools/outputs/output_file.h"

namespace marrowline::tools {

/// The open output while its lines are written.
class ManifestFile {
 public:
  /// Creates or empties `path`, which must not be one of `inputs` (see `open_output`); "create {path}"
  /// over the OS error on failure. Its digest file is created or emptied first (its own
  /// failures are those of `open_digest_file`), and nothing is emptied while either file is
  /// refused.
  [[nodiscard]] static Result<ManifestFile> create(const std::filesystem::path& path,
                                                    std::span<const FileIdentity> inputs);

  /// The line being built, without its line feed.
  [[nodiscard]] std::string& text() { return line_; }
  /// Ends the line with a line feed and hands it to the buffer; a failed write is the bare OS error.
  [[nodiscard]] Result<void> end_line() {
    line_ += '\n';
    auto ok = file_.write(line_);
    line_.clear();
    return ok;
  }
  /// Flushes the buffer and closes the file, then writes the digest file beside the output.
  [[nodiscard]] Result<void> finish();

 private:
  ManifestFile(BufferedFile file, OpenFile digest, std::filesystem::path path, std::span<const FileIdentity> inputs)
      : file_(std::move(file)), digest_(std::move(digest)), path_(std::move(path)), inputs_(inputs) {}

  BufferedFile file_;
  /// The emptied digest file, written last.
  OpenFile digest_;
  std::filesystem::path path_;
  std::span<const FileIdentity> inputs_;
  std::string line_;
};

/// Writes the output at `path` (never over one of `inputs`) with the lines that
/// `write_lines(ManifestFile&)` produces, then its digest file. The first error ends it: creating
/// the file, a write (as `write_lines` returns it), the flush, the close, then the digest file's own
/// errors.
template <class WriteLines>
[[nodiscard]] Result<void> write_manifest(const std::filesystem::path& path, std::span<const FileIdentity> inputs,
                                          WriteLines&& write_lines) {
  auto file = ManifestFile::create(path, inputs);
  if (!file) return std::unexpected(std::move(file.error()));
  if (auto ok = std::forward<WriteLines>(write_lines)(*file); !ok) return ok;
  return file->finish();
}

}  // namespace marrowline::tools
