/*
 * Defines the shared drawing state that model frames and the sky read and set. It covers the boat
 * pass and translucency threshold, caustics and reflection textures, fog, sky and sea values.
 */
#include "graphics/render_state.h"

int32_t boat_draw_pass = 0;
// Alphas at or below this count as opaque in material_in_pass.
float translucency_threshold = 0.05f;
bool caustics_visible = false;
gfx::material caustics_material;
gfx::material white_material{.diffuse = {1.0f, 1.0f, 1.0f, 1.0f}, .ambient = {1.0f, 1.0f, 1.0f, 1.0f}};
gfx::material diffuse_material{.diffuse = {1.0f, 1.0f, 1.0f, 1.0f}};
uint32_t fog_color = 0;

int32_t caustic_frame = 0;
mat4 caustic_texture_matrix;

// For camera-space normals, x is scaled by 0.5 and y by -0.5, then both are shifted by 0.5, so
// -1..1 maps to 0..1 with y flipped: x = -1 gives 0, and y = 1 gives 0.
mat4 reflection_texture_matrix = mat4_scaling(0.5f, -0.5f, 1.0f) * mat4_translation(0.5f, 0.5f, 0.0f);
mat4 identity_texture_matrix;

gfx::texture* reflection_map = nullptr;
gfx::texture* wave_textures[wave_texture_count] = {};

gfx::texture* caustic_wave_texture() {
    // Out-of-range frame numbers, negative ones included, give no texture instead of reading
    // outside the array.
    if (caustic_frame < 0 || caustic_frame >= wave_texture_count)
        return nullptr;
    return wave_textures[caustic_frame];
}

uint8_t far_model_rendering = 0;
bool sky_behind_scene = false;

// ---- Sky ----
bool sun_below_horizon = false;
float daylight_color[3] = {1.0f, 1.0f, 1.0f};
float fog_color_rgb[3] = {0.0f, 0.0f, 0.0f};
uint32_t background_color = 0xFF000000u;
uint32_t sky_light_color = 0xFFFFFFFFu;
float fog_distance = 25000.0f;
float dome_fog_distance = 25000.0f;
float max_view_range = 25000.0f;
gfx::light sky_light_state;
bool bottom_visible = true;
float underwater_visibility = 100.0f;
float visibility = 25000.0f;
float weather_clearness = 1.0f;

bool reflection_pass_enabled = true;
bool refraction_pass_enabled = true;
float sea_red = 40.0f, sea_green = 90.0f, sea_blue = 110.0f;
