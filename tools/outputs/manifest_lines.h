#pragma once
// The JSON Lines forms of the four trigger kinds: keys always present, in a fixed order, no spaces.
// Each appender writes one line without its line feed.

#include <cstdint>
#include <string>

#include "bakers/ambient.h"
#include "bakers/anim_sound.h"
#include "bakers/particle.h"
#include "bakers/sky_chain.h"

namespace marrowline::tools {

void append_ambient_line(std::string& out, const bakers::AmbientTrigger& t);
void append_anim_sound_line(std::string& out, const bakers::AnimSoundTrigger& t);
void append_particle_line(std::string& out, const bakers::ParticleTrigger& t);
/// `hw_gfx_obj_id` is the resolved emitter's graphics object, 0 when it did not resolve.
void append_sky_line(std::string& out, const bakers::SkyParticleTrigger& t, std::uint32_t hw_gfx_obj_id);

}  // namespace marrowline::tools
