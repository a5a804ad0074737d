/*
 * Defines the shared sea pointer, mesh figures and start-screen look settings.
 */
#include "state/sea_state.h"

sea* world_sea = nullptr;
float sea_mesh_detail_root = 0.0f;
int32_t sea_mesh_nodes = 0;
sea_look_settings sea_look;
