#include "app/settings.h"

#include <algorithm>

#include "app/app.h"
#include "core/log.h"
#include "core/options.h"
#include "devices/controllers.h"
#include "devices/sound.h"
#include "devices/speech.h"
#include "graphics/d3d_app.h"

namespace {

std::array<setting_slot, settings_count> build_table() {
    std::array<setting_slot, settings_count> t{};
    size_t k = 0;
    auto add = [&](setting_kind kind, void* p) {
        if (k < t.size())
            t[k++] = {kind, p};
    };
    using sk = setting_kind;
    add(sk::u32, &display_settings.width);         // 1
    add(sk::u32, &display_settings.height);        // 2
    add(sk::i32, &display_settings.format);        // 3
    add(sk::u32, &display_settings.refresh_rate);  // 4
    add(sk::u32, &vertex_processing_flags);        // 5 (kept as a signed word, written as an unsigned one)
    add(sk::boolean, nullptr);                     // 6: windowed, see below
    add(sk::boolean, &options.play_music);         // 7
    add(sk::boolean, &options.play_speech);        // 8
    add(sk::i32, &speech_voice);                   // 9
    add(sk::i32, &frame_sleep_ms);                 // 10
    add(sk::i32, &status_corner_mode);             // 11
    add(sk::i32, &wind_volume);                    // 12
    add(sk::i32, &waves_volume);                   // 13
    add(sk::i32, &engine_volume);                  // 14
    add(sk::i32, &general_volume);                 // 15
    uint8_t* bools16[] = {
        &options.underwater_caustic, &options.underwater_caustic_light, &options.smooth_textures,
        &options.use_terrain_mesh, &options.check_object_collision, &options.mip_mapping, &options.use_boat_lod,
        &options.specular_lighting, &options.see_sand, &options.atmospheric_glow, &options.round_waypoints,
        &options.loop_waypoints, &options.autopilot_by_default, &options.realistic_boat_speed,
        &options.realistic_pilot_view, &options.load_internal_scenery, &options.avoid_land_collision,
        &options.avoid_sailing_into_wind, &options.sink_when_collided, &options.capsize_when_tilted,
        &options.collision_course_horn, &options.lights_always_on, &options.hide_water_in_cabin,
        &options.clip_reflected_land, &options.clip_captive_dialogs, &options.show_boat_names,
        &options.show_tool_tips, &options.see_sun_rays, &options.use_weather_forecast,
        &options.realistic_boat_scale, &options.exponential_fog, &options.run_when_minimized};
    for (uint8_t* b : bools16)
        add(sk::boolean, b);                       // 16..47
    add(sk::boolean, nullptr);                     // 48: 24-bit depth, see below
    add(sk::boolean, &options.sync_reflections);   // 49
    add(sk::boolean, &options.see_objects_in_fog); // 50
    add(sk::boolean, &options.show_reflections);   // 51
    add(sk::boolean, &options.show_particles);     // 52
    add(sk::i32, &land_active_area);               // 53
    add(sk::f32, &sea_mesh_detail);                // 54
    for (int a = 0; a < assignment_count; ++a) {   // 55..134
        add(sk::u16, &axis_assignment[a]);
        add(sk::u16, &button_assignment[a]);
    }
    for (int c = 0; c < max_controllers; ++c) {    // 135..182
        add(sk::u16, &controller_stored_flags[c]);
        for (int a = 0; a < axes_per_controller; ++a)
            add(sk::f32, &axis_factor[c][a]);
    }
    add(sk::boolean, &options.joystick_enabled);   // 183
    add(sk::boolean, &options.show_the_news);      // 184
    add(sk::boolean, &options.maximal_sea);        // 185
    return t;
}

// The windowed flag and the depth flag are 32-bit words of the device; they
// go through these bytes on their way to and from the file.
uint8_t g_windowed_byte;
uint8_t g_depth24_byte;

std::array<setting_slot, settings_count>& table_storage() {
    static std::array<setting_slot, settings_count> t = [] {
        auto tab = build_table();
        tab[5].target = &g_windowed_byte;
        tab[47].target = &g_depth24_byte;
        return tab;
    }();
    return t;
}

// The largest sea mesh detail the water settings' slider sets.
constexpr float sea_mesh_detail_max = 255 * 25.0f;

// Values that would break the program if taken as read.
void clamp_values() {
    if (display_settings.width == 0 || display_settings.width > 16384) display_settings.width = 640;
    if (display_settings.height == 0 || display_settings.height > 16384) display_settings.height = 480;
    frame_sleep_ms = std::clamp(frame_sleep_ms, 0, 100);
    for (int32_t* v : {&wind_volume, &waves_volume, &engine_volume, &general_volume})
        *v = std::clamp(*v, volume_min, volume_max);
    // Its upper bound is the number of voices present, checked where the
    // voice is chosen.
    speech_voice = std::max(speech_voice, 0);
    status_corner_mode = std::clamp(status_corner_mode, 0, 2);
    land_active_area = std::clamp(land_active_area, 1, 1024);
    // The water settings' slider sets 25 per step of 0..255.
    if (!(sea_mesh_detail > 0.0f)) sea_mesh_detail = 2000.0f;
    sea_mesh_detail = std::min(sea_mesh_detail, sea_mesh_detail_max);
}

}  // namespace

const std::array<setting_slot, settings_count>& settings_table() { return table_storage(); }

bool load_settings(const char* name) {
    const bool read = read_settings_file(name, settings_tag, table_storage());
    // The world scale follows "Realistic boat scale" as read (the default
    // without a file): the start screen's windows show and set heights in
    // it before the first cruise.
    apply_world_scale_option();
    if (!read)
        return false;
    windowed = g_windowed_byte;
    use_24bit_depth = g_depth24_byte;
    clamp_values();
    return true;
}

std::string settings_text() {
    g_windowed_byte = windowed ? 1 : 0;
    g_depth24_byte = use_24bit_depth ? 1 : 0;
    return settings_file_text(settings_tag, table_storage());
}

void save_settings(const char* name) { write_settings_file(name, settings_text()); }
