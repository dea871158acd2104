// Decodes every hook-carrying record and particle emitter of the demo world's portal archive, as
// make_world writes it: records of every kind fetched through the archive, some stored compressed.
// Damaged records of each kind are built byte by byte in that record's own tests.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "dat/file_type/animation.h"
#include "dat/file_type/motion_table.h"
#include "dat/file_type/particle_emitter.h"
#include "dat/file_type/physics_script.h"
#include "dat/file_type/setup_model.h"
#include "dat/lib.h"
#include "tests/support/demo_world.h"
#include "tests/support/entity_writer.h"
#include "tests/support/files.h"

namespace marrowline::dat {
namespace {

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

template <class T>
T decoded(const DatDatabase& db, std::uint32_t id, std::expected<T, RecordError> (*read)(RecordCursor&)) {
  auto bytes = db.get_file(id);
  EXPECT_TRUE(bytes) << display(bytes.error());
  if (!bytes) return T{};
  RecordCursor c{*bytes};
  auto got = read(c);
  EXPECT_TRUE(got) << display(got.error());
  return got ? std::move(*got) : T{};
}

TEST(PortalRecords, DecodeEveryRecordOfTheDemoWorld) {
  test::TempDir scratch("marrowline-portal");
  const auto made = test::write_demo_world(MAKE_WORLD_BIN, scratch.path() / "world");
  ASSERT_TRUE(made) << made.error();
  auto db = DatDatabase::open(scratch.path() / "world" / "dat" / "client_portal.dat");
  ASSERT_TRUE(db) << display(db.error());

  std::vector<std::uint32_t> ids;
  for (const auto& [id, entry] : db->files) ids.push_back(id);
  std::sort(ids.begin(), ids.end());
  std::map<std::uint8_t, int> decoded_kinds;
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
    ++decoded_kinds[top];
  }
  EXPECT_EQ(failed, (std::map<std::uint32_t, std::string>{}));
  // Six creatures and the sky's setup; four animations and a motion table for each creature but
  // the one without motion table; the sky's three emitters and scripts and four of each for the
  // creatures.
  EXPECT_EQ(decoded_kinds, (std::map<std::uint8_t, int>{{0x02, 7}, {0x03, 20}, {0x09, 5}, {0x32, 7}, {0x33, 7}}));

  // A few records whose contents the world states outright.
  const auto storm = decoded(*db, 0x33000302, &PhysicsScript::read);
  ASSERT_EQ(storm.data.size(), 3u);
  const struct {
    double start;
    std::uint32_t type, first_word;
  } entries[] = {{0.0, 13, 0x32000302}, {0.4, 1, 0x0A000301}, {0.5, 26, 0x320001FF}};
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(storm.data[i].start_time, entries[i].start);
    EXPECT_EQ(storm.data[i].hook.hook_type, entries[i].type);
    ASSERT_GE(storm.data[i].hook.payload.size(), 4u);
    EXPECT_EQ(payload_u32(storm.data[i].hook, 0), entries[i].first_word);
  }
  EXPECT_EQ(decoded(*db, 0x02000310, &SetupModel::unpack).default_script_id, std::optional<std::uint32_t>(0x33000310));
  EXPECT_EQ(decoded(*db, 0x02000101, &SetupModel::unpack).motion_table_id, std::optional<std::uint32_t>(0x09000101));
  EXPECT_EQ(decoded(*db, 0x09000101, &MotionTable::read).default_stance, 0x3Du);
  // Stored compressed.
  auto emitter = db->get_file(0x32000302);
  ASSERT_TRUE(emitter) << display(emitter.error());
  auto unpacked = ParticleEmitter::unpack(*emitter);
  ASSERT_TRUE(unpacked) << display(unpacked.error());
  EXPECT_EQ(unpacked->hw_gfx_obj_id, 0x01000302u);
}

}  // namespace
}  // namespace marrowline::dat
