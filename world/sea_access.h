#pragma once
#include <cstdint>

#include "state/sea_state.h"

class frame;

// The sea's accessors: the windows, the weather, the boats, the land's
// streaming and the scene reach the scene's sea (world_sea) through these.
// While no sea is built the value accessors answer the values the sea takes
// when built (sea_look) and the height queries answer nothing; while the start screen is up (start_screen_up) the
// rebuilding setters only store their value, since the scene's device
// objects may not exist yet.

float* get_sea_level_ptr();
float* get_wave_height_ptr();
float* sea_wave_swelling_ptr();
float* sea_wave_bump_ptr();
float* sea_brightness_ptr();
// The sea's maximal-sea byte, or the option the sea takes when built.
uint8_t* sea_maximal_flag_ptr();
void set_sea_brightness(float v);
void update_sea_color();
int32_t get_sea_red();
int32_t get_sea_green();
int32_t get_sea_blue();
uint32_t get_sea_color_argb();
// Water height at world x, z into *out; returns out, or null (out untouched)
// when no sea exists.
float* get_sea_height(float x, float z, float* out);
// The highest drawn water (sea level included) within radius metres of world
// x, z into *out (sea::surface_top); returns out, or null without a sea.
float* get_sea_surface_top(float x, float z, float radius, float* out);
// Water height under a frame's world position; 0 with no sea or no frame.
float get_sea_height_at_frame(const frame* f);
float get_sea_mesh_detail();
void set_sea_mesh_detail(float v);
int32_t get_sea_mesh_nodes();
// The sea takes the wave height and the wind of the weather now: a sea that
// runs moves to them over a few seconds (sea::follow_weather), so that a
// change in the weather window or the forecast does not throw the boats
// about. Only stores while the start screen is up.
void rebuild_wave_spectrum();
// The same at once, for a sea that starts afresh (a cruise loaded).
void settle_wave_spectrum();
void reload_sea();
void reload_wave_textures();
void scroll_sea(float dx, float dz);
