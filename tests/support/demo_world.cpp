/*
 * Wrappers for demo-world tests. One runs make_world with the folder as its only argument and the
 * parent's whole environment. The other fetches a record and decodes it as a region. Each failure
 * becomes text.
 */
#include "tests/support/demo_world.h"

#include "common/record_cursor.h"
#include "tests/support/child_process.h"

namespace marrowline::test {

std::expected<void, std::string> write_demo_world(const std::filesystem::path& make_world,
                                                  const std::filesystem::path& folder) {
  const auto run = run_child(ChildSpec{make_world, {folder.string()}, {}, environment_without({}, {})});
  if (run.status != 0) {
    // The status is 127 when the program could not be started, and err then says why.
    return std::unexpected(make_world.string() + " exited with status " + std::to_string(run.status) + ": " + run.err);
  }
  return {};
}

std::expected<dat::Region, std::string> read_region(const dat::DatDatabase& portal, std::uint32_t id) {
  auto bytes = portal.get_file(id);
  if (!bytes) return std::unexpected(dat::display(bytes.error()));
  RecordCursor cursor{*bytes};
  auto region = dat::Region::unpack(cursor);
  if (!region) return std::unexpected(display(region.error()));
  return std::move(*region);
}

}  // namespace marrowline::test
