#pragma once
#include <cstdint>

// The sky's accessors: the windows and the sun reach the scene's sky
// (world_sky) through these; without a sky they store or answer nothing.

void set_visible_stars(int32_t n);
// The device light index of the sky's directional light (light_pool_none
// while there is no sky or it has no light).
uint32_t get_sky_light_index();
