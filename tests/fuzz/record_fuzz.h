#pragma once
// The record targets differ only in the reader they call.
#include <cstddef>
#include <cstdint>

#include "common/record_cursor.h"
#include "tests/fuzz/fuzz_input.h"

namespace marrowline::fuzz {

/// Reads one record from the whole input with `read(cursor)`.
template <class Read>
void read_record(const std::uint8_t* data, std::size_t size, Read read) {
  RecordCursor c{bytes_of(data, size)};
  auto record = read(c);
  if (record) require(c.position() <= size, "position within the input");
}

}  // namespace marrowline::fuzz
