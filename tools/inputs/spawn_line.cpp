#include "tools/inputs/spawn_line.h"

#include "tools/inputs/json_reader.h"

namespace marrowline::tools {
namespace {

// Keeps the value of the top-level object's last `wcid` member. It runs once per spawn line, so it
// keeps no text: keys are compared where the reader holds them.
class WcidFinder {
 public:
  void start_object() {
    if (depth_ == 0) top_is_object_ = true;
    open_container();
  }
  void start_array() { open_container(); }
  void end_object() { --depth_; }
  void end_array() { --depth_; }
  void key(std::string_view text) {
    if (depth_ == 1) at_wcid_ = text == "wcid";
  }
  void unsigned_integer(std::uint64_t value) {
    if (at_top_wcid()) wcid_ = static_cast<std::uint32_t>(value);
  }
  void other_scalar() {
    if (at_top_wcid()) wcid_.reset();
  }

  [[nodiscard]] std::optional<std::uint32_t> wcid() const { return top_is_object_ ? wcid_ : std::nullopt; }

 private:
  // Only a value sitting directly in the top-level object counts.
  [[nodiscard]] bool at_top_wcid() const { return depth_ == 1 && top_is_object_ && at_wcid_; }
  void open_container() {
    // A later `wcid` that is an object or array voids an earlier usable one.
    if (at_top_wcid()) wcid_.reset();
    ++depth_;
  }

  std::size_t depth_ = 0;
  bool top_is_object_ = false;
  bool at_wcid_ = false;
  std::optional<std::uint32_t> wcid_;
};

}  // namespace

std::expected<std::optional<std::uint32_t>, JsonError> parse_spawn_line(std::string_view line) {
  WcidFinder finder;
  if (auto parsed = read_json(line, finder); !parsed) return std::unexpected(parsed.error());
  return finder.wcid();
}

}  // namespace marrowline::tools
