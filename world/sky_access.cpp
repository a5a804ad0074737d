/*
 * Passes the star count and light-index requests on to the scene's sky; the star count is stored
 * even without a sky.
 */
#include "world/sky_access.h"

#include "graphics/light.h"
#include "state/weather_state.h"
#include "world/sky.h"

void set_visible_stars(int32_t n) {
    visible_stars = n;
    if (world_sky)
        world_sky->stars.set_visible_limit(n);
}

uint32_t get_sky_light_index() {
    if (!world_sky || !world_sky->sky_light)
        return light_pool_none;
    return world_sky->sky_light->device_index;
}
