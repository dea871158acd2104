#include "tools/outputs/whole_file_write.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include <fmt/format.h>

#include "common/file_io.h"

namespace marrowline::tools {

namespace {

// The error the kernel gives a write that would pass the file-size limit, asked before writing:
// a write that crosses the limit writes up to it first and only then fails.
[[nodiscard]] int over_size_limit(std::size_t length) {
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_FSIZE, &limit) != 0) return errno;
  return limit.rlim_cur != RLIM_INFINITY && length > limit.rlim_cur ? EFBIG : 0;
}

// Claims the blocks of the new length, so no write into them can run out of room part-way. The
// file's length and bytes stay as they were even when the claim fails half done. On a file system
// that cannot claim blocks ahead the write takes its chances.
[[nodiscard]] int reserve(int fd, std::size_t length) {
  while (::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(length)) != 0) {
    if (errno == EOPNOTSUPP) return 0;
    if (errno != EINTR) return errno;
  }
  return 0;
}

}  // namespace

Result<void> write_in_place(const OutputFile& out, std::string_view text, ClaimRoom claim) {
  if (const int code = over_size_limit(text.size()); code != 0) return std::unexpected(Error::os(code));
  // Bytes as far as the older length overwrite blocks the file has already.
  if (claim == ClaimRoom::kAhead && text.size() > out.older_size) {
    if (const int code = reserve(out.file.fd, text.size()); code != 0) return std::unexpected(Error::os(code));
  }
  // Nothing has moved the offset since the open: the text goes in from the file's start.
  if (auto written = write_all(out.file.fd, text); !written) return written;
  // Cuts what is left of a longer older file; any other file has the text's length already, and
  // a truncation to that would still cost the file system a change to record.
  if (text.size() < out.older_size && ::ftruncate(out.file.fd, static_cast<off_t>(text.size())) != 0) {
    return std::unexpected(Error::os(errno));
  }
  return {};
}

Result<void> write_whole_file(const OutputFolder& folder, std::string_view name, std::string_view text,
                              std::string_view context_verb) {
  auto opened = folder.open_output(name, context_verb, OutputFolder::Access::kWrite, true);
  if (!opened) return std::unexpected(std::move(opened.error()));
  const auto failure = [&](Error cause) {
    // A file this write made is taken away again: where there was none, a failed run leaves none.
    if (opened->created) folder.remove_made(name, *opened);
    return std::unexpected(context(std::move(cause), fmt::format("{} {}", context_verb, path_text(folder.path_of(name)))));
  };
  // Written once a run, so the claim costs nothing worth saving.
  if (auto written = write_in_place(*opened, text, ClaimRoom::kAhead); !written) {
    return failure(std::move(written.error()));
  }
  if (auto closed = opened->file.close(); !closed) return failure(std::move(closed.error()));
  return {};
}

}  // namespace marrowline::tools
