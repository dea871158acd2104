#include "tools/run/preflight.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/files.h"
#include "tests/support/world_builder.h"

namespace marrowline::tools {
namespace {

using test::TempDir;
using test::WorldBuilder;

const std::string kRefusal = " \u2014 bake refuses to run against custom DATs";

/// The pre-flight of `dat` passes, or fails with exactly `refusal` and no cause.
void expect_preflight(const std::filesystem::path& dat, const std::optional<std::string>& refusal) {
  const auto got = preflight(dat);
  if (!refusal) {
    EXPECT_TRUE(got) << render_failure_report(got.error());
    return;
  }
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().chain, std::vector<std::string>{*refusal});
}

// The modder range is the edge of the accepted archives: each id sits on or next to one of its
// bounds (bits 16..23 all set, top byte 0x01..0x78) and is listed by an otherwise plain archive.
TEST(Preflight, RefusesExactlyTheModderAllocatedIds) {
  enum class Archive { Portal, Cell, Local };
  struct Case {
    const char* name;
    std::uint32_t id;
    Archive archive;
    /// The refusal's whole message, or none when the archives pass.
    std::optional<std::string> refusal;
  };
  const auto refused = [](const char* what) {
    return std::string("--dat-dir contains modder-allocated record ") + what + kRefusal;
  };
  const Case cases[] = {
      {"top byte 0x00 is below the range", 0x00FF0000, Archive::Cell, std::nullopt},
      {"top byte 0x00, low half set", 0x00FFFFFF, Archive::Cell, std::nullopt},
      {"top byte 0x01 is the first in the range", 0x01FF0000, Archive::Cell, refused("0x01FF0000 in cell.dat")},
      {"top byte 0x02", 0x02FF1234, Archive::Cell, refused("0x02FF1234 in cell.dat")},
      {"top byte 0x78 is the last in the range", 0x78FF0000, Archive::Cell, refused("0x78FF0000 in cell.dat")},
      {"top byte 0x78, low half set", 0x78FFFFFF, Archive::Cell, refused("0x78FFFFFF in cell.dat")},
      {"top byte 0x79 is above the range", 0x79FF0000, Archive::Cell, std::nullopt},
      {"top byte 0x80", 0x80FF0000, Archive::Cell, std::nullopt},
      {"top byte 0xFF", 0xFFFF0000, Archive::Cell, std::nullopt},
      {"bit 16 clear", 0x01FE0000, Archive::Cell, std::nullopt},
      {"bit 23 clear", 0x017F0000, Archive::Cell, std::nullopt},
      {"bits 16..23 clear, the rest set", 0x7800FFFF, Archive::Cell, std::nullopt},
      {"in the portal archive", 0x40FF0001, Archive::Portal, refused("0x40FF0001 in portal.dat")},
      {"in the local archive", 0x40FF0002, Archive::Local, refused("0x40FF0002 in local.dat")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir root("marrowline-preflight");
    WorldBuilder world;
    switch (c.archive) {
      case Archive::Portal: world.portal_record(c.id, {std::byte{1}}); break;
      case Archive::Cell: world.cell_record(c.id, {std::byte{1}}); break;
      case Archive::Local: world.local_record(c.id, {std::byte{1}}); break;
    }
    ASSERT_TRUE(world.write(root.path()));
    expect_preflight(root.path() / "dat", c.refusal);
  }
}

// What the folder holds beside the archives: signs of modding are refused by their names alone,
// and only those; `custom_textures/` is one only when something is in it.
TEST(Preflight, RefusesTheSignsOfModdingInTheFolder) {
  struct Case {
    const char* name;
    /// Puts the entries beside the archives in `dat`.
    std::function<void(const std::filesystem::path& dat)> add;
    /// The refusal's whole message, or none when the folder passes.
    std::optional<std::string> refusal;
  };
  namespace fs = std::filesystem;
  const Case cases[] = {
      {"an empty custom_textures folder", [](const fs::path& d) { fs::create_directory(d / "custom_textures"); },
       std::nullopt},
      {"custom_textures holding only a hidden file",
       [](const fs::path& d) {
         fs::create_directory(d / "custom_textures");
         test::write_file(d / "custom_textures/.keep", "");
       },
       "--dat-dir contains non-empty `custom_textures/`" + kRefusal},
      {"custom_textures holding an empty folder",
       [](const fs::path& d) { fs::create_directories(d / "custom_textures/empty"); },
       "--dat-dir contains non-empty `custom_textures/`" + kRefusal},
      {"a name that begins with iter-", [](const fs::path& d) { test::write_file(d / "iter-", ""); },
       "--dat-dir contains modder-iteration marker `iter-`" + kRefusal},
      {"iter- inside a name", [](const fs::path& d) { fs::create_directory(d / "old-iter-2"); }, std::nullopt},
      {"iter without its hyphen", [](const fs::path& d) { fs::create_directory(d / "iter2"); }, std::nullopt},
      {"a name that ends with .hvproj", [](const fs::path& d) { test::write_file(d / ".hvproj", ""); },
       "--dat-dir contains Halvane project file `.hvproj`" + kRefusal},
      {".hvproj inside a name", [](const fs::path& d) { test::write_file(d / "a.hvproj.bak", ""); },
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir root("marrowline-preflight");
    ASSERT_TRUE(WorldBuilder{}.write(root.path()));
    c.add(root.path() / "dat");
    expect_preflight(root.path() / "dat", c.refusal);
  }
}

}  // namespace
}  // namespace marrowline::tools
