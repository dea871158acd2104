#pragma once
// Describes a synthetic world in code and writes it to a folder, for the end-to-end tests and the
// demo world. A written world looks like this:
//
//   <folder>/dat/client_portal.dat         regions, setups, motion tables, animations, scripts, emitters
//   <folder>/dat/client_cell_1.dat         one terrain record per landblock, id (lb << 16) | 0xFFFF
//   <folder>/dat/client_local_English.dat  filler records (a few by default)
//   <folder>/spawns/0x{:04X}.spawns.jsonl  one spawn list per landblock that has one
//   <folder>/wcid_to_setup.json            the setup table
//   <folder>/landblocks.txt                only when a landblock list was given
//
// Everything is kept in ordered maps and the archive writer lays files out by id, so the same
// description always gives the same bytes.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "dat/file_type/animation.h"
#include "dat/file_type/motion_table.h"
#include "dat/file_type/particle_emitter.h"
#include "dat/file_type/physics_script.h"
#include "dat/file_type/region.h"
#include "dat/file_type/setup_model.h"
#include "dat/landblock.h"

namespace marrowline::test {

/// How a record is stored inside its archive.
enum class Storage { Plain, Compressed };

class WorldBuilder {
 public:
  // ---- client_portal.dat ----
  WorldBuilder& region(std::uint32_t id, const dat::Region& region, Storage storage = Storage::Plain);
  WorldBuilder& setup(std::uint32_t id, const dat::SetupModel& setup, Storage storage = Storage::Plain);
  WorldBuilder& motion_table(std::uint32_t id, const dat::MotionTable& table, Storage storage = Storage::Plain);
  WorldBuilder& animation(std::uint32_t id, const dat::Animation& animation, Storage storage = Storage::Plain);
  WorldBuilder& physics_script(std::uint32_t id, const dat::PhysicsScript& script, Storage storage = Storage::Plain);
  WorldBuilder& particle_emitter(std::uint32_t id, const dat::ParticleEmitter& emitter,
                                 Storage storage = Storage::Plain);
  /// Any bytes under any id: a damaged record, or an id the pre-flight refuses.
  WorldBuilder& portal_record(std::uint32_t id, std::vector<std::byte> bytes, Storage storage = Storage::Plain);

  // ---- client_cell_1.dat ----
  /// The landblock's terrain record, stored under (lb << 16) | 0xFFFF.
  WorldBuilder& landblock(std::uint16_t lb, const dat::CellLandblock& terrain);
  WorldBuilder& cell_record(std::uint32_t id, std::vector<std::byte> bytes);

  // ---- client_local_English.dat ----
  /// Replaces the default filler records with the records given this way.
  WorldBuilder& local_record(std::uint32_t id, std::vector<std::byte> bytes);

  // ---- files beside the archives ----
  /// The landblock's spawn list: each line followed by a line feed.
  WorldBuilder& spawns(std::uint16_t lb, const std::vector<std::string>& lines);
  /// The landblock's spawn list exactly as given (CR LF ends, a missing last line feed, ...).
  WorldBuilder& spawns_text(std::uint16_t lb, std::string text);
  /// One entry of the setup table.
  WorldBuilder& wcid(std::uint32_t wcid, std::uint32_t setup_did);
  /// Writes this text as the setup table instead of the entries given with `wcid`.
  WorldBuilder& setup_table_text(std::string json);
  /// Writes landblocks.txt with these lines, each followed by a line feed.
  WorldBuilder& landblock_list(const std::vector<std::string>& lines);

  /// Writes the world into `folder`, creating it and its subfolders; files of the same names are
  /// replaced. The error names the file that could not be written.
  [[nodiscard]] std::expected<void, std::string> write(const std::filesystem::path& folder) const;

 private:
  struct Record {
    std::vector<std::byte> bytes;
    Storage storage = Storage::Plain;
  };
  using Archive = std::map<std::uint32_t, Record>;

  [[nodiscard]] std::string setup_table_json() const;

  Archive portal_;
  Archive cell_;
  Archive local_;
  std::map<std::uint16_t, std::string> spawns_;
  std::map<std::uint32_t, std::uint32_t> wcid_to_setup_;
  std::optional<std::string> setup_table_text_;
  std::optional<std::string> landblock_list_;
};

}  // namespace marrowline::test
