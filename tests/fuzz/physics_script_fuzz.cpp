// Physics script records.
#include <cstddef>
#include <cstdint>

#include "dat/file_type/physics_script.h"
#include "tests/fuzz/record_fuzz.h"

using namespace marrowline;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Physics scripts hold animation hooks, so an out-of-range hook type word is accepted as a
  // failure alongside a short read.
  fuzz::read_record(data, size, [](RecordCursor& c) { return dat::PhysicsScript::read(c); }, {.hooks = true});
  return 0;
}
