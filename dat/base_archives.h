#pragma once
// The three base archives a client folder holds: the only archives a bake reads. Their file names
// are fixed, and the source manifest names them so whatever folder they were read from.

#include <array>
#include <string_view>

namespace marrowline::dat {

struct BaseArchive {
  /// The file's name inside the client folder.
  std::string_view file_name;
  /// The short name messages use.
  std::string_view label;
};

inline constexpr BaseArchive kPortalArchive{"client_portal.dat", "portal.dat"};
inline constexpr BaseArchive kCellArchive{"client_cell_1.dat", "cell.dat"};
inline constexpr BaseArchive kLocalArchive{"client_local_English.dat", "local.dat"};

/// Portal, cell, local: the order they are checked, opened and digested in.
inline constexpr std::array<BaseArchive, 3> kBaseArchives{kPortalArchive, kCellArchive, kLocalArchive};

}  // namespace marrowline::dat
