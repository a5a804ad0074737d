/*
 * Defines the option globals; world_scale starts at a default option_set's scale.
 */
#include "core/options.h"

option_set options;
int32_t status_corner_mode = 2;
int32_t land_active_area = 40;
float sea_mesh_detail = 2000.0f;
float world_scale = world_scale_for(option_set{}.realistic_boat_scale);

void apply_world_scale_option() { world_scale = world_scale_for(options.realistic_boat_scale); }
