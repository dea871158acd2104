/*
 * Decodes an animation record from one cursor: four header words, then the object frames when
 * flags bit 0 is set, then the keyframes. Each read advances the same cursor, so the call order is
 * the byte order, and the first failing read ends the decode with its RecordError.
 */
#include "dat/file_type/animation.h"

namespace marrowline::dat {

std::expected<Animation, RecordError> Animation::read(RecordCursor& c) {
  Animation out;
  auto id = read_u32(c);
  if (!id) return std::unexpected(std::move(id.error()));
  out.id = *id;
  auto flags = read_u32(c);
  if (!flags) return std::unexpected(std::move(flags.error()));
  // Higher bits of the flags word are dropped, so a word of 3 is stored as 1 and still turns on
  // the object frames.
  out.flags = *flags & 1;
  auto num_parts = read_u32(c);
  if (!num_parts) return std::unexpected(std::move(num_parts.error()));
  out.num_parts = *num_parts;
  auto num_frames = read_u32(c);
  if (!num_frames) return std::unexpected(std::move(num_frames.error()));
  out.num_frames = *num_frames;

  if (out.flags) {
    if (auto ok = read_list(c, out.num_frames, kFrameSize, &Frame::read, out.object_frames); !ok)
      return std::unexpected(std::move(ok.error()));
  }
  // Each keyframe needs the part count to know how many part frames it holds, so the lambda
  // captures it, and the size bound given to read_list grows with num_parts.
  const auto read_keyframe = [parts = out.num_parts](RecordCursor& c) { return AnimationFrame::read(c, parts); };
  if (auto ok = read_list(c, out.num_frames, shortest_animation_frame_size(out.num_parts), read_keyframe, out.frames); !ok)
    return std::unexpected(std::move(ok.error()));
  return out;
}

}  // namespace marrowline::dat
