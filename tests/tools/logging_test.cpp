/*
 * Tests the logging setup in three layers. decide_log_config turns the verbose flag, an
 * environment lookup and a terminal flag into a LogConfig holding a level, a colour choice and
 * warning texts. make_logger builds a logger over a sink the test supplies, and setup_logging
 * applies the real process environment to the default logger. Most tests read variables through
 * lookup_in over a plain map, so they never touch the process environment; only the SetupLogging
 * test sets real variables, through ScopedEnv. Failures are injected through Unprintable, which
 * fails while a line is formatted, and FailingSink, which fails while a line is written.
 */
#include "tools/logging.h"

#include <gtest/gtest.h>
#include <spdlog/logger.h>
#include <spdlog/spdlog.h>
#include <spdlog/details/null_mutex.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/ostream_sink.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <map>
#include <new>
#include <optional>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>

namespace {

/// A value whose formatting runs `fail`.
struct Unprintable {
  // Called from inside the formatter, so each test chooses what, if anything, is thrown from the
  // middle of formatting a log line.
  std::function<void()> fail;
};

}  // namespace

// Parsing is inherited from the string_view formatter. Formatting only runs fail and writes
// nothing, so when fail returns, the argument prints as empty text.
template <>
struct fmt::formatter<Unprintable> : fmt::formatter<std::string_view> {
  template <class FormatContext>
  auto format(const Unprintable& value, FormatContext& ctx) const {
    value.fail();
    return ctx.out();
  }
};

