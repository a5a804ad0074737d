#pragma once
#include <cstdint>

// The scene's sea as the others reach it, and the sea's look while no sea
// is built. The sea's accessors are the sea's own (world/sea_access.h).

class sea;

// The scene's sea; the scene sets it when it builds its members. The sea
// accessors answer nothing (null pointers) while it is unset.
extern sea* world_sea;
extern float sea_mesh_detail_root;  // sqrt(1.5 x sea mesh detail)
extern int32_t sea_mesh_nodes;      // node count of the built sea mesh

// The sea's look, waves and tide as the water and weather settings set them
// while no sea is built (the start screen): the sea takes these values when
// the scene builds it, and from then on the accessors answer with the sea's
// own.
struct sea_look_settings {
    float wave_bump = 1.0f;
    float wave_swelling = 0.5f;
    float brightness = 1.0f;
    float wave_height = 0.5f;  // H, metres
    float sea_level = 0.0f;    // the tide, metres
};
extern sea_look_settings sea_look;
