#include "dat/file_type/animation.h"

namespace marrowline::dat {

std::expected<Animation, RecordError> Animation::read(RecordCursor& c) {
  Animation out;
  auto id = read_u32(c);
  if (!id) return std::unexpected(std::move(id.error()));
  out.id = *id;
  auto flags = read_u32(c);
  if (!flags) return std::unexpected(std::move(flags.error()));
  out.flags = *flags & 1;
  auto num_parts = read_u32(c);
  if (!num_parts) return std::unexpected(std::move(num_parts.error()));
  out.num_parts = *num_parts;
  auto num_frames = read_u32(c);
  if (!num_frames) return std::unexpected(std::move(num_frames.error()));
  out.num_frames = *num_frames;

  if (out.flags) {
    auto object_frames = read_list(c, out.num_frames, kFrameSize, &Frame::read);
    if (!object_frames) return std::unexpected(std::move(object_frames.error()));
    out.object_frames = std::move(*object_frames);
  }
  const auto read_keyframe = [parts = out.num_parts](RecordCursor& c) { return AnimationFrame::read(c, parts); };
  auto frames = read_list(c, out.num_frames, shortest_animation_frame_size(out.num_parts), read_keyframe);
  if (!frames) return std::unexpected(std::move(frames.error()));
  out.frames = std::move(*frames);
  return out;
}

}  // namespace marrowline::dat