namespace marrowline::tools {
namespace {

using Env = std::map<std::string, std::string, std::less<>>;

// The returned lookup holds env by reference, so env must outlive every call; each test keeps it
// alive across the decide_log_config call. An absent name gives nullopt, which differs from a
// present empty value; the empty NO_COLOR case depends on that. The map's std::less<> comparator
// lets find take the string_view without building a string.
EnvLookup lookup_in(const Env& env) {
  return [&env](std::string_view name) -> std::optional<std::string> {
    const auto it = env.find(name);
    if (it == env.end()) return std::nullopt;
    return it->second;
  };
}

// Only directives naming exactly the target change the level; a bare level or off never does. An
// invalid directive keeps the base level and adds a warning. Worked example:
// "marrowline=debug,marrowline=info" gives Info, because the later of two equal directives
// overrides the earlier.
TEST(DecideLogConfig, BaseLevelAndTargetDirectives) {
  struct Case {
    const char* name;
    bool verbose;
    std::optional<std::string> filter;
    LogLevel expected;
    // Defaults to empty, so only the two cases with malformed directives need to list warning
    // texts.
    std::vector<std::string> warnings = {};
  };
  const Case cases[] = {
      {"warnings by default", false, std::nullopt, LogLevel::Warn},
      {"information with --verbose", true, std::nullopt, LogLevel::Info},
      {"an empty filter", false, "", LogLevel::Warn},
      {"a bare level is replaced by the base level", false, "debug", LogLevel::Warn},
      {"also with --verbose", true, "trace", LogLevel::Info},
      {"a bare off is replaced too", true, "off", LogLevel::Info},
      {"the target at debug shows debug without --verbose", false, "marrowline=debug", LogLevel::Debug},
      {"the target directive wins over --verbose", true, "marrowline=error", LogLevel::Error},
      {"the target can be silenced", true, "marrowline=off", LogLevel::Off},
      {"levels in any case", false, "marrowline=DeBuG", LogLevel::Debug},
      {"a bare target name means every level", false, "marrowline", LogLevel::Trace},
      {"an empty level means every level", false, "marrowline=", LogLevel::Trace},
      {"blanks around directives", false, " info , marrowline = debug ", LogLevel::Debug},
      {"other targets do not apply", true, "hyper=trace,debug", LogLevel::Info},
      {"a prefix that is not a whole segment does not apply", false, "marrow=debug", LogLevel::Warn},
      {"a deeper path does not cover the target", false, "marrowline::dat=debug", LogLevel::Warn},
      {"target names are case-sensitive", false, "Marrowline=debug", LogLevel::Warn},
      {"the later of two equal directives wins", false, "marrowline=debug,marrowline=info", LogLevel::Info},
      {"an unknown level is ignored with a warning",
       true,
       "marrowline=loud",
       LogLevel::Info,
       {"warning: invalid logging spec 'loud', ignoring it"}},
      {"two equals signs are ignored with a warning",
       false,
       "marrowline=debug=x,marrowline=info",
       LogLevel::Info,
       {"warning: invalid logging spec 'marrowline=debug=x', ignoring it"}},
      {"a filter that is not text is ignored", false, "marrowline=debug\xff", LogLevel::Warn},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Env env;
    // With no filter the variable stays absent from the map; an empty filter sets it to "". Both
    // cases expect the base level.
    if (c.filter) env.emplace("MARROWLINE_LOG", *c.filter);
    // The terminal flag is false here because these cases check only the level and the warnings.
    const auto config = decide_log_config(c.verbose, lookup_in(env), false);
    EXPECT_EQ(config.level, c.expected);
    EXPECT_EQ(config.warnings, c.warnings);
  }
}

// The cases pin this order: an explicit style of always or never wins over every other variable.
// Otherwise a non-empty NO_COLOR turns colour off. Then a CLICOLOR_FORCE other than 0 forces it
// on, even into a file. Otherwise colour needs a terminal and a TERM that is not dumb. A missing
// TERM is accepted under CI or CLICOLOR=1.
TEST(DecideLogConfig, Colour) {
  struct Case {
    const char* name;
    Env env;
    bool terminal;
    bool expected;
  };
  const Case cases[] = {
      {"always, even into a file", {{"MARROWLINE_LOG_STYLE", "always"}, {"NO_COLOR", "1"}}, false, true},
      {"never, even on a terminal",
       {{"MARROWLINE_LOG_STYLE", "never"}, {"CLICOLOR_FORCE", "1"}, {"TERM", "xterm"}},
       true,
       false},
      {"auto on a terminal", {{"MARROWLINE_LOG_STYLE", "auto"}, {"TERM", "xterm-256color"}}, true, true},
      {"unset style means auto", {{"TERM", "xterm"}}, true, true},
      {"an unknown style means auto", {{"MARROWLINE_LOG_STYLE", "sometimes"}, {"TERM", "xterm"}}, true, true},
      {"auto into a file", {{"TERM", "xterm"}}, false, false},
      {"NO_COLOR on a terminal", {{"TERM", "xterm"}, {"NO_COLOR", "1"}}, true, false},
      {"an empty NO_COLOR does not count", {{"TERM", "xterm"}, {"NO_COLOR", ""}}, true, true},
      {"NO_COLOR wins over CLICOLOR_FORCE", {{"NO_COLOR", "yes"}, {"CLICOLOR_FORCE", "1"}}, true, false},
      {"CLICOLOR_FORCE into a file", {{"CLICOLOR_FORCE", "1"}}, false, true},
      {"CLICOLOR_FORCE=0 does not force", {{"CLICOLOR_FORCE", "0"}}, false, false},
      {"CLICOLOR=0 on a terminal", {{"CLICOLOR", "0"}, {"TERM", "xterm"}}, true, false},
      {"a dumb terminal", {{"TERM", "dumb"}}, true, false},
      {"a dumb terminal in CI", {{"TERM", "dumb"}, {"CI", "true"}}, true, false},
      {"a terminal without TERM", {}, true, false},
      {"a terminal without TERM in CI", {{"CI", "1"}}, true, true},
      {"a terminal without TERM but CLICOLOR=1", {{"CLICOLOR", "1"}}, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decide_log_config(false, lookup_in(c.env), c.terminal).colour, c.expected);
  }
}

// Produces the stamp in the same form the logger writes, in UTC via POSIX gmtime_r. The 32-byte
// buffer holds the 20 characters plus the terminator.
std::string utc_stamp(std::time_t t) {
  std::tm tm{};
  gmtime_r(&t, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return text;
}

TEST(Logger, WritesOneLinePerMessageWithPaddedLevels) {
  std::ostringstream stream;
  auto logger =
      make_logger(LogConfig{LogLevel::Trace, false, {}}, std::make_shared<spdlog::sinks::ostream_sink_st>(stream));
  // Clock readings taken before and after the calls bound the stamp. It must equal one of the two,
  // which holds as long as the five calls span at most one second boundary.
  const auto before = std::time(nullptr);
  logger->error("e {}", 1);
  logger->warn("w");
  // The hex value comes out as "0x1C62", and the non-ASCII arrow must pass through unchanged.
  logger->info("LB 0x{:04X} → done", 0x1C62);
  logger->debug("d");
  logger->trace("t");
  const auto after = std::time(nullptr);

  // The groups are the stamp, the level word padded to five characters, and the message after the
  // logger name.
  const std::regex line_form(R"(\[(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ) ([A-Z ]{5}) marrowline\] (.*))");
  const std::string expected[][2] = {
      {"ERROR", "e 1"}, {"WARN ", "w"}, {"INFO ", "LB 0x1C62 → done"}, {"DEBUG", "d"}, {"TRACE", "t"}};
  std::istringstream lines(stream.str());
  std::string line;
  for (const auto& [level, message] : expected) {
    SCOPED_TRACE(level);
    ASSERT_TRUE(std::getline(lines, line));
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, line_form)) << line;
    // The stamp is UTC and taken while logging.
    EXPECT_TRUE(m[1] == utc_stamp(before) || m[1] == utc_stamp(after)) << m[1];
    EXPECT_EQ(m[2], level);
    EXPECT_EQ(m[3], message);
  }
  // Exactly one line per call: nothing follows the fifth line.
  EXPECT_FALSE(std::getline(lines, line));
}

// Escape sequences wrap only the level word. The padding that brings short words to five
// characters sits after the reset, so the logger name still starts in the same column on every
// line.
TEST(Logger, ColoursOnlyTheLevelWord) {
  std::ostringstream stream;
  auto logger =
      make_logger(LogConfig{LogLevel::Debug, true, {}}, std::make_shared<spdlog::sinks::ostream_sink_st>(stream));
  logger->warn("w");
  logger->info("i");
  logger->debug("d");
  logger->error("e");
  // The stamp changes from run to run, so it is replaced by a fixed marker before the whole text
  // is compared.
  const std::regex stamp(R"(\[\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ )");
  EXPECT_EQ(std::regex_replace(stream.str(), stamp, "[TS "),
            "[TS \x1b[33mWARN\x1b[0m  marrowline] w\n"
            "[TS \x1b[32mINFO\x1b[0m  marrowline] i\n"
            "[TS \x1b[34mDEBUG\x1b[0m marrowline] d\n"
            "[TS \x1b[31mERROR\x1b[0m marrowline] e\n");
}

// Each level lets through itself and every more severe level; Off lets through none.
TEST(Logger, DropsLinesAboveItsLevel) {
  struct Case {
    LogLevel level;
    const char* expected;  // the levels of the lines that get through
  };
  const Case cases[] = {{LogLevel::Off, ""},
                        {LogLevel::Error, "E"},
                        {LogLevel::Warn, "EW"},
                        {LogLevel::Info, "EWI"},
                        {LogLevel::Debug, "EWID"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    std::ostringstream stream;
    auto logger = make_logger(LogConfig{c.level, false, {}}, std::make_shared<spdlog::sinks::ostream_sink_st>(stream));
    logger->error("E");
    logger->warn("W");
    logger->info("I");
    logger->debug("D");
    std::string got;
    std::istringstream lines(stream.str());
    // Each message is a single letter, so the last character of each line spells out which calls
    // got through.
    for (std::string line; std::getline(lines, line);) got += line.back();
    EXPECT_EQ(got, c.expected);
  }
}

/// Runs `fail` on the first line it is given; writes nothing.
class FailingSink final : public spdlog::sinks::base_sink<spdlog::details::null_mutex> {
 public:
  explicit FailingSink(std::function<void()> fail) : fail_(std::move(fail)) {}

 protected:
  // std::exchange clears fail_ before it runs, so fail runs at most once, even when it throws.
  // Later lines, such as the test's "after", then pass through normally. A null fail does nothing
  // at all.
  void sink_it_(const spdlog::details::log_msg&) override {
    if (auto fail = std::exchange(fail_, nullptr)) fail();
  }
  void flush_() override {}

 private:
  std::function<void()> fail_;
};

/// Its own type, so that a test sees the very exception that was thrown come out, not a new one.
struct TestOutOfMemory : std::bad_alloc {};

// The cases expect three behaviours. An allocation failure in formatting or in a sink reaches the
// caller. A standard exception is reported by spdlog and the call returns. A thrown int is
// rethrown.
TEST(Logger, AFailedAllocationInALogCallReachesTheCallerAndOtherFailuresLeaveItToSpdlog) {
  const std::function<void()> out_of_memory = [] { throw TestOutOfMemory(); };
  const std::function<void()> runtime_error = [] { throw std::runtime_error("sink failed"); };
  const std::function<void()> not_an_exception_class = [] { throw 7; };
  struct Case {
    const char* name;
    /// Fails in the sink; otherwise in formatting the line's one argument.
    bool in_sink;
    std::function<void()> fail;
    /// What the log call does: "returns", or throws what `fail` threw ("throws the out-of-memory",
    /// "throws the int").
    std::string expected;
  };
  // Only the sink path is tried for the thrown int; no format-side case is listed.
  const Case cases[] = {
      {"out of memory while the line is written", true, out_of_memory, "throws the out-of-memory"},
      {"out of memory while the line is formatted", false, out_of_memory, "throws the out-of-memory"},
      // spdlog reports these and the call returns, as without a handler of ours.
      {"another error while the line is written", true, runtime_error, "returns"},
      {"another error while the line is formatted", false, runtime_error, "returns"},
      // spdlog rethrows what is no standard exception, as without a handler of ours.
      {"a thrown int while the line is written", true, not_an_exception_class, "throws the int"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::ostringstream stream;
    // In the formatting cases the FailingSink gets a null fail and does nothing, so the only
    // failure comes from Unprintable.
    auto logger = make_logger(LogConfig{LogLevel::Warn, false, {}},
                              std::make_shared<FailingSink>(c.in_sink ? c.fail : nullptr));
    // The capturing sink is appended after the failing one, so the "after" line proves that later
    // messages still reach every sink.
    logger->sinks().push_back(std::make_shared<spdlog::sinks::ostream_sink_st>(stream));
    std::string got = "returns";
    try {
      if (c.in_sink) {
        logger->warn("line");
      } else {
        logger->warn("line {}", Unprintable{c.fail});
      }
    } catch (const TestOutOfMemory&) {
      got = "throws the out-of-memory";
    } catch (const int&) {
      got = "throws the int";
    } catch (...) {
      got = "throws something else";
    }
    EXPECT_EQ(got, c.expected);
    // Whatever the outcome, the logger itself still works.
    logger->warn("after");
    EXPECT_TRUE(stream.str().ends_with("] after\n")) << stream.str();
  }
}

// EXPECT_EXIT runs the body in a child process, where spdlog's report counter starts at one and
// its one-report-a-second limit is unused. The threadsafe style starts that child afresh. _Exit
// ends the child at once with status 0, and the regex must then match spdlog's numbered report,
// which carries the logger name and the exception text in braces.
TEST(LoggerDeathTest, AnotherErrorInALogCallGetsSpdlogsOwnReport) {
  // A fresh process: spdlog numbers its reports and shows at most one a second, process-wide.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        auto logger = make_logger(LogConfig{LogLevel::Warn, false, {}},
                                  std::make_shared<FailingSink>([] { throw std::runtime_error("sink failed"); }));
        logger->warn("line");
        std::_Exit(0);
      },
      testing::ExitedWithCode(0), R"(^\[\*\*\* LOG ERROR #0001 \*\*\*\] \[[-0-9: ]+\] \[marrowline\] \{sink failed\}
$)");
}

