/*
 * Tests parse_options, which reads argc and argv and writes to two given streams. It returns
 * either a Cli holding every option's text or an EarlyExit carrying an exit status. run calls it
 * in-process and captures both streams. The cases pin successful fills and defaults, and usage
 * errors that exit with status 2 and report on the error stream. They also pin misspelling
 * suggestions, help and version output on standard output with status 0, and the layout of the
 * help text. They fix which error is reported when several apply and when errors outrank help and
 * version.
 */
#include "tools/options.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace marrowline::tools {
namespace {

// Bundles the result with both captured texts, so each test can check the status and which stream
// received the text.
struct Outcome {
  std::expected<Cli, EarlyExit> result;
  std::string out;
  std::string err;
};

// Runs the parser in-process on `args` (the program path is added in front).
Outcome run(const std::vector<std::string>& args) {
  // The program path is fixed, so the usage and version texts the tests expect stay the same.
  std::vector<const char*> argv{"/usr/bin/quorvath-tools"};
  // argv holds pointers into the strings of args, so args must outlive the parse.
  for (const auto& a : args) argv.push_back(a.c_str());
  std::ostringstream out;
  std::ostringstream err;
  // argc counts the path plus each argument; no terminating null entry is appended to argv.
  auto result = parse_options(static_cast<int>(argv.size()), argv.data(), out, err);
  return Outcome{std::move(result), out.str(), err.str()};
}

// Supplies all five required options with valid values, then the extras. A case can add one faulty
// piece and know that only that piece can cause the error.
std::vector<std::string> required_plus(std::vector<std::string> extra) {
  std::vector<std::string> args{"--dat-dir",          "dat",    "--landblocks", "0xA9B4", "--spawns-dir", "spawns",
                                "--setup-table-path", "t.json", "--out",        "out"};
  args.insert(args.end(), extra.begin(), extra.end());
  return args;
}

// Follows the problem text in every usage error, and also appears inside the help text.
constexpr std::string_view kUsageLine =
    "Usage: quorvath-tools [OPTIONS] --dat-dir <PATH> --landblocks <LB_SPEC> --spawns-dir <PATH> "
    "--setup-table-path <PATH> --out <DIR>";

// Values are kept as given, not interpreted: an odd region text, an empty landblock text, blanks,
// brackets and bytes that are not UTF-8 all pass through. Without --region-did the region is
// "0x13000000".
TEST(ParseOptions, FillsEveryField) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    Cli expected;
  };
  const Case cases[] = {
      {"required options only take the defaults",
       required_plus({}),
       {"dat", "0xA9B4", "0x13000000", "spawns", "t.json", "out", false, false}},
      {"every option, in another order, with inline values",
       {"--verbose", "--out=o", "--sky", "--region-did=0x13000003", "--dat-dir=d", "--landblocks=@l.txt",
        "--spawns-dir", "s", "--setup-table-path", "w.json"},
       {"d", "@l.txt", "0x13000003", "s", "w.json", "o", true, true}},
      {"any region text passes; its meaning is checked later",
       required_plus({"--region-did", "not hex"}),
       {"dat", "0xA9B4", "not hex", "spawns", "t.json", "out", false, false}},
      {"an empty landblock text passes",
       {"--landblocks", "", "--dat-dir", "d", "--spawns-dir", "s", "--setup-table-path", "w", "--out", "o"},
       {"d", "", "0x13000000", "s", "w", "o", false, false}},
      {"an empty inline landblock text passes",
       {"--landblocks=", "--dat-dir", "d", "--spawns-dir", "s", "--setup-table-path", "w", "--out", "o"},
       {"d", "", "0x13000000", "s", "w", "o", false, false}},
      {"a lone dash is a value; values keep blanks and brackets",
       {"--landblocks", " 0xA3AE..0xAFBA ", "--dat-dir", "-", "--spawns-dir", "[s]", "--setup-table-path", "{}",
        "--out", "o d"},
       {"-", " 0xA3AE..0xAFBA ", "0x13000000", "[s]", "{}", "o d", false, false}},
      {"an inline value may start with a dash",
       required_plus({"--region-did=-1"}),
       {"dat", "0xA9B4", "-1", "spawns", "t.json", "out", false, false}},
      {"paths keep bytes that are not UTF-8",
       {"--dat-dir", "d\xff", "--landblocks", "1", "--spawns-dir", "s\xfe", "--setup-table-path", "w\xc3", "--out",
        "\x80o"},
       {"d\xff", "1", "0x13000000", "s\xfe", "w\xc3", "\x80o", false, false}},
      {"an inline value may look like an option",
       {"--out=--sky", "--dat-dir=-h", "--landblocks=--help", "--spawns-dir", "s", "--setup-table-path", "w"},
       {"-h", "--help", "0x13000000", "s", "w", "--sky", false, false}},
      {"a trailing double dash is ignored",
       required_plus({"--"}),
       {"dat", "0xA9B4", "0x13000000", "spawns", "t.json", "out", false, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto got = run(c.args);
    ASSERT_TRUE(got.result.has_value()) << got.err;
    // Paths are compared through native() so their exact bytes are checked, including the ones
    // that are not UTF-8.
    EXPECT_EQ(got.result->dat_dir.native(), c.expected.dat_dir.native());
    EXPECT_EQ(got.result->landblocks, c.expected.landblocks);
    EXPECT_EQ(got.result->region_did, c.expected.region_did);
    EXPECT_EQ(got.result->spawns_dir.native(), c.expected.spawns_dir.native());
    EXPECT_EQ(got.result->setup_table_path.native(), c.expected.setup_table_path.native());
    EXPECT_EQ(got.result->out.native(), c.expected.out.native());
    EXPECT_EQ(got.result->sky, c.expected.sky);
    EXPECT_EQ(got.result->verbose, c.expected.verbose);
    // A successful parse writes nothing to either stream.
    EXPECT_EQ(got.out, "");
    EXPECT_EQ(got.err, "");
  }
}

// The cases fix which error wins when several apply. An unknown option beats missing required
// ones, and a later flag given a value beats an earlier unknown option. A missing required option
// beats an empty path value, and value checks run in the order the options are declared, not the
// order they are typed. A separate value never starts with a dash: "--region-did -1" is missing
// its value, while "--region-did=-1" is accepted. Bytes that are not UTF-8 appear replaced in the
// report.
TEST(ParseOptions, UsageErrorsExitWithStatusTwo) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string problem;  // the report up to the usage line
  };
  const Case cases[] = {
      {"no arguments at all lists every required option",
       {},
       "error: the following required arguments were not provided:\n  --dat-dir <PATH>\n  --landblocks <LB_SPEC>\n"
       "  --spawns-dir <PATH>\n  --setup-table-path <PATH>\n  --out <DIR>\n\n"},
      {"only the missing ones are listed",
       {"--landblocks", "1", "--spawns-dir", "s", "--sky"},
       "error: the following required arguments were not provided:\n  --dat-dir <PATH>\n"
       "  --setup-table-path <PATH>\n  --out <DIR>\n\n"},
      {"a swapped letter gets a suggestion", required_plus({"--vebrose"}),
       "error: unexpected argument '--vebrose' found\n\n  tip: a similar argument exists: '--verbose'\n\n"},
      {"an unknown option wins over missing required ones",
       {"--dat-dir", "d", "--spawns-dir", "s", "--setup-table-path", "w", "--landblocks", "1", "--vebrose"},
       "error: unexpected argument '--vebrose' found\n\n  tip: a similar argument exists: '--verbose'\n\n"},
      {"a misspelt option with a value is suggested by its name", required_plus({"--region-dit=0x1"}),
       "error: unexpected argument '--region-dit=0x1' found\n\n  tip: a similar argument exists: '--region-did'\n\n"},
      {"a name unlike any option gets no suggestion", required_plus({"--frobnicate"}),
       "error: unexpected argument '--frobnicate' found\n\n"},
      {"a stray word", required_plus({"extra"}), "error: unexpected argument 'extra' found\n\n"},
      {"a short option that is not the parser's own", required_plus({"-v"}),
       "error: unexpected argument '-v' found\n\n"},
      {"words after a double dash are not options", required_plus({"--", "--sky"}),
       "error: unexpected argument '--sky' found\n\n"},
      {"a flag takes no value", required_plus({"--sky=yes"}),
       "error: unexpected value 'yes' for '--sky' found; no more were expected\n\n"},
      {"not even an empty one", required_plus({"--verbose="}),
       "error: unexpected value '' for '--verbose' found; no more were expected\n\n"},
      {"an option at the end without its value", required_plus({"--region-did"}),
       "error: a value is required for '--region-did <DID>' but none was supplied\n\n"},
      {"an option followed by another option",
       {"--out", "--sky", "--dat-dir", "d", "--landblocks", "1", "--spawns-dir", "s", "--setup-table-path", "w"},
       "error: a value is required for '--out <DIR>' but none was supplied\n\n"},
      {"an empty path value",
       {"--dat-dir", "d", "--landblocks", "1", "--spawns-dir", "s", "--setup-table-path", "w", "--out", ""},
       "error: invalid value '' for '--out <DIR>': a path must not be empty\n\n"},
      {"an empty inline path value",
       {"--dat-dir=", "--landblocks", "1", "--spawns-dir", "s", "--setup-table-path", "w", "--out", "o"},
       "error: invalid value '' for '--dat-dir <PATH>': a path must not be empty\n\n"},
      {"a landblock text that is not UTF-8",
       {"--dat-dir", "d", "--landblocks", "0xA9\xff", "--spawns-dir", "s", "--setup-table-path", "w", "--out", "o"},
       "error: invalid value '0xA9\xef\xbf\xbd' for '--landblocks <LB_SPEC>': not valid UTF-8\n\n"},
      {"a region text that is not UTF-8", required_plus({"--region-did", "\xc3("}),
       "error: invalid value '\xef\xbf\xbd(' for '--region-did <DID>': not valid UTF-8\n\n"},
      {"a repeated option", required_plus({"--dat-dir", "again"}),
       "error: the argument '--dat-dir <PATH>' cannot be used multiple times\n\n"},
      {"a repeated flag", required_plus({"--sky", "--sky"}),
       "error: the argument '--sky' cannot be used multiple times\n\n"},
      {"a repeated flag with options between", {"--verbose", "--dat-dir", "d", "--verbose", "--landblocks", "1"},
       "error: the argument '--verbose' cannot be used multiple times\n\n"},
      {"a repeated flag, apart", required_plus({"--verbose", "--sky", "--verbose"}),
       "error: the argument '--verbose' cannot be used multiple times\n\n"},
      {"a repeat without its value is missing the value", {"--out", "o", "--out"},
       "error: a value is required for '--out <DIR>' but none was supplied\n\n"},
      {"a separate value never starts with a dash", required_plus({"--region-did", "-1"}),
       "error: a value is required for '--region-did <DID>' but none was supplied\n\n"},
      {"the parser's own flags take no value either", required_plus({"--help=1"}),
       "error: unexpected value '1' for '--help' found; no more were expected\n\n"},
      {"a misspelt help flag is suggested", required_plus({"--hepl"}),
       "error: unexpected argument '--hepl' found\n\n  tip: a similar argument exists: '--help'\n\n"},
      {"a third dash makes an unknown option that is still suggested", required_plus({"---out", "o"}),
       "error: unexpected argument '---out' found\n\n  tip: a similar argument exists: '--out'\n\n"},
      {"an empty argument is a stray word", required_plus({""}), "error: unexpected argument '' found\n\n"},
      {"a short bundle that starts with an unknown letter", required_plus({"-xh"}),
       "error: unexpected argument '-xh' found\n\n"},
      {"the first of several strays is named", required_plus({"x", "--frobnicate", "-v"}),
       "error: unexpected argument 'x' found\n\n"},
      {"a flag with a value wins over an earlier unknown option", required_plus({"--frobnicate", "--sky=1"}),
       "error: unexpected value '1' for '--sky' found; no more were expected\n\n"},
      {"a missing required option wins over an empty path value", {"--out="},
       "error: the following required arguments were not provided:\n  --dat-dir <PATH>\n  --landblocks <LB_SPEC>\n"
       "  --spawns-dir <PATH>\n  --setup-table-path <PATH>\n\n"},
      {"values are checked in the order of the options, not of the arguments",
       {"--region-did", "\xfe", "--landblocks", "\xff", "--dat-dir", "d", "--spawns-dir", "s", "--setup-table-path", "w",
        "--out", "o"},
       "error: invalid value '\xef\xbf\xbd' for '--landblocks <LB_SPEC>': not valid UTF-8\n\n"},
      // Help and version come after these: a command line that is broken this way is reported even when it asks
      // for help.
      {"a flag with a value wins over help", {"--sky=yes", "--help"},
       "error: unexpected value 'yes' for '--sky' found; no more were expected\n\n"},
      {"an option without its value wins over help", {"--help", "--out"},
       "error: a value is required for '--out <DIR>' but none was supplied\n\n"},
      {"a repeated option wins over version", {"-V", "--out", "a", "--out", "b"},
       "error: the argument '--out <DIR>' cannot be used multiple times\n\n"},
      {"a repeated flag wins over help", {"--sky", "--help", "--sky"},
       "error: the argument '--sky' cannot be used multiple times\n\n"},
      {"help after a double dash is a stray word", {"--", "--help"},
       "error: unexpected argument '--help' found\n\n"},
  };
  // A case that broke two rules would only check that the expected one is reported first.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto got = run(c.args);
    ASSERT_FALSE(got.result.has_value());
    // Status 2 marks every usage error in this table, whatever the problem.
    EXPECT_EQ(got.result.error().status, 2);
    EXPECT_EQ(got.out, "");
    // The error stream holds the problem text, the usage line and the hint, in that order, with
    // nothing on standard output.
    EXPECT_EQ(got.err, c.problem + std::string(kUsageLine) + "\n\nFor more information, try '--help'.\n");
  }
}

