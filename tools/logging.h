#pragma once
// The run's one logger: target "marrowline", lines on standard error of the form
// "[2024-05-01T12:00:00Z WARN  marrowline] message" (UTC to the second, level padded to five).
// After `setup_logging` it is also spdlog's default logger, so `spdlog::warn(...)` and friends
// reach it from anywhere.
//
// MARROWLINE_LOG holds comma-separated directives, `level` or `target=level` (a bare `target`
// means trace), levels off/error/warn/info/debug/trace in any case. The base level chosen by
// --verbose replaces any bare level; a target directive naming "marrowline" (or a `::` path
// prefix of it) still applies. MARROWLINE_LOG_STYLE is auto, always or never.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace spdlog {
class logger;
namespace sinks {
class sink;
}
}  // namespace spdlog

namespace marrowline::tools {

inline constexpr std::string_view kLogTarget = "marrowline";
inline constexpr std::string_view kLogFilterVariable = "MARROWLINE_LOG";
inline constexpr std::string_view kLogStyleVariable = "MARROWLINE_LOG_STYLE";

/// Most verbose level shown; each level shows itself and everything before it.
enum class LogLevel { Off, Error, Warn, Info, Debug, Trace };

struct LogConfig {
  /// The most verbose level shown for the target "marrowline".
  LogLevel level = LogLevel::Warn;
  /// Whether level texts are coloured.
  bool colour = false;
  /// Complaints about directives that were ignored, each a full line for standard error.
  std::vector<std::string> warnings;
};

/// Looks up an environment variable; nothing when it is unset.
using EnvLookup = std::function<std::optional<std::string>(std::string_view name)>;

/// Decides the level and the colouring from --verbose, the environment and whether standard
/// error is a terminal. Pure: the caller supplies every input.
[[nodiscard]] LogConfig decide_log_config(bool verbose, const EnvLookup& env, bool stderr_is_terminal);

/// A logger named "marrowline" in the line form above, writing to `sink`. A std::bad_alloc raised
/// while a line is formatted or written leaves the log call, for the caller's out-of-memory report;
/// any other failure there keeps spdlog's own handling (a report on standard error, then the call
/// returns, or rethrows what is no std::exception).
[[nodiscard]] std::shared_ptr<spdlog::logger> make_logger(const LogConfig& config,
                                                          std::shared_ptr<spdlog::sinks::sink> sink);

/// Reads the process environment, prints any directive warnings to standard error and installs
/// the logger on standard error as spdlog's default. Called once, before any work.
void setup_logging(bool verbose);

}  // namespace marrowline::tools
