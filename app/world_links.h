#pragma once
#include <cstdint>

#include "state/world_link.h"

class frame;

// Installs the program's world link (state/world_link.h), the camera's
// surfaces (graphics/camera.h), the mouse's hand-off (devices/mouse.h),
// the boat windows' entries (state/boat_windows.h) and the maker of the
// boats' cockpit panels (boats/boat_cockpit.h). Called once at start-up,
// before the first boat is made.
void install_world_links();

// The scene's side of the world link: what the link's calls do in the
// running program.
namespace program_scene {
void cloud_cover_changed();
void precipitation_changed();
bool precipitation_drawn(precipitation_kind kind);
void particles_density_changed();
bool register_weapon_hit(frame* shell, int32_t shooter, float blast, int32_t kind);
void set_scenery(const char* name);
bool save_cruise(const char* name, const char* description);
void add_boat(const char* name, bool place);
void remove_boat(int32_t i);
void change_boat(const char* name, int32_t i);
bool board_boat(int32_t i);
void write_onboard_status(int32_t i);
void shift_boats(float dx, float dy, float dz);
void add_animal(const char* name);
void remove_animal(const char* name);
void delete_animals();
float get_view_heading();
float get_own_speed_or_camera();
void refuel_own_boat();
void toggle_own_light();
void select_view(int32_t v);
void select_panel(int32_t n);
void save_last_cruise_and_reset();
}  // namespace program_scene
