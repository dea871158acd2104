#pragma once
// A record id's top byte names the kind of record it is: the archive files every kind under ids
// of its own, so an id alone tells what reading it would give.

#include <cstdint>

namespace marrowline::dat {

inline constexpr std::uint32_t kKindMask = 0xFF000000;
inline constexpr std::uint32_t kSetupModelKind = 0x02000000;
inline constexpr std::uint32_t kPhysicsScriptKind = 0x33000000;

}  // namespace marrowline::dat
