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
    out.object_frames.reserve(reservable(c, out.num_frames, kFrameSize));
    for (std::uint32_t i = 0; i < out.num_frames; ++i) {
      auto frame = Frame::read(c);
      if (!frame) return std::unexpected(std::move(frame.error()));
      out.object_frames.push_back(*frame);
    }
  }
  // A keyframe is at least its part frames and its hook count.
  out.frames.reserve(reservable(c, out.num_frames, kFrameSize * out.num_parts + 4));
  for (std::uint32_t i = 0; i < out.num_frames; ++i) {
    auto frame = AnimationFrame::read(c, out.num_parts);
    if (!frame) return std::unexpected(std::move(frame.error()));
    out.frames.push_back(std::move(*frame));
  }
  return out;
}

}  // namespace marrowline::dat