// For each option name, each pair of neighbouring characters is swapped, dashes included, and the
// result must still be suggested. For example, "out" gives "uot" and then "otu". The "x" after
// each misspelt name is a stray word, yet the report names only the misspelt option, since it
// comes first.
TEST(ParseOptions, EverySwapOfTwoNeighbouringLettersSuggestsTheOption) {
  const std::string_view names[] = {"dat-dir", "landblocks", "region-did", "spawns-dir", "setup-table-path",
                                    "out",     "sky",        "verbose",    "help",       "version"};
  for (const auto name : names) {
    for (std::size_t at = 0; at + 1 < name.size(); ++at) {
      std::string typed(name);
      std::swap(typed[at], typed[at + 1]);
      // Skips a swap of two equal characters, which would leave the name unchanged and so would
      // not be a misspelling.
      if (typed == name) continue;
      SCOPED_TRACE(typed);
      // The misspelt name with a value after it, as a user types it.
      const auto got = run(required_plus({"--" + typed, "x"}));
      ASSERT_FALSE(got.result.has_value());
      EXPECT_EQ(got.result.error().status, 2);
      EXPECT_EQ(got.err, "error: unexpected argument '--" + typed + "' found\n\n  tip: a similar argument exists: '--" +
                             std::string(name) + "'\n\n" + std::string(kUsageLine) +
                             "\n\nFor more information, try '--help'.\n");
    }
  }
}

