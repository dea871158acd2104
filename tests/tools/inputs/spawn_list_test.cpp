#include "tools/inputs/spawn_list.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include "tests/support/files.h"

namespace marrowline::tools {
namespace {

using Setups = std::vector<std::uint32_t>;
using Lines = std::vector<std::string>;

// Sends the process's log lines to a text of its own while it lives, one "level: message" a line.
class CapturedLog {
 public:
  CapturedLog() : previous_(spdlog::default_logger()) {
    auto logger = std::make_shared<spdlog::logger>("test", std::make_shared<spdlog::sinks::ostream_sink_st>(text_));
    logger->set_pattern("%l: %v");
    logger->set_level(spdlog::level::trace);
    spdlog::set_default_logger(logger);
  }
  ~CapturedLog() { spdlog::set_default_logger(previous_); }
  CapturedLog(const CapturedLog&) = delete;
  CapturedLog& operator=(const CapturedLog&) = delete;

  // The lines so far; the JSON reader's reason after "line {}: " becomes "<reason>".
  [[nodiscard]] Lines lines() const {
    Lines out;
    std::istringstream in(text_.str());
    for (std::string line; std::getline(in, line);) {
      if (line.starts_with("warning: spawn-json parse error")) {
        if (const auto at = line.find(": ", line.find("` line ")); at != std::string::npos) {
          line = line.substr(0, at + 2) + "<reason>";
        }
      }
      out.push_back(line);
    }
    return out;
  }

 private:
  std::ostringstream text_;
  std::shared_ptr<spdlog::logger> previous_;
};

TEST(SpawnList, NamesEachSetupOnceInAscendingOrder) {
  const WcidToSetup table = {{5, 0x02000002}, {6, 0x02000010}, {7, 0x02000010}, {8, 0x02000001}};
  // "{}" in a warning stands for the list's path.
  struct Case {
    const char* name;
    std::optional<std::string> bytes;  // none: no file
    Setups setups;
    Lines warnings;
  };
  const Case cases[] = {
      {"repeats, misses and unusable lines among the spawns",
       "{\"wcid\":7}\n"            // 1: 0x02000010
       "not json\n"                // 2: warned
       "\n"                        // 3: blank
       "{\"wcid\":5}\r\n"          // 4: 0x02000002
       "{\"wcid\":7}\n"            // 5: a repeat
       "{\"wcid\":99}\n"           // 6: not in the table
       "{\"wcid\":6}\n"            // 7: another wcid of a setup already named
       "{\"wcid\":\"8\"}\n"        // 8: no usable wcid
       "{\"wcid\":8}\xff\n"        // 9: not UTF-8
       "{\"wcid\":4294967301}\n"   // 10: wcid 5 in the low 32 bits
       "{\"wcid\":8} {}\n"         // 11: two values, warned
       "  {\"wcid\":8}  ",         // 12: 0x02000001, the last line without a line feed
       Setups{0x02000001, 0x02000002, 0x02000010},
       {"warning: spawn-json parse error in `{}` line 2: <reason>",
        "warning: spawn-json parse error in `{}` line 11: <reason>"}},
      {"one spawn many times", [] {
         std::string text;
         for (int i = 0; i < 10000; ++i) text += "{\"wcid\":8}\n";
         return text;
       }(),
       Setups{0x02000001}, {}},
      {"no wcid in the table", "{\"wcid\":1}\n{\"wcid\":2}\n", Setups{}, {}},
      {"an empty list", "", Setups{}, {}},
      {"no list", std::nullopt, Setups{}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir("marrowline-spawn-list");
    const auto path = dir.path() / spawn_list_name(0xA9B4);
    if (c.bytes) test::write_file(path, *c.bytes);
    CapturedLog log;
    EXPECT_EQ(read_spawn_setups(path, table), c.setups);
    Lines warnings = c.warnings;
    for (auto& w : warnings) w.replace(w.find("{}"), 2, path.string());
    EXPECT_EQ(log.lines(), warnings);
  }
}

}  // namespace
}  // namespace marrowline::tools
