/*
 * Decodes a Frame by reading its origin and then its orientation through the shared field-list
 * reader, in that byte order.
 */
#include "dat/graphics.h"

#include "common/field_list.h"

namespace marrowline::dat {

namespace {
const auto kFrameFields = std::tuple{
    Field{"origin", &Frame::origin, &Vector3::read},
    Field{"orientation", &Frame::orientation, &Quaternion::read}};
}  // namespace

std::expected<Frame, RecordError> Frame::read(RecordCursor& c) {
  return read_fields<Frame>(c, "Frame", kFrameFields);
}

}  // namespace marrowline::dat
