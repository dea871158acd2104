/*
 * Collects a synthetic world in ordered maps through chained setters that each return the builder,
 * then lays it out on disk in a single call to write. The typed portal setters encode their struct
 * and pass the bytes to portal_record, landblock goes through cell_record under the terrain record
 * id, and the raw-record setters store bytes as given. A later call with the same id or landblock
 * replaces the earlier entry. write creates the dat and spawns folders, writes the three archives,
 * then the spawn lists, the setup table and, only if one was given, the landblock list, stopping
 * at the first failure and returning its message.
 */
#include "tests/support/world_builder.h"

#include <string_view>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "tests/support/archive_writer.h"
#include "tests/support/entity_writer.h"
#include "tests/support/region_writer.h"

namespace marrowline::test {

namespace {

// Each char becomes one byte, so the result is exactly text.size() bytes long and embedded NULs
// are kept.
std::vector<std::byte> bytes_of(std::string_view text) {
  std::vector<std::byte> out;
  out.reserve(text.size());
  for (const char ch : text) out.push_back(static_cast<std::byte>(ch));
  return out;
}

// The local archive is only scanned and hashed, never read; a few small records make it look
// like an archive that holds something.
std::map<std::uint32_t, std::vector<std::byte>> default_local_records() {
  // The ids are fixed and the map is ordered, so the default archive comes out the same on every
  // write.
  return {{0x21000001, bytes_of("filler: greetings")},
          {0x21000002, bytes_of("filler: farewells")},
          {0x21000003, bytes_of("filler: the names of the months")}};
}

// Records is any map from id to something with bytes and storage; walking it adds entries in
// ascending id order. Only Storage::Compressed goes through add_compressed, and every other value
// is added as a plain file. The writer's result is returned unchanged, so a failure carries the
// writer's own message.
template <class Records>
std::expected<void, std::string> write_archive(const std::filesystem::path& path, const Records& records) {
  ArchiveWriter writer;
  for (const auto& [id, record] : records) {
    if (record.storage == Storage::Compressed) {
      writer.add_compressed(id, record.bytes);
    } else {
      writer.add_file(id, record.bytes);
    }
  }
  return writer.write(path);
}

// The text is passed through byte for byte, so CR LF ends and a missing last line feed reach the
// file exactly as given.
std::expected<void, std::string> write_text(const std::filesystem::path& path, std::string_view text) {
  return write_bytes(path, bytes_of(text));
}

// A line feed follows every line, including the last: {"a","b"} gives "a\nb\n", and an empty
// vector gives an empty string.
std::string joined_lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) {
    text += line;
    text += '\n';
  }
  return text;
}

}  // namespace

// Each typed portal setter only encodes its struct and defers to portal_record, so all of them
// share its replace-on-same-id rule and the storage choice.
WorldBuilder& WorldBuilder::region(std::uint32_t id, const dat::Region& region, Storage storage) {
  return portal_record(id, encode_region(region), storage);
}

WorldBuilder& WorldBuilder::setup(std::uint32_t id, const dat::SetupModel& setup, Storage storage) {
  return portal_record(id, encode_setup_model(setup), storage);
}

WorldBuilder& WorldBuilder::motion_table(std::uint32_t id, const dat::MotionTable& table, Storage storage) {
  return portal_record(id, encode_motion_table(table), storage);
}

WorldBuilder& WorldBuilder::animation(std::uint32_t id, const dat::Animation& animation, Storage storage) {
  return portal_record(id, encode_animation(animation), storage);
}

WorldBuilder& WorldBuilder::physics_script(std::uint32_t id, const dat::PhysicsScript& script, Storage storage) {
  return portal_record(id, encode_physics_script(script), storage);
}

WorldBuilder& WorldBuilder::particle_emitter(std::uint32_t id, const dat::ParticleEmitter& emitter, Storage storage) {
  return portal_record(id, encode_particle_emitter(emitter), storage);
}

WorldBuilder& WorldBuilder::portal_record(std::uint32_t id, std::vector<std::byte> bytes, Storage storage) {
  // Assigning through operator[] means a second record under the same id replaces the first
  // instead of adding a duplicate.
  portal_[id] = Record{std::move(bytes), storage};
  return *this;
}

WorldBuilder& WorldBuilder::landblock(std::uint16_t lb, const dat::CellLandblock& terrain) {
  // The id comes from dat::terrain_record_id(lb), the same id uniform_terrain stamps into the
  // record; cell records are stored plain because cell_record fixes Storage::Plain.
  return cell_record(dat::terrain_record_id(lb), encode_cell_landblock(terrain));
}

