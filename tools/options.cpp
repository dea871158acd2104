#include "tools/options.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <iostream>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "common/text.h"
#include "common/version.h"

namespace marrowline::tools {
namespace {

constexpr std::string_view kAbout =
    "Bake per-LB event manifests (ambient + anim Sound + PhysicsScript particle) — Phase F.B";

// The field of `Cli` an option fills. Its type is the option's kind: a path (any bytes, not empty),
// a text (valid UTF-8), or a flag.
using CliField = std::variant<std::filesystem::path Cli::*, std::string Cli::*, bool Cli::*>;

// One store per kind; each value was checked before it is stored.
void store(Cli& cli, std::filesystem::path Cli::*field, std::string_view value) {
  cli.*field = std::filesystem::path(value);
}
void store(Cli& cli, std::string Cli::*field, std::string_view value) { cli.*field = std::string(value); }
void store(Cli& cli, bool Cli::*field, std::string_view) { cli.*field = true; }

// Why a value of the kind is refused, if it is.
[[nodiscard]] std::optional<std::string_view> refusal(std::filesystem::path Cli::*, std::string_view value) {
  if (value.empty()) return "a path must not be empty";
  return std::nullopt;
}
[[nodiscard]] std::optional<std::string_view> refusal(std::string Cli::*, std::string_view value) {
  if (!is_valid_utf8(value)) return "not valid UTF-8";
  return std::nullopt;
}
[[nodiscard]] std::optional<std::string_view> refusal(bool Cli::*, std::string_view) { return std::nullopt; }

struct OptionSpec {
  std::string_view name;  // the long name without its dashes
  std::string_view value_name;
  bool required;
  std::string_view help;
  CliField field;
  std::string_view default_value = {};  // taken when an optional value option is not given
};

[[nodiscard]] bool is_flag(const OptionSpec& spec) { return std::holds_alternative<bool Cli::*>(spec.field); }

// In the order the help lists them.
const std::array<OptionSpec, 8> kOptions{{
    {"dat-dir", "PATH", true,
     "Directory containing the three retail base DATs: `client_portal.dat`, `client_cell_1.dat`, "
     "`client_local_English.dat`. MUST be retail-clean — the pre-flight rejects sibling `custom_textures/` / "
     "`iter-*/` / `*.hvproj` and any modder-allocated record IDs",
     &Cli::dat_dir},
    {"landblocks", "LB_SPEC", true,
     "Landblock spec. Same syntax as `glimmerfold`: - hex LB id: `0xA9B4` - inclusive rectangle: "
     "`0xA3AE..0xAFBA` - file list: `@<path>` reads one hex id per line",
     &Cli::landblocks},
    {"region-did", "DID", false, "Region DID. Defaults to `0x13000000` (the home region)", &Cli::region_did,
     "0x13000000"},
    {"spawns-dir", "PATH", true,
     "Directory containing per-LB spawn JSONL files (e.g. `<lbHex>.spawns.jsonl`) — typically Phase D.1's "
     "staged dir `staging/spawns`. The bake reads each LB's spawns to know which entities are expected on it for "
     "anim-Sound + particle enumeration",
     &Cli::spawns_dir},
    {"setup-table-path", "PATH", true,
     "Path to `wcid_to_setup.json` — the wcid→SetupModel DID map produced by Phase D.1. Used to resolve each "
     "spawn's entity SetupModel",
     &Cli::setup_table_path},
    {"out", "DIR", true,
     "Output directory. Created if missing. Will contain one `<lbHex>.events.jsonl` per landblock plus an "
     "`marrowline-source.sha256` sidecar",
     &Cli::out},
    {"sky", "", false,
     "**F.B.4** — also bake the sky particle chain (P2). One `region.sky-events.jsonl` is written alongside the "
     "per-LB events files, containing one record per `(day_group_idx, sky_object_idx, hook_idx)` tuple for every "
     "SkyObject in `Region.sky_info.day_groups` that has a resolvable PhysicsScript chain. The bake is "
     "region-scoped (not per-LB) — sky triggers depend on time-of-day rather than landblock",
     &Cli::sky},
    {"verbose", "", false, "Emit progress logs (INFO level) to stderr", &Cli::verbose},
}};

// Everything the arguments asked for. Help, version and a stray argument are only noted while the
// arguments are read: which of them is answered is decided once all have been seen.
struct Scan {
  // Per option, in table order: its value once given (empty for a flag), pointing into the arguments.
  std::array<std::optional<std::string_view>, kOptions.size()> given{};
  bool help = false;
  bool version = false;
  std::optional<std::string_view> stray;  // the first argument that is no option of the command
};

// The command's own flags, which stop the parse: the only ones with a short name, and the only ones
// that may be repeated or bundled ("-hV").
struct BuiltInFlag {
  std::string_view name;
  char short_name;
  bool Scan::*requested;
  std::string_view help;
};

constexpr std::array<BuiltInFlag, 2> kBuiltInFlags{{
    {"help", 'h', &Scan::help, "Print help"},
    {"version", 'V', &Scan::version, "Print version"},
}};

[[nodiscard]] const OptionSpec* find_option(std::string_view name) {
  const auto it = std::ranges::find(kOptions, name, &OptionSpec::name);
  return it == kOptions.end() ? nullptr : &*it;
}

[[nodiscard]] const BuiltInFlag* find_built_in(std::string_view name) {
  const auto it = std::ranges::find(kBuiltInFlags, name, &BuiltInFlag::name);
  return it == kBuiltInFlags.end() ? nullptr : &*it;
}

[[nodiscard]] const BuiltInFlag* find_short(char letter) {
  const auto it = std::ranges::find(kBuiltInFlags, letter, &BuiltInFlag::short_name);
  return it == kBuiltInFlags.end() ? nullptr : &*it;
}

// "--out <DIR>", the way usage lines and messages name an option with a value.
[[nodiscard]] std::string option_usage(const OptionSpec& spec) {
  if (is_flag(spec)) return fmt::format("--{}", spec.name);
  return fmt::format("--{} <{}>", spec.name, spec.value_name);
}

[[nodiscard]] std::string usage_line() {
  std::string line = fmt::format("Usage: {} [OPTIONS]", kCommandName);
  for (const OptionSpec& spec : kOptions) {
    if (spec.required) line += fmt::format(" {}", option_usage(spec));
  }
  return line;
}

[[nodiscard]] std::string help_text() {
  std::string text = fmt::format("{}\n\n{}\n\nOptions:\n", kAbout, usage_line());
  for (const OptionSpec& spec : kOptions) {
    text += fmt::format("      {}\n          {}\n", option_usage(spec), spec.help);
    if (!spec.default_value.empty()) text += fmt::format("          [default: {}]\n", spec.default_value);
    text += '\n';
  }
  for (const BuiltInFlag& flag : kBuiltInFlags) {
    if (&flag != kBuiltInFlags.data()) text += '\n';
    text += fmt::format("  -{}, --{}\n          {}\n", flag.short_name, flag.name, flag.help);
  }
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

// `typed` is `name` with one pair of neighbouring letters swapped.
[[nodiscard]] bool is_adjacent_transposition(std::string_view typed, std::string_view name) {
  if (typed.size() != name.size()) return false;
  const auto first = std::ranges::mismatch(typed, name).in1 - typed.begin();
  const auto at = static_cast<std::size_t>(first);
  return at + 1 < typed.size() && typed[at] == name[at + 1] && typed[at + 1] == name[at] &&
         typed.substr(at + 2) == name.substr(at + 2);
}

[[nodiscard]] std::optional<std::string_view> closest_option_name(std::string_view typed) {
  // On a three-letter name a swap leaves the similarity far below the threshold ("otu" scores 0.6
  // against "out"), yet it is the commonest slip of all; it wins over any similarity.
  for (const OptionSpec& spec : kOptions) {
    if (is_adjacent_transposition(typed, spec.name)) return spec.name;
  }
  for (const BuiltInFlag& flag : kBuiltInFlags) {
    if (is_adjacent_transposition(typed, flag.name)) return flag.name;
  }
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
  for (const BuiltInFlag& flag : kBuiltInFlags) consider(flag.name);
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

[[nodiscard]] UsageError value_for_flag(std::string_view name, std::string_view value) {
  return UsageError{
      fmt::format("unexpected value '{}' for '--{}' found; no more were expected", utf8_lossy(value), name), ""};
}

// One rule for flags and value options alike: a second use is a mistake, not an override.
[[nodiscard]] UsageError used_twice(const OptionSpec& spec) {
  return UsageError{fmt::format("the argument '{}' cannot be used multiple times", option_usage(spec)), ""};
}

// Reads the arguments in one pass. A malformed option (a flag with a value, an option without its
// value, a repeated option, words after "--") is reported at once, so it wins over help and version;
// everything else waits for the whole command line.
[[nodiscard]] std::expected<Scan, UsageError> scan_arguments(int argc, const char* const* argv) {
  Scan scan;
  auto note_stray = [&scan](std::string_view arg) {
    if (!scan.stray) scan.stray = arg;
  };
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
      if (!looks_like_option(arg)) {
        note_stray(arg);
        continue;
      }
      // Short names belong to the built-in flags only and may be bundled; the letters count up to the
      // first one that is not theirs. A bundle that starts with a stranger is a stray as a whole.
      std::size_t letter = 1;
      for (; letter < arg.size(); ++letter) {
        const BuiltInFlag* flag = find_short(arg[letter]);
        if (flag == nullptr) break;
        scan.*flag->requested = true;
      }
      if (letter == 1) note_stray(arg);
      continue;
    }

    const std::string_view body = arg.substr(2);
    const auto equals = body.find('=');
    const std::string_view name = body.substr(0, equals);
    const std::optional<std::string_view> inline_value =
        equals == std::string_view::npos ? std::nullopt : std::optional(body.substr(equals + 1));

    if (const BuiltInFlag* flag = find_built_in(name)) {
      if (inline_value) return std::unexpected(value_for_flag(name, *inline_value));
      scan.*flag->requested = true;
      continue;
    }
    const OptionSpec* spec = find_option(name);
    if (spec == nullptr) {
      note_stray(arg);
      continue;
    }
    const auto index = static_cast<std::size_t>(spec - kOptions.data());
    if (is_flag(*spec)) {
      if (inline_value) return std::unexpected(value_for_flag(name, *inline_value));
      if (scan.given[index]) return std::unexpected(used_twice(*spec));
      scan.given[index] = std::string_view();
      continue;
    }
    std::string_view value;
    if (inline_value) {
      value = *inline_value;
    } else if (i + 1 < argc && !looks_like_option(argv[i + 1])) {
      value = argv[++i];
    } else {
      return std::unexpected(
          UsageError{fmt::format("a value is required for '{}' but none was supplied", option_usage(*spec)), ""});
    }
    if (scan.given[index]) return std::unexpected(used_twice(*spec));
    scan.given[index] = value;
  }
  return scan;
}

// The checks that need the whole command line: every missing required option at once, then the
// values, in the order of the options.
[[nodiscard]] std::optional<UsageError> check_values(const Scan& scan) {
  std::string missing;
  for (std::size_t i = 0; i < kOptions.size(); ++i) {
    if (kOptions[i].required && !scan.given[i]) missing += fmt::format("\n  {}", option_usage(kOptions[i]));
  }
  if (!missing.empty()) return UsageError{"the following required arguments were not provided:" + missing, ""};

  for (std::size_t i = 0; i < kOptions.size(); ++i) {
    if (!scan.given[i]) continue;
    const std::string_view value = *scan.given[i];
    const auto why = std::visit([value](auto field) { return refusal(field, value); }, kOptions[i].field);
    if (why) {
      return UsageError{
          fmt::format("invalid value '{}' for '{}': {}", utf8_lossy(value), option_usage(kOptions[i]), *why), ""};
    }
  }
  return std::nullopt;
}

[[nodiscard]] std::unexpected<EarlyExit> usage_error(std::ostream& err, const UsageError& e) {
  print_usage_error(err, e);
  return std::unexpected(EarlyExit{kUsageErrorStatus});
}

}  // namespace

std::expected<Cli, EarlyExit> parse_options(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  auto scan = scan_arguments(argc, argv);
  if (!scan) return usage_error(err, scan.error());
  // Version, then help, then a stray argument: the first that applies is the whole answer, even when
  // required options are missing.
  if (scan->version) {
    out << kCommandName << ' ' << kCommandVersion << '\n' << std::flush;
    return std::unexpected(EarlyExit{0});
  }
  if (scan->help) {
    out << help_text() << std::flush;
    return std::unexpected(EarlyExit{0});
  }
  if (scan->stray) return usage_error(err, unexpected_argument(*scan->stray));
  if (auto problem = check_values(*scan)) return usage_error(err, *problem);

  Cli cli;
  for (std::size_t i = 0; i < kOptions.size(); ++i) {
    std::optional<std::string_view> value = scan->given[i];
    if (!value && !kOptions[i].default_value.empty()) value = kOptions[i].default_value;
    if (value) std::visit([&cli, value](auto field) { store(cli, field, *value); }, kOptions[i].field);
  }
  return cli;
}

std::expected<Cli, EarlyExit> parse_options(int argc, const char* const* argv) {
  return parse_options(argc, argv, std::cout, std::cerr);
}

}  // namespace marrowline::tools
