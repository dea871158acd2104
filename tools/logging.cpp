#include "tools/logging.h"

#include <fmt/format.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <utility>

#include "common/text.h"

namespace marrowline::tools {
namespace {

struct LevelName {
  std::string_view name;
  LogLevel level;
};
constexpr std::array<LevelName, 6> kLevelNames{{{"off", LogLevel::Off},
                                                {"error", LogLevel::Error},
                                                {"warn", LogLevel::Warn},
                                                {"info", LogLevel::Info},
                                                {"debug", LogLevel::Debug},
                                                {"trace", LogLevel::Trace}}};

[[nodiscard]] bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

[[nodiscard]] std::optional<LogLevel> parse_level(std::string_view text) {
  for (const LevelName& entry : kLevelNames) {
    if (equals_ignoring_ascii_case(text, entry.name)) return entry.level;
  }
  return std::nullopt;
}

// Whether a directive for `name` covers `target`: the same path, or a leading run of its
// `::`-separated segments ("a::b" covers "a::b::c" but not "a::bc").
[[nodiscard]] bool directive_covers(std::string_view name, std::string_view target) {
  if (!target.starts_with(name)) return false;
  return target.size() == name.size() || target.substr(name.size()).starts_with("::");
}

struct TargetDirective {
  std::string name;
  LogLevel level;
};

// The target directives of the filter text. Bare levels are dropped: the base level replaces them.
[[nodiscard]] std::vector<TargetDirective> parse_target_directives(std::string_view filter,
                                                                   std::vector<std::string>& warnings) {
  std::vector<TargetDirective> directives;
  std::size_t start = 0;
  while (start <= filter.size()) {
    const auto comma = filter.find(',', start);
    const auto end = comma == std::string_view::npos ? filter.size() : comma;
    const std::string_view directive = trim_unicode_white_space(filter.substr(start, end - start));
    start = end + 1;
    if (directive.empty()) continue;

    const auto equals = directive.find('=');
    if (equals == std::string_view::npos) {
      // A lone word is a bare level if it names one, and otherwise a target shown at every level.
      if (!parse_level(directive)) directives.push_back({std::string(directive), LogLevel::Trace});
      continue;
    }
    const std::string_view name = trim_unicode_white_space(directive.substr(0, equals));
    const std::string_view level_text = trim_unicode_white_space(directive.substr(equals + 1));
    if (level_text.find('=') != std::string_view::npos) {
      warnings.push_back(fmt::format("warning: invalid logging spec '{}', ignoring it", directive));
      continue;
    }
    if (level_text.empty()) {
      directives.push_back({std::string(name), LogLevel::Trace});
      continue;
    }
    const auto level = parse_level(level_text);
    if (!level) {
      warnings.push_back(fmt::format("warning: invalid logging spec '{}', ignoring it", level_text));
      continue;
    }
    directives.push_back({std::string(name), *level});
  }
  return directives;
}

[[nodiscard]] bool is_set_and_non_empty(const std::optional<std::string>& value) {
  return value.has_value() && !value->empty();
}

[[nodiscard]] bool decide_colour(const EnvLookup& env, bool stderr_is_terminal) {
  const auto style = env(kLogStyleVariable);
  if (style == "always") return true;
  if (style == "never") return false;
  // Anything else, unset included, is "auto".
  if (is_set_and_non_empty(env("NO_COLOR"))) return false;
  const auto force = env("CLICOLOR_FORCE");
  if (is_set_and_non_empty(force) && *force != "0") return true;
  const auto clicolor = env("CLICOLOR");
  if (clicolor == "0") return false;
  if (!stderr_is_terminal) return false;
  const auto term = env("TERM");
  if (term == "dumb") return false;
  // A terminal without TERM is colour-capable only when something else says so; CI runners
  // typically show colours but set no TERM.
  return term.has_value() || clicolor.has_value() || env("CI").has_value();
}

[[nodiscard]] spdlog::level::level_enum to_spdlog(LogLevel level) {
  switch (level) {
    case LogLevel::Off:
      return spdlog::level::off;
    case LogLevel::Error:
      return spdlog::level::err;
    case LogLevel::Warn:
      return spdlog::level::warn;
    case LogLevel::Info:
      return spdlog::level::info;
    case LogLevel::Debug:
      return spdlog::level::debug;
    case LogLevel::Trace:
      return spdlog::level::trace;
  }
  std::unreachable();
}

// The level column: five characters wide, optionally coloured (only the word, not the padding).
class LevelColumn final : public spdlog::custom_flag_formatter {
 public:
  explicit LevelColumn(bool colour) : colour_(colour) {}

