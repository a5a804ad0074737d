/*
 * Stores the weather and sky values, derives the wind vector and cloud level in their setters, and
 * passes cloud and precipitation changes on to the world link when one is installed. The rain,
 * hail and snow queries ask the link what is drawn. The sun and moon directions read row 2 of the
 * body frame's world matrix.
 */
#include "state/weather_state.h"

#include <algorithm>
#include <cmath>

#include "graphics/frame.h"
#include "state/world_link.h"

namespace {
constexpr float pi_f = 3.1415927f;
}  // namespace

float wind_speed = 0.0f;
float wind_direction = 0.0f;
float wind_direction_opposite = -pi_f;
float wind_x = 0.0f, wind_z = 0.0f;
int32_t cloud_value = 0;
int32_t cloud_level = 0;
uint8_t thunder = 0;
uint8_t precipitation_active = 0;
float rain_intensity = 0.0f, hail_intensity = 0.0f, snow_intensity = 0.0f;

int32_t visible_stars = 512;
float sky_light_level = 1.0f;
frame* sun_disc_frame = nullptr;
frame* moon_frame = nullptr;

void set_wind(float speed, float direction) {
    wind_speed = speed;
    wind_direction = direction;
    wind_direction_opposite = direction - 3.1415927f;
    // Direction 0 puts the whole speed into wind_z, and pi/2 puts it into wind_x.
    wind_x = std::sin(direction) * speed;
    wind_z = std::cos(direction) * speed;
}

void set_cloud_cover(int32_t value, int32_t eighths) {
    cloud_value = value;
    // The value is widened to 64 bits so that a huge eighths cannot overflow before the clamp. 3
    // eighths give 96, and 8 or more cap at 256.
    cloud_level = static_cast<int32_t>(std::clamp<int64_t>(int64_t{eighths} * 32, 0, 256));
    if (world_links)
        world_links->cloud_cover_changed();
}

// Integer division rounds down, so level 100 gives 100 x 8 / 256 = 3.
int32_t get_cloud_cover() { return cloud_level * 8 / 256; }
int32_t get_cloud_value() { return cloud_value; }

void set_precipitation(int32_t rain, int32_t hail, int32_t snow, bool thunder_on) {
    rain_intensity = static_cast<float>(rain) * 0.002f;
    hail_intensity = static_cast<float>(hail) * 0.002f;
    snow_intensity = static_cast<float>(snow) * 0.002f;
    // The link runs before thunder and precipitation_active are stored, so during this call it
    // still sees their old values.
    if (world_links)
        world_links->precipitation_changed();
    thunder = thunder_on ? 1 : 0;
    precipitation_active = (rain != 0 || hail != 0 || snow != 0 || thunder_on) ? 1 : 0;
}

bool get_thunder() { return thunder != 0; }
bool is_raining() { return world_links && world_links->precipitation_drawn(precipitation_kind::rain); }
bool is_hailing() { return world_links && world_links->precipitation_drawn(precipitation_kind::hail); }
bool is_snowing() { return world_links && world_links->precipitation_drawn(precipitation_kind::snow); }

int32_t get_visible_stars() { return visible_stars; }

namespace {
bool world_z_axis(const frame* f, float out[3]) {
    if (!f || !out)
        return false;
    for (int i = 0; i < 3; ++i)
        out[i] = f->world.m[2][i];
    return true;
}
}  // namespace

bool get_sun_direction(float out[3]) { return world_z_axis(sun_disc_frame, out); }
bool get_moon_direction(float out[3]) { return world_z_axis(moon_frame, out); }
