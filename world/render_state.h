#pragma once
#include <cstdint>

#include "platform/gfx.h"
#include "platform/math3d.h"

// Drawing state of the scene that the model, land, sea and effect drawing
// read. The scene's passes, the sky and fog set-up and the sea write it; the
// values here are those in force before any of them has run.

// Boat drawing pass held while a boat's model is drawn: 0 every material
// subset, 1 only the opaque ones, 2 only the translucent ones.
extern int32_t boat_draw_pass;
// Material alpha at or below which a subset counts as opaque; the drawing
// orders set +0.05 or -0.05.
extern float translucency_threshold;
// The camera is under water and the caustic pattern is drawn on models.
extern bool caustics_visible;
// The material with which the caustic pattern is added (its diffuse colour
// is the underwater light level).
extern gfx::material caustics_material;
// Current fog colour (ARGB).
extern uint32_t fog_color;

// The caustic projection of the sea: which of the wave textures is current
// and the texture matrix that projects it from camera space.
extern int32_t caustic_frame;
extern mat4 caustic_texture_matrix;

// Texture matrices: the reflection matrix maps the x and y of a camera-space
// normal or position in -1..1 to texture coordinates 0..1 (scaling by
// (0.5, -0.5, 1), then translation by (0.5, 0.5, 0)).
extern mat4 reflection_texture_matrix;
extern mat4 identity_texture_matrix;

// The scene's reflection map ("refmap.jpg") and its wave textures
// ("waves%03d.jpg"); null until the scene has loaded them.
constexpr int wave_texture_count = 32;
extern gfx::texture* reflection_map;
extern gfx::texture* wave_textures[wave_texture_count];

// The wave texture of the current caustic frame (null when none).
gfx::texture* caustic_wave_texture();

// Set while a boat's far-model faces are rendered into their pictures.
extern uint8_t far_model_rendering;