  void format(const spdlog::details::log_msg& msg, const std::tm&, spdlog::memory_buf_t& dest) override {
    std::string_view word = "ERROR";
    std::string_view sgr = "\x1b[31m";
    switch (msg.level) {
      case spdlog::level::trace:
        word = "TRACE";
        sgr = "\x1b[36m";
        break;
      case spdlog::level::debug:
        word = "DEBUG";
        sgr = "\x1b[34m";
        break;
      case spdlog::level::info:
        word = "INFO";
        sgr = "\x1b[32m";
        break;
      case spdlog::level::warn:
        word = "WARN";
        sgr = "\x1b[33m";
        break;
      default:
        break;
    }
    if (colour_) dest.append(sgr.data(), sgr.data() + sgr.size());
    dest.append(word.data(), word.data() + word.size());
    if (colour_) {
      constexpr std::string_view kReset = "\x1b[0m";
      dest.append(kReset.data(), kReset.data() + kReset.size());
    }
    for (std::size_t i = word.size(); i < 5; ++i) dest.push_back(' ');
  }

  [[nodiscard]] std::unique_ptr<custom_flag_formatter> clone() const override {
    return std::make_unique<LevelColumn>(colour_);
  }

 private:
  bool colour_;
};

// spdlog's own report of a failed log call ("[*** LOG ERROR #0001 ***] ..." on standard error, at
// most one a second), which a logger gives only while it has no error handler of its own.
class LibraryErrorReport final : public spdlog::logger {
 public:
  using spdlog::logger::logger;
  using spdlog::logger::err_handler_;
};

// spdlog catches whatever a log call throws and hands it here from inside its catch block. An
// allocation that failed while a line was formatted or written has already spent the memory
// reserve: swallowing it would leave the run going on without one, so it goes on to the run's
// out-of-memory report. Anything else gets spdlog's own report, as without a handler.
void on_log_call_failure(LibraryErrorReport& report, const std::string& message) {
  if (std::current_exception()) {
    try {
      throw;
    } catch (const std::bad_alloc&) {
      throw;
    } catch (...) {
    }
  }
  report.err_handler_(message);
}

[[nodiscard]] std::optional<std::string> process_env(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

}  // namespace

LogConfig decide_log_config(bool verbose, const EnvLookup& env, bool stderr_is_terminal) {
  LogConfig config;
  config.level = verbose ? LogLevel::Info : LogLevel::Warn;
  config.colour = decide_colour(env, stderr_is_terminal);

  const auto filter = env(kLogFilterVariable);
  // A filter that is not text is ignored as a whole, as if unset.
  if (!filter || !is_valid_utf8(*filter)) return config;
  const auto directives = parse_target_directives(*filter, config.warnings);
  // The longest covering name is the most specific; among equal names the later one wins.
  std::size_t best_length = 0;
  bool matched = false;
  for (const TargetDirective& d : directives) {
    if (!directive_covers(d.name, kLogTarget)) continue;
    if (!matched || d.name.size() >= best_length) {
      matched = true;
      best_length = d.name.size();
      config.level = d.level;
    }
  }
  return config;
}

std::shared_ptr<spdlog::logger> make_logger(const LogConfig& config, std::shared_ptr<spdlog::sinks::sink> sink) {
  auto formatter = std::make_unique<spdlog::pattern_formatter>(spdlog::pattern_time_type::utc, "\n");
  formatter->add_flag<LevelColumn>('*', config.colour).set_pattern("[%Y-%m-%dT%H:%M:%SZ %* %n] %v");
  auto logger = std::make_shared<spdlog::logger>(std::string(kLogTarget), std::move(sink));
  logger->set_formatter(std::move(formatter));
  logger->set_level(to_spdlog(config.level));
  auto report = std::make_shared<LibraryErrorReport>(std::string(kLogTarget));
  logger->set_error_handler([report](const std::string& message) { on_log_call_failure(*report, message); });
  return logger;
}

void setup_logging(bool verbose) {
  const LogConfig config = decide_log_config(verbose, process_env, ::isatty(STDERR_FILENO) == 1);
  for (const std::string& warning : config.warnings) std::fprintf(stderr, "%s\n", warning.c_str());
  auto logger = make_logger(config, std::make_shared<spdlog::sinks::stderr_sink_mt>());
  spdlog::drop(std::string(kLogTarget));
  spdlog::set_default_logger(std::move(logger));
}


}  // namespace marrowline::tools
