#pragma once
// What the end-to-end tests share besides the file helpers of files.h: running the built command
// inside a world folder with a controlled environment, masking what differs from run to run in
// standard error, reading output folders back, and the small world most scenarios start from.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/files.h"
#include "tests/support/world_builder.h"

namespace marrowline::test {

/// How `run_tool` starts `binary`, for callers that change more of the child's surroundings.
[[nodiscard]] ChildSpec tool_spec(const std::filesystem::path& binary, const std::filesystem::path& cwd,
                                  const std::vector<std::string>& args,
                                  const std::map<std::string, std::string>& env = {});

/// Runs `binary` with `args` in `cwd`. The logger's variables and the colour variables of the
/// parent are cleared, so only `env` decides them.
[[nodiscard]] ChildRun run_tool(const std::filesystem::path& binary, const std::filesystem::path& cwd,
                                const std::vector<std::string>& args,
                                const std::map<std::string, std::string>& env = {});

/// `set` and LD_PRELOAD naming `module`, for a child whose calls the module stands in for.
[[nodiscard]] std::map<std::string, std::string> preloading(const std::filesystem::path& module,
                                                            std::map<std::string, std::string> set);

/// The options that point the command at a world written by `WorldBuilder` (run inside the
/// world's folder) with output folder "out", followed by `extra`.
[[nodiscard]] std::vector<std::string> world_args(const std::vector<std::string>& extra);

/// Standard error with what is not fixed from run to run or left to the implementer masked:
/// log timestamps become "[TS ", the JSON reader's reason and position in a spawn warning become
/// "<json-error>", and the source location of a record-error frame becomes "at <location>".
[[nodiscard]] std::string masked(std::string_view err);

/// Every regular file below `folder`, by path relative to it, with its bytes.
[[nodiscard]] std::map<std::string, std::string> files_below(const std::filesystem::path& folder);

/// The world most scenarios start from: the landblocks of `present` exist in the cell archive,
/// each with uniform terrain that resolves to one ambient trigger and a spawn list naming wcid 1,
/// whose setup plays one sound hook and one particle hook; so every baked landblock gives one
/// line of each kind. The region 0x13000000 has one sky object whose script fires one particle
/// from a resolvable emitter.
[[nodiscard]] WorldBuilder basic_world(const std::vector<std::uint16_t>& present);

}  // namespace marrowline::test
