#pragma once
#include <cstdint>

// The scene's land and object fields as the others reach them, and the
// field settings they take when built. Their accessors are the land's own
// (scenery/land_access.h).

class land;
class array;

// The scene's land; the scene sets it when it builds its members.
// get_elevation answers nothing while it is unset.
extern land* world_land;
extern int32_t land_mesh_step;     // 1, 2 or 4

// The scene's plant and rock fields; the scene sets them when it builds its
// members. The setters only store their values while they are unset.
extern array* world_plants;
extern array* world_rocks;
extern int32_t plants_density, rocks_density;  // 0..512
extern float plants_size, plants_extent, plants_range;
extern float rocks_size, rocks_extent, rocks_range;
extern int32_t particles_density;              // underwater particles, 0..512

int32_t get_particles_density();
// The density is the scene's underwater particle count (through the
// program's world link, state/world_link.h).
void set_particles_density(int32_t v);
