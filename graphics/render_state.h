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
// White (diffuse and ambient 1) and diffuse-only (diffuse 1) materials.
extern gfx::material white_material;
extern gfx::material diffuse_material;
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

// Set while the sky is drawn behind what a pass has already drawn: the
// viewport's depth range then puts every fragment on the far plane, and the
// sky's members (dome, glow cap, stars, sun, moon, glare) test depth instead
// of drawing without it, so that only the pixels nothing covers take them.
extern bool sky_behind_scene;
// D3DRS_ZENABLE for a sky member that draws without depth: on only while
// sky_behind_scene is set.
inline uint32_t sky_depth_state() { return sky_behind_scene ? 1u : 0u; }

// ---- Sky: the values the sky's update and its fog set-up write every frame
// (and the weather values they read). ----

// The sun is below the horizon.
extern bool sun_below_horizon;
// The light colour at the current sun elevation, 0..1; its green channel is
// the daylight level the sea, the effects and the fog set-up read.
extern float daylight_color[3];
// The fog colour of fog_color as three floats 0..1.
extern float fog_color_rgb[3];
// The colour the frame is cleared to (opaque black).
extern uint32_t background_color;
// The sky light's colour packed as an ambient colour (a grey at night and
// under water); clouds, sprites, smoke and boats read it.
extern uint32_t sky_light_color;
// Fog distance of the world and of the sky dome (metres, 1..25,000).
extern float fog_distance;
extern float dome_fog_distance;
// The "Object visibility" setting: the farthest drawing distance.
extern float max_view_range;
// A copy of the sky light's record after its last change (the sea reads its
// direction).
extern gfx::light sky_light_state;
// Under water: the sea bed can be seen (the render passes draw it).
extern bool bottom_visible;
// How far one sees under water (metres).
extern float underwater_visibility;
// The weather's visibility (metres, at most 25,000) and clearness (0..1, from
// visibility and low cloud); the weather writes both.
extern float visibility;
extern float weather_clearness;

// ---- Sea: the values its drawing reads. ----

// The "Reflection" and "Refraction" water options: whether the render passes
// draw the reflection and refraction images the sea samples (both on until
// the water settings set them).
extern bool reflection_pass_enabled;
extern bool refraction_pass_enabled;
// The water colour settings "Sea Red", "Sea Green", "Sea Blue" (0..255).
extern float sea_red, sea_green, sea_blue;
