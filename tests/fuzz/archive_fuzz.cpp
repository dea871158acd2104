// Arbitrary archive bytes: open the archive, then fetch every file its directory lists.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <variant>

#include "dat/lib.h"
#include "tests/fuzz/fuzz_input.h"

using namespace marrowline;

// The scratch path is made once per process and rewritten with each input before the archive is
// opened from it, so every run reads exactly the current input's bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const auto path = fuzz::scratch_file("marrowline-archive-fuzz");
  fuzz::write_scratch(path, fuzz::bytes_of(data, size));
  auto db = dat::DatDatabase::open(path);
  if (!db) {
    // Opening may refuse the bytes for any reason of their own layout, but never because a file
    // was missing or failed to decompress.
    fuzz::require(!std::holds_alternative<dat::DatError::NotFound>(db.error().value) &&
                      !std::holds_alternative<dat::DatError::DecompressionFailed>(db.error().value),
                  "opening fetches no file");
    return 0;
  }
  // Every listed entry is fetched, and each fetch may fail, but never as not found.
  for (const auto& [id, entry] : db->files) {
    fuzz::require(entry.id == id, "directory keyed by entry id");
    auto file = db->get_file(id);
    if (!file) {
      fuzz::require(!std::holds_alternative<dat::DatError::NotFound>(file.error().value), "a listed id is found");
      continue;
    }
    // Gathering gives exactly the declared count; only decompression changes the length.
    if (!(entry.bit_flags & 1u)) {
      fuzz::require(file->size() == entry.size, "a plain file has its declared size");
      continue;
    }
    // The stored chain is gathered again raw; since the fetch succeeded, this must too, with
    // entry.size bytes.
    auto stored = db->read_file_data(entry.offset, entry.size);
    fuzz::require(stored.has_value() && stored->size() == entry.size, "a fetched chain can be gathered again");
    if (stored->size() < 4) {
      fuzz::require(std::ranges::equal(*file, *stored), "a stream shorter than its length word comes back unchanged");
      continue;
    }
    std::uint32_t declared = 0;
    // The first four stored bytes, in host byte order, are the length the stream declares.
    std::memcpy(&declared, stored->data(), 4);
    fuzz::require(file->size() <= declared, "a compressed file never exceeds its declared length");
  }
  return 0;
}
