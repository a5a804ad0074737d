#include "core/options.h"

option_set options;
int32_t status_corner_mode = 2;
int32_t land_active_area = 40;
float sea_mesh_detail = 2000.0f;
float world_scale = 1.0f;
