// Motion table records.
#include <cstddef>
#include <cstdint>

#include "dat/file_type/motion_table.h"
#include "tests/fuzz/record_fuzz.h"

using namespace marrowline;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A motion data header is three bytes and an align step, which skips exactly the one padding byte
  // (everything before it is whole words); a record may end right after the header.
  fuzz::read_record(data, size, [](RecordCursor& c) { return dat::MotionTable::read(c); }, {.past_end = 1});
  return 0;
}