// Sets or clears an environment variable for one scope, restoring the old value afterwards.
class ScopedEnv {
 public:
  // The old value is copied into a string, because setenv may invalidate the pointer getenv
  // returned. name_ keeps the caller's pointer, so the name must outlive the object. A null value
  // unsets the variable.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value != nullptr) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  // Puts back the saved value, or unsets the variable when it was absent before.
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// The check reads the process default logger, so setup_logging must leave the level it decided on
// in that logger. A bare level in the filter still leaves information hidden.
TEST(SetupLogging, ReadsTheProcessEnvironment) {
  struct Case {
    const char* name;
    bool verbose;
    const char* filter;
    bool info;
  };
  const Case cases[] = {
      {"default", false, nullptr, false},
      {"--verbose", true, nullptr, true},
      {"a bare level does not enable information", false, "info", false},
      {"the target directive does", false, "marrowline=debug", true},
      {"and can hide it again", true, "marrowline=warn", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Built inside the loop body, so each case's setting is undone before the next. A null filter
    // unsets MARROWLINE_LOG, which keeps a value from the surrounding environment from leaking
    // into the default and --verbose cases.
    const ScopedEnv filter("MARROWLINE_LOG", c.filter);
    setup_logging(c.verbose);
    EXPECT_EQ(spdlog::default_logger_raw()->should_log(spdlog::level::info), c.info);
  }
}

}  // namespace
}  // namespace marrowline::tools
