#include "tools/inputs/spawn_line.h"

#include "tools/inputs/json_reader.h"

namespace marrowline::tools {
namespace {

// Keeps the value of the top-level object's last `wcid` member. It runs once per spawn line, so it
// keeps no text: keys are compared where the reader holds them.
struct WcidFinder {
  void key(std::string_view text) { at_wcid = text == "wcid"; }
  void value(std::optional<std::uint64_t> number) {
    // A later `wcid` that is no unsigned integer, an object or array too, voids an earlier usable one.
    if (at_wcid) wcid = number ? std::optional(static_cast<std::uint32_t>(*number)) : std::nullopt;
  }

  bool at_wcid = false;
  std::optional<std::uint32_t> wcid;
};

}  // namespace

std::expected<std::optional<std::uint32_t>, JsonError> parse_spawn_line(std::string_view line) {
  WcidFinder finder;
  TopLevelMembers sink{finder};
  if (auto parsed = read_json(line, sink); !parsed) return std::unexpected(parsed.error());
  return sink.top_is_object() ? finder.wcid : std::nullopt;
}

}  // namespace marrowline::tools
