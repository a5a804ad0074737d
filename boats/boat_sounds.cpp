#include <algorithm>
#include <cmath>

#include "boats/boat.h"
#include "boats/weapon.h"
#include "core/clock.h"
#include "core/options.h"
#include "devices/sound.h"
#include "graphics/camera.h"
#include "graphics/frame.h"
#include "world/floater.h"
#include "world/sprinkle.h"
#include "world/wake.h"
#include "world/weather.h"

// The boat's own sounds from its state (wind, wave impact, water rush,
// engine, ground scrape, ballast, horn), their volumes, and what the boat's
// wakes and spray take from the hull at the waterline.

namespace {

// The bow throws spray above this speed (m/s) while the hull is in the water.
constexpr float spray_min_speed = 0.5f;
// How far behind a propeller its bubble trail starts (m).
constexpr float bubble_trail_step = 0.5f;

// Hz for the sound layer, kept inside the range it takes.
uint32_t hz(float f) {
    const float lo = static_cast<float>(plat::audio::frequency_min);
    const float hi = static_cast<float>(plat::audio::frequency_max);
    if (!(f >= lo))
        return plat::audio::frequency_min;
    if (!(f <= hi))
        return plat::audio::frequency_max;
    return static_cast<uint32_t>(std::lround(f));
}

// Plays looping at a frequency (the layer keeps playing a buffer that plays).
void loop_at(sound_buffer* b, float f) {
    sound_set_frequency(b, hz(f));
    sound_play_looping(b);
}

}  // namespace

void boat::update_sounds() {
    if (!body_frame)
        return;
    sound_buffer* const wind = sounds[sound_wind].buffer;
    sound_buffer* const impact = sounds[sound_wave].buffer;
    sound_buffer* const rush = sounds[sound_bow_wave].buffer;
    sound_buffer* const engine = sounds[sound_engine].buffer;
    sound_buffer* const scrape = sounds[sound_drag].buffer;
    sound_buffer* const ballast = sounds[sound_dive].buffer;
    sound_buffer* const horn = sounds[::sound_horn].buffer;
    const vec3 body = body_frame->world_position();

    // 1. Wind, heard above the water only.
    if (wind) {
        if (apparent_wind_speed > 1.0f && camera_above_water)
            loop_at(wind, apparent_wind_speed * 1000.0f);
        else
            sound_stop(wind);
    }
    // 2. A wave hit the hull: this frame or any frame since the last step.
    const bool wave_hit = wave_impact_pending || body_frame->wave_impact;
    wave_impact_pending = 0;
    if (impact && wave_hit)
        sound_play_from_start(impact);
    // 3. Water rushing past the hull while it lies in the water.
    if (rush) {
        float v = std::fabs(speed);
        if (is_own && !camera_above_water)
            v = std::fabs(speed) + std::fabs(vertical_speed) + std::sqrt(current_x * current_x + current_z * current_z);
        if (v > 0.1f && body.y < water_level)
            loop_at(rush, v * 1000.0f);
        else
            sound_stop(rush);
    }
    // 4. Engine: louder and higher with the larger twin throttle.
    if (engine) {
        const float level = std::max(std::fabs(smoothed_left), std::fabs(smoothed_right));
        if (!(level > 0.1f)) {
            sound_stop(engine);
        } else {
            const float mb = static_cast<float>(engine_volume) + (level - 1.0f) * 1000.0f;
            const float top = static_cast<float>(std::min(engine_volume, volume_max));
            sound_set_volume(engine, static_cast<int32_t>(std::clamp(mb, static_cast<float>(volume_min), top)));
            loop_at(engine, level * 200.0f);
        }
    }
    // 5. The keel scrapes over the ground.
    if (scrape) {
        if (body_frame->ground_contact && std::fabs(speed) > 0.25f)
            sound_play_looping(scrape);
        else
            sound_stop(scrape);
    }
    // 6. Ballast tanks of a diving boat.
    if (ballast && has_elevator) {
        const float rate = std::fabs(ballast_rate * 10.0f);
        if (rate > 1.0f && submerged) {
            loop_at(ballast, rate * 1000.0f);
        } else {
            sound_stop(ballast);
            sound_rewind(ballast);
        }
    }
    // 7. The horn, while its end time lies ahead.
    if (horn) {
        if (static_cast<int32_t>(horn_until_ms - tick_ms) > 0) {
            sound_play_looping(horn);
        } else {
            sound_stop(horn);
            sound_rewind(horn);
        }
    }
    // The thrusters while one pushes, the sails' flutter while one luffs.
    if (sound_buffer* t = sounds[sound_thruster].buffer) {
        if (std::fabs(bow_thruster) > 0.1f || std::fabs(stern_thruster) > 0.1f)
            sound_play_looping(t);
        else
            sound_stop(t);
    }
    if (sound_buffer* f = sounds[sound_flutter].buffer) {
        if (sails_luffing)
            sound_play_looping(f);
        else
            sound_stop(f);
    }
    // 8. Every sound sits at the body, relative to the camera, and moves
    // with it relative to the listener.
    const vec3 eye = main_camera.world_position();
    const float dt = smoothed_step > 0.0f ? smoothed_step : 1.0f;
    const vec3 v = (body_frame->displacement - main_camera.displacement) * (1.0f / dt);
    for (boat_sound& s : sounds) {
        if (!s.buffer)
            continue;
        sound_set_position(s.buffer, body.x - eye.x, body.y - eye.y, body.z - eye.z);
        sound_set_velocity(s.buffer, v.x, v.y, v.z);
    }
    // 9. The weapon stations' own sounds.
    for (weapon* w : stations)
        if (w)
            w->update_sound();
}

