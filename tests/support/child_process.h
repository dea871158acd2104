#pragma once
// Runs a program as a child process and captures what it says, for tests that drive a built
// binary from the outside.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace marrowline::test {

struct ChildRun {
  /// The exit status, or 128 + the signal number when a signal ended the child.
  int status = -1;
  std::string out;
  std::string err;
};

struct ChildSpec {
  std::filesystem::path program;
  /// The arguments after the program's own name.
  std::vector<std::string> args;
  /// The child's working folder; empty keeps the parent's.
  std::filesystem::path cwd;
  /// The child's whole environment.
  std::map<std::string, std::string> env;
};

/// The parent's environment without the variables named in `drop` (a name ending in '*' drops
/// every variable with that prefix), then `set` on top.
[[nodiscard]] std::map<std::string, std::string> environment_without(const std::vector<std::string>& drop,
                                                                      const std::map<std::string, std::string>& set);

/// Starts the child, feeds it an empty standard input, reads standard output and standard error
/// to their ends and waits for it. A child that cannot be started reports status 127 and why on
/// `err`.
[[nodiscard]] ChildRun run_child(const ChildSpec& spec);

}  // namespace marrowline::test