// Help and version win over unknown options, missing required options, stray words, empty paths
// and values that are not UTF-8. They do not win over the errors about values and repeats listed
// in the previous test. Version wins over help in either order, including in the bundle -hV.
TEST(ParseOptions, HelpAndVersionGoToStandardOutputWithStatusZero) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    bool help;
  };
  const Case cases[] = {
      {"--help alone", {"--help"}, true},
      {"-h with some options and others missing", {"--out", "o", "-h"}, true},
      {"--help beside an unknown option", {"--frobnicate", "--help"}, true},
      {"--version alone", {"--version"}, false},
      {"-V with required options missing", {"--sky", "-V"}, false},
      {"-V with every option", required_plus({"-V"}), false},
      {"help beside a stray word and an empty path", {"x", "--out=", "-h"}, true},
      {"help beside a value that is not UTF-8", {"--landblocks", "\xff", "--help"}, true},
      {"help bundled with itself", {"-hh"}, true},
      {"version wins over help, before it", {"-V", "--help"}, false},
      {"version wins over help, after it", {"-h", "--version"}, false},
      {"version bundled after help", {"-hV"}, false},
      {"version beside an unknown option", {"--frobnicate", "-V"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto got = run(c.args);
    ASSERT_FALSE(got.result.has_value());
    EXPECT_EQ(got.result.error().status, 0);
    // Only standard output gets text when the parser exits early this way.
    EXPECT_EQ(got.err, "");
    if (c.help) {
      // Help opens with the command's one-line description and a blank line, and the usage line
      // follows somewhere after it.
      EXPECT_TRUE(
          got.out.starts_with("Bake per-LB event manifests (ambient + anim Sound + PhysicsScript particle) — Phase F.B"
                              "\n\n"))
          << got.out;
      EXPECT_NE(got.out.find(std::string(kUsageLine) + "\n"), std::string::npos);
    } else {
      // Version output is a single line: the program name and its version.
      EXPECT_EQ(got.out, "quorvath-tools 0.1.0\n");
    }
  }
}

// Each option's text must appear verbatim in the help. The value name appears in angle brackets,
// and a default is shown as "[default: ...]".
TEST(ParseOptions, HelpListsEachOptionWithItsValueNameAndText) {
  struct Case {
    const char* option;
    const char* help;
  };
  // The texts as the command's definition quotes them, byte for byte.
  const Case cases[] = {
      {"--dat-dir",
       "Directory containing the three retail base DATs: `client_portal.dat`, `client_cell_1.dat`, "
       "`client_local_English.dat`. MUST be retail-clean — the pre-flight rejects sibling `custom_textures/` / "
       "`iter-*/` / `*.hvproj` and any modder-allocated record IDs"},
      {"--landblocks",
       "Landblock spec. Same syntax as `glimmerfold`: - hex LB id: `0xA9B4` - inclusive rectangle: `0xA3AE..0xAFBA` - "
       "file list: `@<path>` reads one hex id per line"},
      {"--region-did", "Region DID. Defaults to `0x13000000` (the home region)"},
      {"--spawns-dir",
       "Directory containing per-LB spawn JSONL files (e.g. `<lbHex>.spawns.jsonl`) — typically Phase D.1's staged dir "
       "`staging/spawns`. The bake reads each LB's spawns to know which entities are expected on it for anim-Sound + "
       "particle enumeration"},
      {"--setup-table-path",
       "Path to `wcid_to_setup.json` — the wcid→SetupModel DID map produced by Phase D.1. Used to resolve each spawn's "
       "entity SetupModel"},
      {"--out",
       "Output directory. Created if missing. Will contain one `<lbHex>.events.jsonl` per landblock plus an "
       "`marrowline-source.sha256` sidecar"},
      {"--sky",
       "**F.B.4** — also bake the sky particle chain (P2). One `region.sky-events.jsonl` is written alongside the "
       "per-LB events files, containing one record per `(day_group_idx, sky_object_idx, hook_idx)` tuple for every "
       "SkyObject in `Region.sky_info.day_groups` that has a resolvable PhysicsScript chain. The bake is region-scoped "
       "(not per-LB) — sky triggers depend on time-of-day rather than landblock"},
      {"--verbose", "Emit progress logs (INFO level) to stderr"},
  };
  const auto got = run({"--help"});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.option);
    EXPECT_NE(got.out.find(c.help), std::string::npos) << got.out;
  }
  // "--sky\n" and "--verbose\n" check that no value name follows a flag. "-h, --help" and "-V,
  // --version" show that only the parser's own flags have short forms.
  for (const char* shown : {"--dat-dir <PATH>", "--landblocks <LB_SPEC>", "--region-did <DID>", "--spawns-dir <PATH>",
                            "--setup-table-path <PATH>", "--out <DIR>", "--sky\n", "--verbose\n", "-h, --help",
                            "-V, --version", "[default: 0x13000000]"}) {
    SCOPED_TRACE(shown);
    EXPECT_NE(got.out.find(shown), std::string::npos);
  }
  // The layout: an option line, its text, the default if any, a blank line; the parser's own flags last.
  EXPECT_NE(got.out.find("\n\nOptions:\n      --dat-dir <PATH>\n          Directory containing"), std::string::npos);
  // The default line comes after the option's text, and a blank line separates it from the next
  // option.
  EXPECT_NE(got.out.find("      --region-did <DID>\n          Region DID. Defaults to `0x13000000` (the home region)\n"
                         "          [default: 0x13000000]\n\n      --spawns-dir <PATH>\n"),
            std::string::npos);
  // The parser's own flags come last, after --verbose, each with its fixed text.
  EXPECT_TRUE(got.out.ends_with("      --verbose\n          Emit progress logs (INFO level) to stderr\n\n"
                                "  -h, --help\n          Print help\n\n  -V, --version\n          Print version\n"))
      << got.out;
}

}  // namespace
}  // namespace marrowline::tools