WorldBuilder& WorldBuilder::cell_record(std::uint32_t id, std::vector<std::byte> bytes) {
  cell_[id] = Record{std::move(bytes), Storage::Plain};
  return *this;
}

WorldBuilder& WorldBuilder::local_record(std::uint32_t id, std::vector<std::byte> bytes) {
  // Any record given here makes local_ non-empty, which stops write from adding the default filler
  // records.
  local_[id] = Record{std::move(bytes), Storage::Plain};
  return *this;
}

WorldBuilder& WorldBuilder::spawns(std::uint16_t lb, const std::vector<std::string>& lines) {
  return spawns_text(lb, joined_lines(lines));
}

WorldBuilder& WorldBuilder::spawns_text(std::uint16_t lb, std::string text) {
  // Keyed by landblock, so a later call for the same lb replaces the text; write gives each key a
  // file of its own.
  spawns_[lb] = std::move(text);
  return *this;
}

WorldBuilder& WorldBuilder::wcid(std::uint32_t wcid, std::uint32_t setup_did) {
  // A repeated wcid keeps only the last setup id.
  wcid_to_setup_[wcid] = setup_did;
  return *this;
}

WorldBuilder& WorldBuilder::setup_table_text(std::string json) {
  // Once set, this text wins over every wcid entry in setup_table_json, whatever order the calls
  // came in.
  setup_table_text_ = std::move(json);
  return *this;
}

WorldBuilder& WorldBuilder::landblock_list(const std::vector<std::string>& lines) {
  landblock_list_ = joined_lines(lines);
  return *this;
}

std::string WorldBuilder::setup_table_json() const {
  if (setup_table_text_) return *setup_table_text_;
  // Setup DIDs are JSON numbers, so they are written in decimal.
  std::string json = "{";
  // Each entry is preceded by a separator that starts as a bare line feed and becomes ",\n" after
  // the first, so no trailing comma appears: {1→2, 5→6} gives "{\n  \"1\": 2,\n  \"5\": 6\n}\n".
  const char* separator = "\n";
  for (const auto& [wcid, did] : wcid_to_setup_) {
    json += fmt::format("{}  \"{}\": {}", separator, wcid, did);
    separator = ",\n";
  }
  // An empty table is written as "{}\n" on one line; otherwise the closing brace goes on a line of
  // its own.
  json += wcid_to_setup_.empty() ? "}\n" : "\n}\n";
  return json;
}

std::expected<void, std::string> WorldBuilder::write(const std::filesystem::path& folder) const {
  const auto dat_dir = folder / "dat";
  const auto spawns_dir = folder / "spawns";
  // create_directories also creates the folder itself and succeeds when the folders already exist;
  // the error_code overload turns a failure into a message that names the folder instead of an
  // exception.
  for (const auto& dir : {dat_dir, spawns_dir}) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) return std::unexpected(fmt::format("cannot create {}: {}", dir.string(), ec.message()));
  }

  // The archives are written in the order portal, cell, local, and the first failing write ends
  // write with its message.
  if (auto ok = write_archive(dat_dir / "client_portal.dat", portal_); !ok) return ok;
  if (auto ok = write_archive(dat_dir / "client_cell_1.dat", cell_); !ok) return ok;
  // A local copy is filled, so write stays const and local_ is left untouched; the filler is used
  // only when local_record was never called.
  Archive local = local_;
  if (local.empty()) {
    for (auto& [id, bytes] : default_local_records()) local[id] = Record{std::move(bytes), Storage::Plain};
  }
  if (auto ok = write_archive(dat_dir / "client_local_English.dat", local); !ok) return ok;

  for (const auto& [lb, text] : spawns_) {
    // The name is the landblock as four upper-case hex digits, so lb 0xA9B4 gives
    // 0xA9B4.spawns.jsonl and 0x12 gives 0x0012.spawns.jsonl.
    if (auto ok = write_text(spawns_dir / fmt::format("0x{:04X}.spawns.jsonl", lb), text); !ok) return ok;
  }
  // The setup table is written on every call, even when it has no entries, while landblocks.txt is
  // written only after landblock_list was called.
  if (auto ok = write_text(folder / "wcid_to_setup.json", setup_table_json()); !ok) return ok;
  if (landblock_list_) {
    if (auto ok = write_text(folder / "landblocks.txt", *landblock_list_); !ok) return ok;
  }
  return {};
}

}  // namespace marrowline::test
