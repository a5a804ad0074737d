/*
 * Connects the subsystems' hooks to the program's scene functions. program_world_link implements
 * world_link by forwarding each call to the program_scene function of the same name, passing its
 * arguments and result unchanged. install_world_links points world_links at the single instance.
 * It also fills the camera's surface queries, the mouse forward functions, the boat window
 * handlers and the cockpit factory with free functions.
 */
#include "app/world_links.h"

#include "app/boat_dialogs.h"
#include "app/world_boats.h"
#include "boats/boat_cockpit.h"
#include "devices/mouse.h"
#include "graphics/camera.h"
#include "instruments/cockpit_panel.h"
#include "scenery/land_access.h"
#include "state/boat_windows.h"
#include "world/sea_access.h"

namespace {

// Holds no state of its own: each override passes straight through to program_scene.
class program_world_link final : public world_link {
public:
    void cloud_cover_changed() override { program_scene::cloud_cover_changed(); }
    void precipitation_changed() override { program_scene::precipitation_changed(); }
    bool precipitation_drawn(precipitation_kind kind) override { return program_scene::precipitation_drawn(kind); }
    void particles_density_changed() override { program_scene::particles_density_changed(); }

    bool register_weapon_hit(frame* shell, int32_t shooter, float blast, int32_t kind) override {
        return program_scene::register_weapon_hit(shell, shooter, blast, kind);
    }
    void set_scenery(const char* name) override { program_scene::set_scenery(name); }
    bool save_cruise(const char* name, const char* description) override {
        return program_scene::save_cruise(name, description);
    }

    void add_boat(const char* name, bool place) override { program_scene::add_boat(name, place); }
    void remove_boat(int32_t i) override { program_scene::remove_boat(i); }
    void change_boat(const char* name, int32_t i) override { program_scene::change_boat(name, i); }
    bool board_boat(int32_t i) override { return program_scene::board_boat(i); }
    void write_onboard_status(int32_t i) override { program_scene::write_onboard_status(i); }
    void shift_boats(float dx, float dy, float dz) override { program_scene::shift_boats(dx, dy, dz); }
    void add_animal(const char* name) override { program_scene::add_animal(name); }
    void remove_animal(const char* name) override { program_scene::remove_animal(name); }
    void delete_animals() override { program_scene::delete_animals(); }

    float get_view_heading() override { return program_scene::get_view_heading(); }
    float get_own_speed_or_camera() override { return program_scene::get_own_speed_or_camera(); }
    void refuel_own_boat() override { program_scene::refuel_own_boat(); }
    void toggle_own_light() override { program_scene::toggle_own_light(); }

    void select_view(int32_t v) override { program_scene::select_view(v); }
    void select_panel(int32_t n) override { program_scene::select_panel(n); }
    void save_last_cruise_and_reset() override { program_scene::save_last_cruise_and_reset(); }
};

// The one instance, with internal linkage; world_links points to it once installed.
program_world_link program_link;

}  // namespace

// Overwrites every hook that it sets; a hook it does not set keeps its previous value.
void install_world_links() {
    world_links = &program_link;
    // The camera reads ground height, water height, sea level and surface top through these
    // pointers.
    camera_surface_link.ground_height = get_elevation;
    camera_surface_link.water_height = get_sea_height;
    camera_surface_link.sea_level = get_sea_level_ptr;
    camera_surface_link.water_top = get_sea_surface_top;
    // The world_boats mouse hand-off is installed as the mouse's forward functions.
    mouse_forward.move = forward_mouse_move;
    mouse_forward.down = forward_mouse_down;
    mouse_forward.up = forward_mouse_up;
    // The boat windows open through these handlers, and cockpit panels are made through
    // make_cockpit_panel.
    boat_windows.select_boat = select_boat_dialog;
    boat_windows.boats_in_scene = boats_in_scene_dialog;
    boat_windows.views = boat_views_dialog;
    boat_windows.settings = boat_settings_dialog;
    make_boat_cockpit = make_cockpit_panel;
}
