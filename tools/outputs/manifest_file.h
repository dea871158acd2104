#pragma once
// One JSON Lines output and its digest file, in one order for every output: open the output and
// its digest file, both keeping their bytes; write the lines over the output from its first byte
// through the 8 KiB buffer; set its length; hash it through the descriptor it was written with;
// close it; then write the digest over the older one. Nothing is emptied first, so a rewrite that
// stops anywhere leaves each file either as it was, or changed: an older digest then no longer
// verifies the output beside it, and never vouches for bytes it was not computed from.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "common/error.h"
#include "tools/outputs/buffered_file.h"
#include "tools/outputs/output_file.h"
#include "tools/outputs/output_folder.h"

namespace marrowline::tools {

/// The open output while its lines are written.
class ManifestFile {
 public:
  /// Opens `name` in `folder` (see `OutputFolder::open_output`); "create {path}" over the OS error
  /// on failure. Its digest file is opened next, with the same checks and message, so a refused
  /// digest file leaves the output untouched.
  [[nodiscard]] static Result<ManifestFile> create(const OutputFolder& folder, std::string_view name);

  /// The line being built, without its line feed.
  [[nodiscard]] std::string& text() { return line_; }
  /// Ends the line with a line feed and hands it to the buffer; a failed write is the bare OS error.
  [[nodiscard]] Result<void> end_line() {
    line_ += '\n';
    auto ok = file_.write(line_);
    line_.clear();
    return ok;
  }
  /// Flushes the buffer, sets the output's length, hashes and closes it, then writes the digest
  /// file beside it. A failed write, cut or close is the bare OS error; a failed hash gives
  /// "sha256 {path}" over it.
  [[nodiscard]] Result<void> finish();

 private:
  ManifestFile(BufferedFile file, std::uint64_t older_size, OutputFile digest, const OutputFolder& folder,
               std::string_view name)
      : file_(std::move(file)), older_size_(older_size), digest_(std::move(digest)), folder_(&folder), name_(name) {}

  BufferedFile file_;
  std::uint64_t older_size_;
  /// Written last, over its older bytes.
  OutputFile digest_;
  /// Where the output lies, for the message of a failed hash.
  const OutputFolder* folder_;
  std::string name_;
  std::string line_;
};

/// Writes the output `name` in `folder` with the lines that `write_lines(ManifestFile&)` produces,
/// then its digest file. The first error ends it: opening either file, a write (as `write_lines`
/// returns it), the flush, the cut, the hash, the close, then the digest file's own errors.
template <class WriteLines>
[[nodiscard]] Result<void> write_manifest(const OutputFolder& folder, std::string_view name,
                                          WriteLines&& write_lines) {
  auto file = ManifestFile::create(folder, name);
  if (!file) return std::unexpected(std::move(file.error()));
  if (auto ok = std::forward<WriteLines>(write_lines)(*file); !ok) return ok;
  return file->finish();
}

}  // namespace marrowline::tools
