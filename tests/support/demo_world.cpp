#include "tests/support/demo_world.h"

#include "tests/support/child_process.h"

namespace marrowline::test {

std::expected<void, std::string> write_demo_world(const std::filesystem::path& make_world,
                                                  const std::filesystem::path& folder) {
  const auto run = run_child(ChildSpec{make_world, {folder.string()}, {}, environment_without({}, {})});
  if (run.status != 0) {
    return std::unexpected(make_world.string() + " exited with status " + std::to_string(run.status) + ": " + run.err);
  }
  return {};
}

}  // namespace marrowline::test
