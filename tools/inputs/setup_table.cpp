#include "tools/inputs/setup_table.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "common/file_io.h"
#include "tools/inputs/json_reader.h"
#include "tools/inputs/number.h"

namespace marrowline::tools {
namespace {

/// One top-level member as written: its key text and whether its value is a u64 literal.
struct Member {
  std::string key;
  bool is_u64 = false;
  std::uint64_t value = 0;
};

// Keeps every member of the top-level object in file order, with its key text.
struct MemberCollector {
  void key(std::string_view text) { pending_key.assign(text); }
  void value(std::optional<std::uint64_t> number) {
    members.push_back(Member{std::move(pending_key), number.has_value(), number.value_or(0)});
  }

  std::string pending_key;
  std::vector<Member> members;
};

}  // namespace

Error setup_table_unreadable(const IoError& cause, const std::filesystem::path& path) {
  return context(Error::io(cause), fmt::format("read setup-table `{}`", path_text(path)));
}

Result<WcidToSetup> load_wcid_to_setup(const std::filesystem::path& path) {
  auto bytes = read_whole_file(path);
  if (!bytes) return std::unexpected(setup_table_unreadable(bytes.error(), path));
  return parse_wcid_to_setup(*bytes, path);
}

Result<WcidToSetup> parse_wcid_to_setup(std::string_view bytes, const std::filesystem::path& path) {
  MemberCollector collector;
  TopLevelMembers sink{collector};
  if (auto parsed = read_json(bytes, sink); !parsed) {
    return std::unexpected(context(Error::msg(describe(parsed.error())),
                                   fmt::format("parse setup-table JSON `{}`", path_text(path))));
  }
  if (!sink.top_is_object()) return std::unexpected(Error::msg("setup-table is not a JSON object"));

  std::vector<Member>& members = collector.members;
  WcidToSetup table;
  table.reserve(members.size());
  // Byte order of the key texts fixes which member fails first and which of several spellings of
  // one number ("7", "07", "+7") wins; the stable sort keeps repeats of one key text in file order.
  std::stable_sort(members.begin(), members.end(),
                   [](const Member& a, const Member& b) { return a.key < b.key; });
  for (std::size_t i = 0; i < members.size(); ++i) {
    const Member& member = members[i];
    // Of a key text written more than once only the last occurrence counts.
    if (i + 1 < members.size() && members[i + 1].key == member.key) continue;
    auto wcid = parse_u32_radix(member.key, 10);
    if (!wcid) {
      return std::unexpected(context(Error::msg(std::move(wcid.error())),
                                     fmt::format("wcid key `{}` is not u32", member.key)));
    }
    if (!member.is_u64) {
      return std::unexpected(Error::msg(fmt::format("setup value for wcid {} is not u64", member.key)));
    }
    if (member.value > UINT32_MAX) {
      return std::unexpected(context(Error::msg(std::string(kOutOfRangeConversionReason)),
                                     fmt::format("setup value for wcid {} doesn't fit u32", member.key)));
    }
    table.insert_or_assign(*wcid, static_cast<std::uint32_t>(member.value));
  }
  return table;
}

}  // namespace marrowline::tools
