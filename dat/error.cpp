/*
 * Renders DatError in three forms. display gives each variant's user-facing sentence, and debug
 * gives a structured form naming the variant and its fields. to_error converts a DatError or a
 * RecordError into the shared Error type. For a DatError, display's sentence comes first, and
 * source_display's cause follows as a second chain entry; only the Io, BinRead and PathError
 * variants have a cause.
 */
#include "dat/error.h"

#include <type_traits>

#include <fmt/format.h>

namespace marrowline::dat {

namespace {

// The overload-set idiom: it inherits every lambda's call operator, so one visitor object lets
// std::visit dispatch on the variant's type.
template <class... Fs>
struct Overloaded : Fs... {
  using Fs::operator()...;
};

std::string debug_io(const IoError& e) {
  // {:?} prints the message quoted and escaped, as fmt's debug format does, while {{ and }} emit
  // literal braces.
  return fmt::format("IoError {{ os_code: {}, message: {:?} }}", e.os_code, e.message);
}

std::string debug_record(const RecordError& e) {
  // Kind has only Io and Invalid, so anything not Invalid is reported as Io.
  const char* kind = e.kind == RecordError::Kind::Invalid ? "Invalid" : "Io";
  std::string frames;
  for (const auto& f : e.frames) {
    if (!frames.empty()) frames += ", ";
    // Only frame messages appear here, quoted and comma-separated; frame locations are left out.
    frames += fmt::format("{:?}", f.message);
  }
  return fmt::format("RecordError {{ kind: {}, message: {:?}, position: {}, frames: [{}] }}", kind, e.message,
                     e.position, frames);
}

}  // namespace

std::string display(const DatError& e) {
  using E = DatError;
  return std::visit(
      Overloaded{
          [](const E::Io& v) { return fmt::format("IO error: {}", v.error.message); },
          [](const E::BinRead& v) { return fmt::format("Binary read error: {}", display(v.error)); },
          [](const E::NotFound& v) { return fmt::format("File ID {:08X} not found in provider", v.id); },
          [](const E::DuplicateId& v) { return fmt::format("Duplicate File ID {:08X} detected", v.id); },
          [](const E::DuplicateNamespacedId& v) {
            return fmt::format("Duplicate namespaced file {}:{:08X} detected", v.name_space, v.file_id);
          },
          [](const E::InvalidMagic& v) { return fmt::format("Invalid magic for format: {}", v.text); },
          [](const E::UnsupportedVersion& v) { return fmt::format("Unsupported version: {}", v.version); },
          [](const E::InvalidNamespace& v) { return fmt::format("Invalid namespace: {}", v.text); },
          [](const E::Corruption& v) { return fmt::format("Corruption detected: {}", v.text); },
          [](const E::DecompressionFailed& v) { return fmt::format("Failed to recover compressed file {:08X}", v.id); },
          [](const E::PathError& v) {
            return fmt::format("Failed to open file at {}: {}", path_text(v.path), v.source.message);
          },
          [](const E::Other& v) { return fmt::format("Other error: {}", v.text); },
      },
      e.value);
}

std::optional<std::string> source_display(const DatError& e) {
  // Only these three variants wrap another error; every other variant returns no cause.
  if (const auto* io = std::get_if<DatError::Io>(&e.value)) return io->error.message;
  if (const auto* bin = std::get_if<DatError::BinRead>(&e.value)) return display(bin->error);
  if (const auto* path = std::get_if<DatError::PathError>(&e.value)) return path->source.message;
  return std::nullopt;
}

std::string debug(const DatError& e) {
  using E = DatError;
  return std::visit(
      Overloaded{
          [](const E::Io& v) { return fmt::format("Io({})", debug_io(v.error)); },
          [](const E::BinRead& v) { return fmt::format("BinRead({})", debug_record(v.error)); },
          [](const E::NotFound& v) { return fmt::format("NotFound({})", v.id); },
          [](const E::DuplicateId& v) { return fmt::format("DuplicateId({})", v.id); },
          [](const E::DuplicateNamespacedId& v) {
            return fmt::format("DuplicateNamespacedId {{ namespace: {:?}, file_id: {} }}", v.name_space, v.file_id);
          },
          [](const E::InvalidMagic& v) { return fmt::format("InvalidMagic({:?})", v.text); },
          [](const E::UnsupportedVersion& v) { return fmt::format("UnsupportedVersion({})", v.version); },
          [](const E::InvalidNamespace& v) { return fmt::format("InvalidNamespace({:?})", v.text); },
          [](const E::Corruption& v) { return fmt::format("Corruption({:?})", v.text); },
          [](const E::DecompressionFailed& v) { return fmt::format("DecompressionFailed({})", v.id); },
          [](const E::PathError& v) {
            return fmt::format("PathError {{ path: {:?}, source: {} }}", path_text(v.path), debug_io(v.source));
          },
          [](const E::Other& v) { return fmt::format("Other({:?})", v.text); },
      },
      e.value);
}

Error to_error(const DatError& e) {
  Error out{{display(e)}};
  if (auto cause = source_display(e)) out.chain.push_back(std::move(*cause));
  return out;
}

// A RecordError becomes a single message with no chain entry, because its frames are already
// inside the display text.
Error to_error(const RecordError& e) { return Error::msg(marrowline::display(e)); }

}  // namespace marrowline::dat
