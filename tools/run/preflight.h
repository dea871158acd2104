#pragma once
// The DAT folder pre-flight: only the three base archives as shipped are accepted. It refuses
// signs of modding, opens the archives, refuses modder-allocated record ids and digests the files.

#include <cstdint>
#include <filesystem>
#include <string>

#include "common/error.h"
#include "dat/lib.h"

namespace marrowline::tools {

struct DatDirCheck {
  /// The open "client_portal.dat", kept for the whole run.
  dat::DatDatabase portal;
  /// The open "client_cell_1.dat", kept for the whole run.
  dat::DatDatabase cell;
  /// SHA-256 digest texts of the three archive files.
  std::string portal_hash;
  std::string cell_hash;
  std::string local_hash;
};

/// Bits 16..23 all set and a top byte from 0x01 to 0x78: the id range modders allocate.
[[nodiscard]] constexpr bool is_modder_allocated(std::uint32_t id) {
  const auto top = id >> 24;
  return (id & 0x00FF0000u) == 0x00FF0000u && top >= 0x01 && top <= 0x78;
}

[[nodiscard]] Result<DatDirCheck> preflight(const std::filesystem::path& dat_dir);

}  // namespace marrowline::tools
