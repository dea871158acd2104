#include "tools/options.h"

#include <fmt/format.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <cstddef>
#include <iostream>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "common/text.h"
#include "common/version.h"

namespace marrowline::tools {
namespace {

constexpr std::string_view kAbout =
    "Bake per-LB event manifests (ambient + anim Sound + PhysicsScript particle) — Phase F.B";
constexpr std::string_view kDefaultRegionDid = "0x13000000";

// The option values as the parser hands them over, before they move into `Cli`.
struct RawValues {
  std::string dat_dir;
  std::string landblocks;
  std::string region_did{kDefaultRegionDid};
  std::string spawns_dir;
  std::string setup_table_path;
  std::string out;
  bool sky = false;
  bool verbose = false;
};

enum class ValueKind { Path, Text, Flag };

struct OptionSpec {
  std::string_view name;  // the long name without its dashes
  std::string_view value_name;
  ValueKind kind;
  bool required;
  std::string_view help;
  std::string RawValues::*text = nullptr;  // value options
  bool RawValues::*flag = nullptr;         // flags
};

// In the order the help lists them.
const std::array<OptionSpec, 8> kOptions{{
    {"dat-dir", "PATH", ValueKind::Path, true,
     "Directory containing the three retail base DATs: `client_portal.dat`, `client_cell_1.dat`, "
     "`client_local_English.dat`. MUST be retail-clean — the pre-flight rejects sibling `custom_textures/` / "
     "`iter-*/` / `*.hvproj` and any modder-allocated record IDs",
     &RawValues::dat_dir},
    {"landblocks", "LB_SPEC", ValueKind::Text, true,
     "Landblock spec. Same syntax as `glimmerfold`: - hex LB id: `0xA9B4` - inclusive rectangle: "
     "`0xA3AE..0xAFBA` - file list: `@<path>` reads one hex id per line",
     &RawValues::landblocks},
    {"region-did", "DID", ValueKind::Text, false, "Region DID. Defaults to `0x13000000` (the home region)",
     &RawValues::region_did},
    {"spawns-dir", "PATH", ValueKind::Path, true,
     "Directory containing per-LB spawn JSONL files (e.g. `<lbHex>.spawns.jsonl`) — typically Phase D.1's "
     "staged dir `staging/spawns`. The bake reads each LB's spawns to know which entities are expected on it for "
     "anim-Sound + particle enumeration",
     &RawValues::spawns_dir},
    {"setup-table-path", "PATH", ValueKind::Path, true,
     "Path to `wcid_to_setup.json` — the wcid→SetupModel DID map produced by Phase D.1. Used to resolve each "
     "spawn's entity SetupModel",
     &RawValues::setup_table_path},
    {"out", "DIR", ValueKind::Path, true,
     "Output directory. Created if missing. Will contain one `<lbHex>.events.jsonl` per landblock plus an "
     "`marrowline-source.sha256` sidecar",
     &RawValues::out},
    {"sky", "", ValueKind::Flag, false,
     "**F.B.4** — also bake the sky particle chain (P2). One `region.sky-events.jsonl` is written alongside the "
     "per-LB events files, containing one record per `(day_group_idx, sky_object_idx, hook_idx)` tuple for every "
     "SkyObject in `Region.sky_info.day_groups` that has a resolvable PhysicsScript chain. The bake is "
     "region-scoped (not per-LB) — sky triggers depend on time-of-day rather than landblock",
     nullptr, &RawValues::sky},
    {"verbose", "", ValueKind::Flag, false, "Emit progress logs (INFO level) to stderr", nullptr, &RawValues::verbose},
}};

// The parser's own flags: they take no value either, and a misspelling may be meant for them.
constexpr std::array<std::string_view, 2> kBuiltInFlags{"help", "version"};

[[nodiscard]] const OptionSpec* find_option(std::string_view name) {
  const auto it = std::ranges::find(kOptions, name, &OptionSpec::name);
  return it == kOptions.end() ? nullptr : &*it;
}

[[nodiscard]] std::size_t index_of(const OptionSpec& spec) { return static_cast<std::size_t>(&spec - kOptions.data()); }

[[nodiscard]] bool is_flag_name(std::string_view name) {
  const OptionSpec* spec = find_option(name);
  return spec != nullptr ? spec->kind == ValueKind::Flag
                         : std::ranges::find(kBuiltInFlags, name) != kBuiltInFlags.end();
}

// "--out <DIR>", the way usage lines and messages name an option with a value.
[[nodiscard]] std::string option_usage(const OptionSpec& spec) {
  if (spec.kind == ValueKind::Flag) return fmt::format("--{}", spec.name);
  return fmt::format("--{} <{}>", spec.name, spec.value_name);
}

[[nodiscard]] std::string usage_line() {
  std::string line = fmt::format("Usage: {} [OPTIONS]", kCommandName);
  for (const OptionSpec& spec : kOptions) {
    if (spec.required) line += " " + option_usage(spec);
  }
  return line;
}

[[nodiscard]] std::string help_text() {
  std::string text = fmt::format("{}\n\n{}\n\nOptions:\n", kAbout, usage_line());
  for (const OptionSpec& spec : kOptions) {
    text += fmt::format("      {}\n          {}\n", option_usage(spec), spec.help);
    if (spec.text == &RawValues::region_did) text += fmt::format("          [default: {}]\n", kDefaultRegionDid);
    text += '\n';
  }
  text += "  -h, --help\n          Print help\n\n  -V, --version\n          Print version\n";
  return text;
}

// Jaro-Winkler similarity, the measure behind "did you mean" suggestions: it rewards a shared start
// and forgives a swapped pair of letters.
[[nodiscard]] double jaro_winkler(std::string_view a, std::string_view b) {
  if (a.empty() && b.empty()) return 1.0;
  if (a.empty() || b.empty()) return 0.0;
  const std::size_t window = std::max(a.size(), b.size()) / 2 == 0 ? 0 : std::max(a.size(), b.size()) / 2 - 1;
  std::vector<bool> a_matched(a.size(), false);
  std::vector<bool> b_matched(b.size(), false);
  std::size_t matches = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const std::size_t lo = i > window ? i - window : 0;
    const std::size_t hi = std::min(b.size(), i + window + 1);
    for (std::size_t j = lo; j < hi; ++j) {
      if (b_matched[j] || a[i] != b[j]) continue;
      a_matched[i] = b_matched[j] = true;
      ++matches;
      break;
    }
  }
  if (matches == 0) return 0.0;
  std::size_t out_of_order = 0;
  for (std::size_t i = 0, j = 0; i < a.size(); ++i) {
    if (!a_matched[i]) continue;
    while (!b_matched[j]) ++j;
    if (a[i] != b[j]) ++out_of_order;
    ++j;
  }
  const double m = static_cast<double>(matches);
  const double jaro = (m / static_cast<double>(a.size()) + m / static_cast<double>(b.size()) +
                       (m - static_cast<double>(out_of_order / 2)) / m) /
                      3.0;
  std::size_t prefix = 0;
  while (prefix < 4 && prefix < a.size() && prefix < b.size() && a[prefix] == b[prefix]) ++prefix;
  return jaro + static_cast<double>(prefix) * 0.1 * (1.0 - jaro);
}

[[nodiscard]] std::optional<std::string_view> closest_option_name(std::string_view typed) {
  constexpr double kThreshold = 0.7;
  std::optional<std::string_view> best;
  double best_score = kThreshold;
  auto consider = [&](std::string_view name) {
    const double score = jaro_winkler(typed, name);
    if (score > best_score) {
      best_score = score;
      best = name;
    }
  };
  for (const OptionSpec& spec : kOptions) consider(spec.name);
  for (const std::string_view name : kBuiltInFlags) consider(name);
  return best;
}

// A usage problem, printed as one report.
struct UsageError {
  std::string problem;  // may span lines
  std::string tip;      // empty, or a suggestion
};

void print_usage_error(std::ostream& err, const UsageError& e) {
  err << "error: " << e.problem << "\n\n";
  if (!e.tip.empty()) err << "  tip: " << e.tip << "\n\n";
  err << usage_line() << "\n\nFor more information, try '--help'.\n";
  err.flush();
}

[[nodiscard]] UsageError unexpected_argument(std::string_view arg) {
  UsageError e{fmt::format("unexpected argument '{}' found", utf8_lossy(arg)), ""};
  if (arg.starts_with("--")) {
    std::string_view name = arg.substr(2);
    name = name.substr(0, name.find('='));
    if (const auto similar = closest_option_name(name)) {
      e.tip = fmt::format("a similar argument exists: '--{}'", *similar);
    }
  }
  return e;
}

// A value never looks like an option: "--out --sky" lacks the value of --out rather than naming
// a folder "--sky". A lone "-" is an ordinary value.
[[nodiscard]] bool looks_like_option(std::string_view arg) { return arg.size() > 1 && arg.front() == '-'; }

[[nodiscard]] UsageError repeated_option(const OptionSpec& spec) {
  return UsageError{fmt::format("the argument '{}' cannot be used multiple times", option_usage(spec)), ""};
}

// Checks the long options the parser itself is lenient about (a value after "=" for a flag, a
// value that is another option, an empty "--opt=", a repeated option or flag) and lays the arguments out
// for it, reversed, each value a token of its own. Short options, unknown names and stray words pass
// through for the parser to report.
[[nodiscard]] std::expected<std::vector<std::string>, UsageError> prepare_arguments(int argc, const char* const* argv) {
  std::vector<std::string> tokens;
  std::array<int, kOptions.size()> seen{};
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--") {
      // The command takes no words, so everything after the marker is unexpected; a trailing marker
      // on its own is harmless.
      if (i + 1 < argc) {
        return std::unexpected(UsageError{fmt::format("unexpected argument '{}' found", utf8_lossy(argv[i + 1])), ""});
      }
      break;
    }
    if (!arg.starts_with("--")) {
      tokens.emplace_back(arg);
      continue;
    }
    const std::string_view body = arg.substr(2);
    const auto equals = body.find('=');
    const std::string_view name = body.substr(0, equals);
    if (is_flag_name(name)) {
      if (equals != std::string_view::npos) {
        return std::unexpected(UsageError{fmt::format("unexpected value '{}' for '--{}' found; no more were expected",
                                                      utf8_lossy(body.substr(equals + 1)), name),
                                          ""});
      }
      // The command's own flags count like value options; help and version end the parse anyway.
      if (const OptionSpec* flag = find_option(name); flag != nullptr && ++seen[index_of(*flag)] > 1) {
        return std::unexpected(repeated_option(*flag));
      }
      tokens.emplace_back(arg);
      continue;
    }
    const OptionSpec* spec = find_option(name);
    if (spec == nullptr) {
      tokens.emplace_back(arg);
      continue;
    }
    std::string_view value;
    if (equals != std::string_view::npos) {
      value = body.substr(equals + 1);
    } else if (i + 1 < argc && !looks_like_option(argv[i + 1])) {
      value = argv[++i];
    } else {
      return std::unexpected(
          UsageError{fmt::format("a value is required for '{}' but none was supplied", option_usage(*spec)), ""});
    }
    if (++seen[index_of(*spec)] > 1) return std::unexpected(repeated_option(*spec));
    tokens.emplace_back(fmt::format("--{}", spec->name));
    tokens.emplace_back(value);
  }
  std::ranges::reverse(tokens);
  return tokens;
}

