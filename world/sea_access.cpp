/*
 * Each query or setting here goes to the scene's sea (world_sea) when one exists, and otherwise to
 * the stored values and options a new sea will take. The colour getters derive from one water
 * colour, scaled and clamped to a byte per channel.
 */
#include "world/sea_access.h"

#include <algorithm>
#include <cmath>

#include "core/options.h"
#include "graphics/frame.h"
#include "state/program_state.h"
#include "state/weather_state.h"
#include "graphics/render_state.h"
#include "world/scene_textures.h"
#include "world/sea.h"

// A pointer taken while no sea exists keeps pointing at sea_look after a sea is built, so callers
// should fetch it again rather than hold it.
float* get_sea_level_ptr() { return world_sea ? &world_sea->sea_level : &sea_look.sea_level; }
float* get_wave_height_ptr() { return world_sea ? &world_sea->wave_height : &sea_look.wave_height; }

float* sea_wave_swelling_ptr() { return world_sea ? &world_sea->wave_swelling : &sea_look.wave_swelling; }
float* sea_wave_bump_ptr() { return world_sea ? &world_sea->wave_bump : &sea_look.wave_bump; }
float* sea_brightness_ptr() { return world_sea ? &world_sea->brightness : &sea_look.brightness; }
uint8_t* sea_maximal_flag_ptr() { return world_sea ? &world_sea->maximal_sea : &options.maximal_sea; }

void set_sea_brightness(float v) {
    *sea_brightness_ptr() = v;
    // Storing the brightness alone does not change water_color; update_color recomputes it from
    // the sea_red/green/blue setting and the brightness.
    update_sea_color();
}

void update_sea_color() {
    if (world_sea)
        world_sea->update_color();
}

namespace {
// The water colour of the sea, or the one a sea built now would take.
void water_colour(float out[3]) {
    if (world_sea) {
        for (int i = 0; i < 3; ++i)
            out[i] = world_sea->water_color[i];
        return;
    }
    const float setting[3] = {sea_red, sea_green, sea_blue};
    sea::water_colour(setting, sea_look.brightness, out);
}

int32_t scaled_channel(int channel) {
    float c[3];
    water_colour(c);
    // Example: 200 gives 250, 220 gives 275 and clamps to 255; a NaN fails both comparisons and
    // gives 0.
    const float v = c[channel] * 1.25f;
    if (v > 255.0f)
        return 255;
    return v > 0.0f ? static_cast<int32_t>(v) : 0;
}
}  // namespace

int32_t get_sea_red() { return scaled_channel(0); }
int32_t get_sea_green() { return scaled_channel(1); }
int32_t get_sea_blue() { return scaled_channel(2); }

uint32_t get_sea_color_argb() {
    uint32_t ch[3] = {0, 0, 0};
    float c[3];
    water_colour(c);
    // Example: a colour of (100, 150, 200) with sky_light_level 0.8 gives k = 1.0 and the ARGB
    // value 0xFF6496C8.
    const float k = sky_light_level * 1.25f;
    for (int i = 0; i < 3; ++i) {
        const float v = c[i] * k;
        ch[i] = static_cast<uint32_t>(v >= 255.0f ? 255.0f : v > 0.0f ? v : 0.0f);
    }
    return 0xFF000000u + ch[0] * 65536u + ch[1] * 256u + ch[2];
}

float* get_sea_height(float x, float z, float* out) {
    if (!world_sea || !out)
        return nullptr;
    return world_sea->get_height(x, z, out);
}

float* get_sea_surface_top(float x, float z, float radius, float* out) {
    if (!world_sea || !out)
        return nullptr;
    *out = world_sea->surface_top(x, z, radius);
    return out;
}

float get_sea_height_at_frame(const frame* f) {
    float h = 0.0f;
    if (world_sea && f) {
        const vec3 p = f->world_position();
        world_sea->get_height(p.x, p.z, &h);
    }
    return h;
}

float get_sea_mesh_detail() { return sea_mesh_detail; }

void set_sea_mesh_detail(float v) {
    sea_mesh_detail = v;
    // This matches the look_ahead that build_mesh derives. The max keeps a negative v from
    // producing a NaN.
    sea_mesh_detail_root = std::sqrt(std::max(0.0f, 1.5f * v));
    if (!start_screen_up && world_sea)
        world_sea->build_mesh();
}

int32_t get_sea_mesh_nodes() {
    if (start_screen_up)
        return static_cast<int32_t>(sea_mesh_detail * 3.0f);
    return sea_mesh_nodes;
}

void rebuild_wave_spectrum() {
    if (!start_screen_up && world_sea)
        world_sea->follow_weather();
}

void settle_wave_spectrum() {
    if (!start_screen_up && world_sea)
        world_sea->init_spectrum();
}

void reload_sea() {
    if (!start_screen_up && world_sea) {
        world_sea->load_shaders();
        world_sea->build_mesh();
    }
}

void reload_wave_textures() {
    if (!start_screen_up)
        load_wave_textures();
}

void scroll_sea(float dx, float dz) {
    if (world_sea)
        world_sea->scroll(dx, dz);
}