void boat::set_sound_volume() {
    for (boat_sound& s : sounds)
        sound_set_volume(s.buffer, general_volume);
    for (weapon* w : stations)
        if (w)
            w->set_volume();
    sound_set_volume(sounds[sound_wind].buffer, wind_volume);
    sound_set_volume(sounds[sound_bow_wave].buffer, waves_volume);
}

// ---------------------------------------------------------------- wakes

void boat::update_wakes() {
    if (!body_frame || !model_frame)
        return;
    const vec3 body = body_frame->world_position();
    const vec3 ahead = vec3_normalize({model_frame->world.m[2][0], model_frame->world.m[2][1], model_frame->world.m[2][2]});
    // 1. The hull's lowest point and how deep the hull lies: the layer of
    // the profile at the waterline. A hull box without height counts 1 m.
    const float s = ahead.y;
    const float lowest = body.y + hull_min.y + std::min(hull_max.z * s, hull_min.z * s);
    const float height = std::max(hull_max.y - hull_min.y, 1.0f);
    const float f = (water_level - lowest) / height;
    const float layer_f = std::isfinite(f) ? std::clamp(f * boat_profile_layers, 0.0f, boat_profile_layers - 1.0f) : 0.0f;
    wake_layer = std::clamp(static_cast<int32_t>(layer_f), 0, boat_profile_layers - 1);
    hull_in_water = (f > 0.0f && f < 1.0f) ? 1 : 0;

    // 2. The bow wave sits at the layer's bow end (its stern end when
    // backing); the wake is as wide as the layer's beam.
    const float end = speed >= 0.0f ? profile_bow[wake_layer] : profile_stern[wake_layer];
    bow_wave_distance = 0.5f * end + 0.5f * bow_wave_distance;
    wake_width = 0.5f * profile_beam[wake_layer] + 0.5f * wake_width;

    // 3. The wakes start at the bow wave, along the heading.
    wake_source = {body.x + std::sin(heading) * bow_wave_distance, body.y,
                   body.z + std::cos(heading) * bow_wave_distance};
    for (wake* w : wakes) {
        if (!w)
            continue;
        const vec3 at = w->world_position();
        w->origin = {wake_source.x - at.x, 0.0f, wake_source.z - at.z};
        w->half_width = 0.5f * wake_width;
        w->active = hull_in_water;
        w->speed = speed;
        w->heading = heading;
        w->update();
    }
    update_spray();
}

void boat::update_spray() {
    if (!options.show_particles || !body_frame)
        return;
    if (camera_above_water) {
        // The bow spray flies from both sides of the bow wave while the hull
        // cuts the water.
        if (auto* spray = static_cast<sprinkle*>(bow_spray)) {
            spray->emitter = body_frame->world;
            spray->speed = std::fabs(speed);
            spray->firing = (hull_in_water && std::fabs(speed) > spray_min_speed) ? 1 : 0;
            spray->advance_at(bow_wave_distance, wake_width);
        }
        return;
    }
    // Under water the propellers leave bubbles, more the harder the engine
    // runs.
    const int32_t n = std::clamp(static_cast<int32_t>(std::isfinite(engine_level) ? engine_level * 5.0f : 0.0f), 0,
                                 sprinkle::max_points - 1);
    for (int i = 0; i < 4; ++i) {
        auto* bubbles = static_cast<sprinkle*>(prop_bubbles[i]);
        if (!bubbles || !prop_frame[i])
            continue;
        bubbles->emitter = prop_frame[i]->world;
        bubbles->count = n;
        bubbles->spawn(bubble_trail_step);
    }
}
