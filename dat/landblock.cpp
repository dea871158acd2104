#include "dat/landblock.h"

#include "common/field_list.h"

namespace marrowline::dat {

namespace {
// The heights are one run of single bytes, so a short record that reaches them reports
// "not enough bytes in reader"; the terrain words report the ordinary short read.
const auto kCellLandblockFields = std::tuple{
    Field{"id", &CellLandblock::id, read_u32},
    Field{"has_objects", &CellLandblock::has_objects, read_u32},
    Field{"terrain", &CellLandblock::terrain, &read_u16_array<kLandblockVertexCount>},
    Field{"height", &CellLandblock::height, &read_byte_array<kLandblockVertexCount>}};
}  // namespace

std::expected<CellLandblock, RecordError> CellLandblock::unpack(std::span<const std::byte> bytes) {
  RecordCursor c{bytes};
  return read_fields<CellLandblock>(c, "CellLandblock", kCellLandblockFields);
}

}  // namespace marrowline::dat
