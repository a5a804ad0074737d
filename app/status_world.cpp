/*
 * Supplies the program's data to the status line, the status overlay and the sights through three
 * small adapter objects. Each overrides a virtual interface by reading globals such as the main
 * camera, the scene's boats, the sea level and the netplay session. install_status_world stores
 * one file-scope instance of each in status_link, overlay_link and sight_link and sets the sailing
 * underlay hook, so it must run before those instruments ask for readings. The adapters keep no
 * state of their own: every call reads the world as it stands then.
 */
#include "app/status_world.h"

#include <algorithm>
#include <cstring>

#include "app/app.h"
#include "app/world_boats.h"
#include "app/world_state.h"
#include "boats/boat.h"
#include "core/clock.h"
#include "core/options.h"
#include "devices/sound.h"
#include "graphics/camera.h"
#include "gui/gui.h"
#include "instruments/sights.h"
#include "instruments/status_line.h"
#include "instruments/status_overlay.h"
#include "world/floater.h"
#include <cmath>
#include "netplay/netplay.h"
#include "netplay/netplay_session.h"
#include "platform/text.h"
#include "scene/scene.h"

namespace {

// The status line clears status_text by status_text_size bytes, so the build fails if the array
// and that size ever differ.
static_assert(sizeof status_text == status_text_size, "the status line clears the whole status text");

class program_status_world final : public status_world {
public:
    char* status_buffer() override { return status_text; }
    void readings(status_readings* r) override {
        r->time_of_day = time_of_day;
        r->fps = frames_per_second;
        r->longitude = get_camera_chart_x();
        // Chart y runs the other way from latitude, hence the sign flip.
        r->latitude = -get_camera_chart_y();
        const float* sea = get_sea_level_ptr();
        // Height above the sea is the camera's world translation y (row 3) less the sea level, or
        // less zero when there is no sea level pointer.
        r->altitude = main_camera.world.m[3][1] - (sea ? *sea : 0.0f);
        // The boat's heading and speed, or the camera's.
        r->heading = get_view_heading() * 57.29578f;
        // The speed is scaled by 1.945 into the knots field, the same factor the periscope uses.
        r->speed_knots = get_own_speed_or_camera() * 1.945f;
    }
    void send_chat(const char* text) override {
        netplay_msg_chat chat;
        // At most one byte less than the buffer is copied, and a null text sends an empty message.
        std::strncpy(chat.text, text ? text : "", sizeof chat.text - 1);
        netplay_program_session().send(0, chat);
    }
    void speak(const char* text) override { speak_message(text); }
};
program_status_world program_link;

class program_overlay_world final : public overlay_world {
public:
    mat4 view_projection() override { return main_camera.inverse_world() * main_camera.projection; }
    vec3 camera_position() override { return main_camera.world_position(); }
    // The clamp keeps index checks made against this count inside scene.boats, even when
    // scene.boat_count is negative or larger than the array.
    int32_t boat_count() override { return std::clamp(scene.boat_count, 0, scene_max_boats); }
    bool boat(int32_t index, overlay_boat* out) override {
        // Empty slots and boats without a model frame report false, so the overlay skips them.
        if (index < 0 || index >= boat_count() || !scene.boats[index])
            return false;
        const ::boat& b = *scene.boats[index];
        if (!b.model_frame)
            return false;
        out->position = b.model_frame->world_position();
        // Copies only as many bytes as both name arrays hold.
        std::memcpy(out->name, b.name, std::min(sizeof out->name, sizeof b.name));
        out->owner[0] = 0;
        // The owner text stays empty for boats with owner_id 0, or when the session cannot name
        // the owner.
        if (b.owner_id != 0)
            if (const char* owner = netplay_find_player_name(b.owner_id))
                plat::copy_bounded(out->owner, owner);
        // The distance is 0 for boats without a body frame.
        out->distance = b.body_frame ? b.body_frame->camera_distance : 0.0f;
        return true;
    }
    bool session_active() override { return netplay_flags.session_active != 0; }
    int32_t waypoint_count() override { return std::clamp(::waypoint_count, 0, route_capacity); }
    bool waypoint(int32_t index, vec3* out) override {
        if (index < 0 || index >= waypoint_count())
            return false;
        const float cell = get_map_cell_size();
        const float* sea = get_sea_level_ptr();
        *out = {(waypoint_x[index] - get_map_center_x()) * cell, sea ? *sea : 0.0f,
                (waypoint_y[index] - get_map_center_y()) * cell};
        return true;
    }
    bool own_states(overlay_states* out) override {
        const ::boat* b = scene.own_boat;
        if (!b)
            return false;
        out->auto_pilot = b->auto_pilot;
        out->auto_sail = b->auto_sail;
        out->sailboat = b->is_sailboat;
        out->docked = b->docked;
        out->anchored = b->anchored;
        out->capsized = b->capsized;
        out->submerged = b->submerged;
        out->diving = b->has_elevator != 0;  // a boat with elevators dives rather than sinks
        out->guest = b->owner_id != 0;
        out->pointed_part = b->mouse_mode;
        out->clicked_control = b->mouse_instrument;
        out->pointer_x = gui_root.mouse_x;
        out->pointer_y = gui_root.mouse_y;
        return true;
    }
};
program_overlay_world overlay_program_link;

class program_sight_world final : public sight_world {
public:
    float centre_longitude() override { return get_center_longitude(); }
    bool weapon_name(char* out, size_t capacity) override { return get_own_weapon_name(out, capacity); }
    bool aim_weapon(float* x, float* y) override { return aim_own_weapon(x, y); }
    void beep() override {
        // Plays only when the beep slot holds a sound, and restarts it from the start.
        if (sound_slots[sound_beep])
            sound_play_from_start(sound_slots[sound_beep]);
    }
    void render_sky_view(float elevation) override { scene.render_sky_view(elevation); }
    void periscope(periscope_values* v) override {
        constexpr float deg = 57.29578f;
        const float* sea = get_sea_level_ptr();
        const float level = sea ? *sea : 0.0f;
        v->latitude_chart = get_camera_chart_y();
        v->longitude = get_camera_chart_x();
        // Without an own boat or its model frame, the values come from the camera: roll, pitch and
        // speed are 0.
        const frame* m = scene.own_boat ? get_own_model_frame() : nullptr;
        float ground = 0.0f;
        if (!m) {
            // The camera's own values: heading and tilt as the view gives them.
            const vec3 p = main_camera.world_position();
            v->roll = v->pitch = v->speed_knots = 0.0f;
            // Depth is positive below the sea level.
            v->depth = level - p.y;
            v->altitude = get_elevation(p.x, p.z, &ground) ? p.y - ground : 0.0f;
            return;
        }
        const mat4& w = m->world;
        v->roll = std::atan2(w.m[0][1], w.m[1][1]) * deg;
        // Clamping keeps asin in its domain when rounding pushes the matrix entry just past plus
        // or minus 1.
        v->pitch = -std::asin(std::clamp(w.m[2][1], -1.0f, 1.0f)) * deg;
        float h = std::atan2(w.m[2][0], w.m[2][2]) * deg;
        // atan2 gives -180..180 degrees; negatives wrap, so -90 becomes 270.
        v->heading = h < 0 ? h + 360.0f : h;
        v->speed_knots = get_own_speed() * 1.945f;
        v->depth = level - w.m[3][1];
        // Altitude above ground is set only when get_elevation finds ground under the boat;
        // otherwise it is 0.
        v->altitude = get_elevation(w.m[3][0], w.m[3][2], &ground) ? w.m[3][1] - ground : 0.0f;
    }
};
program_sight_world sight_program_link;

// While sailing, under the windows: the status overlay (when either of its
// display options is on) and the status line.
void draw_sailing_status() {
    if (options.show_boat_names || options.show_tool_tips)
        draw_status_overlay();
    draw_status_line();
}

}  // namespace

void install_status_world() {
    // The sailing underlay draws both instruments beneath the windows; the three links then let
    // those instruments read the world.
    gui_sailing_underlay = draw_sailing_status;
    status_link = &program_link;
    overlay_link = &overlay_program_link;
    sight_link = &sight_program_link;
}
