#pragma once
// The error of every archive-level operation: opening an archive, walking its directory, gathering
// a file's blocks and fetching a file by id. Record decoders report `RecordError` instead; only the
// archive's own header and directory entries wrap one here (as `BinRead`).

#include <concepts>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include "common/error.h"
#include "common/record_error.h"

namespace marrowline::dat {

struct DatError {
  struct Io {
    IoError error;
  };
  struct BinRead {
    RecordError error;
  };
  struct NotFound {
    std::uint32_t id = 0;
  };
  struct DuplicateId {
    std::uint32_t id = 0;
  };
  struct DuplicateNamespacedId {
    /// Shown as `namespace`, which C++ reserves.
    std::string name_space;
    std::uint32_t file_id = 0;
  };
  struct InvalidMagic {
    std::string text;
  };
  struct UnsupportedVersion {
    std::uint32_t version = 0;
  };
  struct InvalidNamespace {
    std::string text;
  };
  struct Corruption {
    std::string text;
  };
  struct DecompressionFailed {
    std::uint32_t id = 0;
  };
  struct PathError {
    /// The path that was to be opened.
    std::filesystem::path path;
    IoError source;
  };
  struct Other {
    std::string text;
  };

  /// The alternatives in their declared order; `index()` numbers them from 0.
  using Variant = std::variant<Io, BinRead, NotFound, DuplicateId, DuplicateNamespacedId, InvalidMagic,
                               UnsupportedVersion, InvalidNamespace, Corruption, DecompressionFailed, PathError,
                               Other>;
  Variant value;

  /// Any alternative converts into the error that holds it.
  template <class Alt>
    requires std::constructible_from<Variant, Alt&&> && (!std::same_as<std::remove_cvref_t<Alt>, DatError>)
  DatError(Alt&& alt) : value(std::forward<Alt>(alt)) {}
  /// An I/O failure passed on unchanged becomes `Io`.
  DatError(IoError e) : value(Io{std::move(e)}) {}
  /// A header or directory-entry decode failure passed on unchanged becomes `BinRead`.
  DatError(RecordError e) : value(BinRead{std::move(e)}) {}
};

/// The display text, for example "File ID 0000ABCD not found in provider".
[[nodiscard]] std::string display(const DatError& e);

/// The display of the error's cause (the inner I/O or record error), or none. The cause names no
/// further cause of its own, so the chain ends there.
[[nodiscard]] std::optional<std::string> source_display(const DatError& e);

/// The variant name and its payload in structural form, e.g. "NotFound(43981)"; for debugging only.
[[nodiscard]] std::string debug(const DatError& e);

/// The run's error chain: the display, then the cause's display. `Io`, `BinRead` and `PathError`
/// show their inner error inside their own text and again as the cause.
[[nodiscard]] Error to_error(const DatError& e);
/// The run's error of a record that does not decode: its display alone, frames included, since it
/// names no further cause.
[[nodiscard]] Error to_error(const RecordError& e);

}  // namespace marrowline::dat
