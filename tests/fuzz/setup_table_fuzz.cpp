// Setup table files.
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/fuzz_input.h"
#include "tools/inputs/setup_table.h"

using namespace marrowline;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The path is made once per process and each input overwrites that file, because the loader
  // reads from a path rather than from memory.
  static const auto path = fuzz::scratch_file("marrowline-setup-table-fuzz");
  fuzz::write_scratch(path, fuzz::bytes_of(data, size));
  (void)tools::load_wcid_to_setup(path);
  return 0;
}
