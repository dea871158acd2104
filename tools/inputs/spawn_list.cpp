#include "tools/inputs/spawn_list.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <set>
#include <string>
#include <string_view>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "common/error.h"
#include "common/file_io.h"
#include "common/text.h"
#include "tools/inputs/line_reader.h"
#include "tools/inputs/spawn_line.h"

namespace marrowline::tools {

namespace {

/// Longest spawn line kept in memory. Real lines are a few hundred bytes; without a cap one line
/// could take as much memory as the file is long.
constexpr std::size_t kMaxLineBytes = std::size_t{16} << 20;

}  // namespace

std::string spawn_list_name(std::uint16_t lb) { return fmt::format("0x{:04X}.spawns.jsonl", lb); }

std::filesystem::path spawn_list_path(const std::filesystem::path& spawns_dir, std::uint16_t lb) {
  return spawns_dir / spawn_list_name(lb);
}

std::vector<std::uint32_t> read_spawn_setups(const std::filesystem::path& path, const WcidToSetup& table) {
  // Each line is mapped as it is read, so memory follows the setups named, not the lines: a list
  // may repeat one spawn millions of times.
  std::set<std::uint32_t> setups;
  std::size_t rows = 0;
  // O_NONBLOCK: a FIFO under the list's name would otherwise wait for a writer for ever. It is
  // refused below, and on a regular file the flag changes nothing.
  const OpenFile file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
  if (file.fd < 0) return {};
  // A FIFO, a device or a folder has no end that a list can rely on (a device of zeros never
  // ends its first line), so it counts as unreadable.
  struct stat st {};
  if (::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    spdlog::warn("spawn list `{}` is not a regular file \u2014 ignored", path_text(path));
    return {};
  }
  LineReader reader(file.fd, kMaxLineBytes);
  std::string line;
  std::uint64_t line_no = 0;
  while (true) {
    const auto status = reader.next(line);
    if (status == LineReader::Status::End) break;
    if (status == LineReader::Status::Error) {
      // A read error does not go away by asking again, so the list ends here and the landblock
      // keeps the rows read so far.
      spdlog::warn("spawn list `{}` unreadable, using the {} rows read before: {}", path_text(path),
                   rows, IoError::from_errno(reader.error()).message);
      break;
    }
    ++line_no;
    if (status == LineReader::Status::TooLong) {
      spdlog::warn("spawn list `{}` line {} is longer than {} bytes \u2014 skipped", path_text(path), line_no,
                   kMaxLineBytes);
      continue;
    }
    if (!is_valid_utf8(line)) continue;
    if (trim_unicode_white_space(line).empty()) continue;
    auto parsed = parse_spawn_line(line);
    if (!parsed) {
      spdlog::warn("spawn-json parse error in `{}` line {}: {}", path_text(path), line_no, describe(parsed.error()));
      continue;
    }
    if (!*parsed) continue;
    ++rows;
    if (const auto setup = table.find(**parsed); setup != table.end()) setups.insert(setup->second);
  }
  return {setups.begin(), setups.end()};
}

}  // namespace marrowline::tools
