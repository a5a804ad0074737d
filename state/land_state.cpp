#include "state/land_state.h"

#include <algorithm>

#include "state/world_link.h"

land* world_land = nullptr;
int32_t land_mesh_step = 1;

array* world_plants = nullptr;
array* world_rocks = nullptr;
// The defaults the fields are built with unless the user set others first.
int32_t plants_density = 256, rocks_density = 256;
float plants_size = 4.0f, plants_extent = 2.0f, plants_range = 1.0f;
float rocks_size = 0.5f, rocks_extent = 1.0f, rocks_range = 1.0f;
int32_t particles_density = 256;

int32_t get_particles_density() { return particles_density; }

void set_particles_density(int32_t v) {
    particles_density = std::clamp(v, 0, 512);
    if (world_links)
        world_links->particles_density_changed();
}
