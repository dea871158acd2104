// Decodes every hook-carrying record and particle emitter of the acceptance world's portal
// archive: real generated data, with a few records damaged on purpose.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "dat/file_type/animation.h"
#include "dat/file_type/motion_table.h"
#include "dat/file_type/particle_emitter.h"
#include "dat/file_type/physics_script.h"
#include "dat/file_type/setup_model.h"
#include "dat/lib.h"
#include "tests/support/entity_writer.h"
#include "tests/support/files.h"

namespace marrowline::dat {
namespace {

std::filesystem::path portal_path() {
  return test::acceptance_dir() / "world" / "dat" / "client_portal.dat";
}

// "" when the record decodes; otherwise the root message and the outermost frame, if any.
// A decoded record must also survive the writer: encode, decode, encode gives the same bytes.
struct Outcome {
  std::string failure;
  bool writer_stable = true;
};

std::string summary(const RecordError& e) {
  if (e.frames.empty()) return display(e);
  return e.message + " / " + e.frames.back().message;
}

template <class T, class Read, class Encode>
Outcome decode(std::span<const std::byte> bytes, Read read, Encode encode) {
  RecordCursor c{bytes};
  std::expected<T, RecordError> got = read(c);
  if (!got) return {summary(got.error())};
  const auto once = encode(*got);
  RecordCursor again_c{once};
  std::expected<T, RecordError> again = read(again_c);
  return {"", again && encode(*again) == once};
}

Outcome decode_kind(std::uint8_t top, std::span<const std::byte> bytes) {
  switch (top) {
    case 0x02:
      return decode<SetupModel>(bytes, SetupModel::unpack, test::encode_setup_model);
    case 0x03:
      return decode<Animation>(bytes, Animation::read, test::encode_animation);
    case 0x09:
      return decode<MotionTable>(bytes, MotionTable::read, test::encode_motion_table);
    case 0x33:
      return decode<PhysicsScript>(bytes, PhysicsScript::read, test::encode_physics_script);
    default:
      return decode<ParticleEmitter>(
          bytes, [](RecordCursor& c) { return ParticleEmitter::unpack(c.bytes()); }, test::encode_particle_emitter);
  }
}

TEST(PortalRecords, DecodeAllButTheDamagedOnes) {
  const auto path = portal_path();
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "no acceptance world at " << path;
  auto db = DatDatabase::open(path);
  ASSERT_TRUE(db);

  const std::string kShort = "failed to fill whole buffer";
  const std::map<std::uint32_t, std::string> damaged = {
      {0x02000018, kShort},  // ends inside its trailing ids
      {0x02000019, "SetupModel 0x02000019 declared negative placement count -1 at 0x84"},
      {0x0200001B, kShort},  // empty
      {0x0200001C, "fetch"},
      {0x0300000B, kShort},  // ends inside a hook payload
      {0x0300000C, "Unsupported AnimationHook type: 0xFFFFFFFF at 0x44"},
      {0x09000008, kShort + " / While parsing field 'x' in Vector3"},
      {0x09000009, kShort},  // link count 0xFFFFFFFF
      {0x3200000A, kShort + " / While parsing field 'min_a' in ParticleEmitter"},
      {0x3200000B, kShort + " / While parsing field 'hw_gfx_obj_id' in ParticleEmitter"},
      {0x3200000F, kShort + " / While parsing field 'id' in ParticleEmitter"},
      {0x32000011, "fetch"},
      {0x3300000E, kShort},  // entry count beyond the data
      {0x3300000F, "Unsupported AnimationHook type: 0x0000001B at 0x50"},
      {0x33000010, kShort},  // entry count 0xFFFFFFFF
      {0x33000013, kShort},  // empty
  };

  std::vector<std::uint32_t> ids;
  for (const auto& [id, entry] : db->files) ids.push_back(id);
  std::sort(ids.begin(), ids.end());
  std::map<std::uint8_t, int> decoded;
  std::map<std::uint32_t, std::string> failed;
  for (const auto id : ids) {
    const auto top = static_cast<std::uint8_t>(id >> 24);
    if (top != 0x02 && top != 0x03 && top != 0x09 && top != 0x32 && top != 0x33) continue;
    SCOPED_TRACE(testing::Message() << std::hex << id);
    auto bytes = db->get_file(id);
    if (!bytes) {
      failed[id] = "fetch";
      continue;
    }
    const auto outcome = decode_kind(top, *bytes);
    if (!outcome.failure.empty()) {
      failed[id] = outcome.failure;
      continue;
    }
    EXPECT_TRUE(outcome.writer_stable);
    ++decoded[top];
  }
  EXPECT_EQ(failed, damaged);
  for (const std::uint8_t top : {0x02, 0x03, 0x09, 0x32, 0x33}) {
    SCOPED_TRACE(int{top});
    EXPECT_GE(decoded[top], 5);
  }
}

}  // namespace
}  // namespace marrowline::dat