// The checks that need the whole parse: every missing required option at once, then the values.
[[nodiscard]] std::optional<UsageError> check_values(const CLI::App& app, const RawValues& raw) {
  std::string missing;
  for (const OptionSpec& spec : kOptions) {
    if (spec.required && app.count(fmt::format("--{}", spec.name)) == 0) missing += "\n  " + option_usage(spec);
  }
  if (!missing.empty()) return UsageError{"the following required arguments were not provided:" + missing, ""};

  for (const OptionSpec& spec : kOptions) {
    if (spec.text == nullptr) continue;
    const std::string& value = raw.*spec.text;
    if (spec.kind == ValueKind::Path && value.empty()) {
      return UsageError{fmt::format("invalid value '' for '{}': a path must not be empty", option_usage(spec)), ""};
    }
    if (spec.kind == ValueKind::Text && !is_valid_utf8(value)) {
      return UsageError{
          fmt::format("invalid value '{}' for '{}': not valid UTF-8", utf8_lossy(value), option_usage(spec)), ""};
    }
  }
  return std::nullopt;
}

}  // namespace

std::expected<Cli, EarlyExit> parse_options(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  auto tokens = prepare_arguments(argc, argv);
  if (!tokens) {
    print_usage_error(err, tokens.error());
    return std::unexpected(EarlyExit{kUsageErrorStatus});
  }

  RawValues raw;
  CLI::App app{std::string(kAbout), std::string(kCommandName)};
  // The help flag is re-added last so that it follows the command's own options.
  app.set_help_flag();
  for (const OptionSpec& spec : kOptions) {
    const std::string name = fmt::format("--{}", spec.name);
    if (spec.kind == ValueKind::Flag) {
      app.add_flag(name, raw.*spec.flag, std::string(spec.help));
    } else {
      app.add_option(name, raw.*spec.text, std::string(spec.help))->type_name(std::string(spec.value_name));
    }
  }
  app.set_help_flag("-h,--help", "Print help");
  app.set_version_flag("-V,--version", fmt::format("{} {}", kCommandName, kCommandVersion), "Print version");
  app.formatter_fn([](const CLI::App*, const std::string&, CLI::AppFormatMode) { return help_text(); });

  try {
    app.parse(std::move(*tokens));
  } catch (const CLI::CallForHelp&) {
    out << app.help() << std::flush;
    return std::unexpected(EarlyExit{0});
  } catch (const CLI::CallForVersion& version) {
    out << version.what() << '\n' << std::flush;
    return std::unexpected(EarlyExit{0});
  } catch (const CLI::ExtrasError&) {
    const auto extras = app.remaining();
    print_usage_error(
        err, extras.empty() ? UsageError{"unexpected argument found", ""} : unexpected_argument(extras.front()));
    return std::unexpected(EarlyExit{kUsageErrorStatus});
  } catch (const CLI::ParseError& e) {
    // Whatever else the parser refuses is still a usage error; its own wording names the problem.
    print_usage_error(err, UsageError{e.what(), ""});
    return std::unexpected(EarlyExit{kUsageErrorStatus});
  }

  if (auto problem = check_values(app, raw)) {
    print_usage_error(err, *problem);
    return std::unexpected(EarlyExit{kUsageErrorStatus});
  }

  return Cli{
      .dat_dir = std::filesystem::path(std::move(raw.dat_dir)),
      .landblocks = std::move(raw.landblocks),
      .region_did = std::move(raw.region_did),
      .spawns_dir = std::filesystem::path(std::move(raw.spawns_dir)),
      .setup_table_path = std::filesystem::path(std::move(raw.setup_table_path)),
      .out = std::filesystem::path(std::move(raw.out)),
      .sky = raw.sky,
      .verbose = raw.verbose,
  };
}

std::expected<Cli, EarlyExit> parse_options(int argc, const char* const* argv) {
  return parse_options(argc, argv, std::cout, std::cerr);
}

}  // namespace marrowline::tools
