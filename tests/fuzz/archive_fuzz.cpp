// Arbitrary archive bytes: open the archive, then fetch every file its directory lists.
#include <cstddef>
#include <cstdint>

#include "dat/lib.h"
#include "tests/fuzz/fuzz_input.h"

using namespace marrowline;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const auto path = fuzz::scratch_file("marrowline-archive-fuzz");
  fuzz::write_scratch(path, fuzz::bytes_of(data, size));
  auto db = dat::DatDatabase::open(path);
  if (!db) return 0;
  for (const auto& [id, entry] : db->files) {
    fuzz::require(entry.id == id, "directory keyed by entry id");
    auto file = db->get_file(id);
    // A stored chain can never deliver more than the archive holds.
    if (file && !(entry.bit_flags & 1u)) fuzz::require(file->size() <= size, "plain file within the archive");
  }
  return 0;
}
