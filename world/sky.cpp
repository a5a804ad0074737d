#include "world/sky.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "state/map_geometry.h"
#include "state/weather_state.h"
#include "world/sea_access.h"
#include "core/clock.h"
#include "core/log.h"
#include "core/options.h"
#include "graphics/camera.h"
#include "graphics/d3d_app.h"
#include "graphics/release_frame.h"
#include "graphics/render_state.h"
#include "platform/files.h"
#include "platform/text.h"

sky* world_sky = nullptr;

namespace {

constexpr float pi = 3.14159265358979f;
constexpr float degrees_per_radian = 57.29578f;
constexpr float max_fog_distance = 25000.0f;
constexpr size_t max_color_map_bytes = 1u << 20;

// Built-in tables: red, green, blue, fourth value, key.
constexpr sky::table_row default_light[sky::table_rows] = {
    {16, 32, 48, 255, 50},  {255, 127, 63, 0, 60},  {255, 255, 255, 0, 80}, {255, 255, 255, 0, 160},
    {255, 127, 63, 0, 180}, {16, 32, 48, 255, 190}, {16, 32, 48, 255, 240}};
constexpr sky::table_row default_fog[sky::table_rows] = {
    {31, 63, 95, 127, 50},    {255, 127, 0, 127, 60}, {225, 240, 255, 127, 80}, {225, 240, 255, 127, 160},
    {255, 127, 0, 127, 180}, {31, 63, 95, 127, 190}, {31, 63, 95, 127, 240}};
constexpr sky::table_row default_sky[sky::table_rows] = {
    {0, 0, 0, 255, 50},      {31, 91, 127, 255, 60}, {116, 195, 255, 80, 80}, {116, 195, 255, 80, 160},
    {31, 91, 127, 255, 180}, {0, 0, 0, 255, 190},    {0, 0, 0, 255, 240}};

// Truncation towards zero that stays defined for any float (NaN gives 0).
int32_t truncate(float v) {
    if (!(v == v))
        return 0;
    if (v >= 2147483647.0f)
        return 2147483647;
    if (v <= -2147483648.0f)
        return -2147483647 - 1;
    return static_cast<int32_t>(v);
}

uint32_t low_byte(int32_t v) { return static_cast<uint32_t>(v) & 255u; }

float clamp01(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }  // NaN gives 0

// A fog distance within 1..25,000 m (NaN gives 1).
float clamp_fog_distance(float v) { return v >= 1.0f ? std::min(v, max_fog_distance) : 1.0f; }

// The drawing distance for a fog distance: doubled when objects are seen in
// exponential fog, at most the "Object visibility" setting.
float view_range_for(float fog) {
    const float g = (options.exponential_fog && options.see_objects_in_fog) ? fog * 2.0f : fog;
    return g > max_view_range ? max_view_range : g;
}

// Yaw and pitch of a body circling the sky: `a` its angle along its orbit,
// `tilt` the orbit's tilt, theta the sidereal angle, lat the latitude value
// (degrees). The body's direction is the translation of the inverse of the
// chain.
void body_angles(float a, float tilt_degrees, float theta, float lat, float* yaw, float* pitch) {
    mat4 m = mat4_translation(1.0f, 0.0f, 0.0f);
    m = m * mat4_rotation_y(a);
    m = mat4_rotation_y(-a) * m;
    m = mat4_rotation_z(tilt_degrees / degrees_per_radian) * m;
    m = mat4_rotation_y(theta) * m;
    const mat4 c = mat4_rotation_z(lat / degrees_per_radian) * m;
    mat4 inv;
    if (!mat4_inverse(c, &inv))
        inv = mat4_identity();
    const float x = inv.m[3][0], y = inv.m[3][1], z = inv.m[3][2];
    *pitch = -std::asin(std::clamp(x, -1.0f, 1.0f));
    *yaw = std::atan2(z, y) + pi;
}

float camera_height() { return main_camera.world.m[3][1]; }

}  // namespace

sky::sky() {
    std::memcpy(light_colours, default_light, sizeof light_colours);
    std::memcpy(fog_colours, default_fog, sizeof fog_colours);
    std::memcpy(sky_colours, default_sky, sizeof sky_colours);
}

sky::~sky() {
    sky::release();
    if (world_sky == this)
        world_sky = nullptr;
    if (sun_disc_frame == &sun)
        sun_disc_frame = nullptr;
    if (moon_frame == &moon)
        moon_frame = nullptr;
}

void sky::release() {
    release_frame(&sky_light);
    frame::release();
    dome.release();
    sun_glare.release();
    underwater_shine.release();
    clouds.release();
    glow_cap.release();
    stars.release();
    sun.release();
    moon.release();
}

bool sky::init() {
    sky::release();
    // The star sphere, the sun and the moon ride on the sky.
    stars.init();
    stars.set_visible_limit(get_visible_stars());
    add_child(&stars);
    sun.init("sun.bmp");
    add_child(&sun);
    moon.moon = true;
    moon.init("moon.bmp");
    add_child(&moon);
    // The dome: a child, squashed to a tenth of its radius in height.
    dome.glow = false;
    dome.init();
    dome.set_scale(dome_radius, 0.1f * dome_radius, dome_radius);
    add_child(&dome);
    // The cloud layer, scaled like the dome; not a child.
    clouds.create_buffers();
    clouds.load_textures();
    clouds.texture_index = std::clamp(get_cloud_value(), 0, ::clouds::texture_slots - 1);
    clouds.set_scale(dome_radius, 0.1f * dome_radius, dome_radius);
    glow_cap.glow = true;
    glow_cap.init();
    glow_cap.set_scale(1000.0f, 1000.0f, 1000.0f);
    sun_glare.size = 0.2f;
    sun_glare.sprite_count = 4;
    sun_glare.texture_count = 1;
    sun_glare.source = &sun;
    sun_glare.viewer = &main_camera;
    sun_glare.init();
    sun_glare.set_scale(1000.0f, 1000.0f, 1000.0f);
    underwater_shine.size = 1.0f;
    underwater_shine.sprite_count = 4;
    underwater_shine.source = &sun;
    underwater_shine.viewer = &main_camera;
    underwater_shine.texture_count = 10;
    underwater_shine.init();
    underwater_shine.set_scale(1000.0f, 1000.0f, 1000.0f);
    underwater_shine.enabled = false;
    // The world's light shines from the sun (or the moon) towards the camera.
    if (create_light(&sun, &sky_light) == plat::ok && sky_light) {
        sky_light->record.type = gfx::light_directional;
        sky_light->set_orientation(pi, 0.0f, 0.0f);
        sky_light->record.range = 50000.0f;
        sky_light->record.attenuation0 = 0.0f;
        sky_light->record.attenuation1 = 0.0f;
        sky_light->update_transform();
        sky_light_state = sky_light->record;
    }
    world_sky = this;
    sun_disc_frame = &sun;
    moon_frame = &moon;
    return true;
}

void sky::place_at(const vec3& p) {
    set_position(p.x, p.y, p.z);
    sun_glare.set_position(p.x, p.y, p.z);
    glow_cap.set_position(p.x, p.y, p.z);
    clouds.set_position(p.x, p.y, p.z);
}

// ---------------------------------------------------------------- colour map

bool sky::load_color_map(const char* path) {
    if (!path)
        return false;
    std::string text;
    if (!plat::read_file(path, text, max_color_map_bytes)) {
        if (plat::file_exists(path))
            log_printf("Color map %s cannot be read\n", path);
        return false;
    }
    static const char* const tags[3] = {"[light]", "[fog]", "[sky]"};
    colour_table* tables[3] = {&light_colours, &fog_colours, &sky_colours};
    plat::token_reader in(text, 119);
    std::string tok;
    for (int s = 0; s < 3; ++s) {
        colour_table scratch;
        bool good = true;
        for (int r = 0; r < table_rows && good; ++r) {
            int32_t v[5];
            for (int c = 0; c < 5 && good; ++c) {
                int64_t n = 0;
                good = in.next(tok) && plat::parse_i64(tok, n) && n >= INT32_MIN && n <= INT32_MAX;
                v[c] = good ? static_cast<int32_t>(n) : 0;
            }
            good = good && in.next(tok) && tok == tags[s];
            scratch[r] = {v[0], v[1], v[2], v[3], v[4]};
        }
        if (!good) {
            log_printf("Color map %s: the %s section is broken; it and the sections after it are not loaded\n", path,
                       tags[s]);
            return false;
        }
        std::memcpy(*tables[s], scratch, sizeof scratch);
    }
    return true;
}

bool sky::interpolate(const colour_table& t, int32_t k, int32_t out[4]) {
    int i = 0;
    while (i < table_rows && t[i].key <= k)
        ++i;
    if (i == table_rows)
        return false;
    const table_row& hi = t[i];
    const table_row& lo = t[i == 0 ? table_rows - 1 : i - 1];
    int64_t span = int64_t{hi.key} - lo.key;
    if (span == 0)
        span = 1;
    const int64_t offset = int64_t{k} - lo.key;
    const int32_t a[4] = {lo.r, lo.g, lo.b, lo.extra};
    const int32_t b[4] = {hi.r, hi.g, hi.b, hi.extra};
    for (int c = 0; c < 4; ++c) {
        // The product before the division; 64 bits hold it for any keys and values.
        const int64_t v = a[c] + (int64_t{b[c]} - a[c]) * offset / span;
        out[c] = static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
    }
    return true;
}

void sky::interpolate_or_keep(const colour_table& t, int which, int32_t out[4]) {
    if (interpolate(t, key, out)) {
        have_values_[which] = true;
        return;
    }
    // No key above k: keep the last frame's values (the last row at first).
    if (!have_values_[which]) {
        const table_row& last = t[table_rows - 1];
        out[0] = last.r;
        out[1] = last.g;
        out[2] = last.b;
        out[3] = last.extra;
        have_values_[which] = true;
    }
}

// ---------------------------------------------------------------- update

void sky::set_light_parent(frame* body) {
    if (sky_light && sky_light->parent != body)
        body->add_child(sky_light);
    sun_glare.source = body;
    underwater_shine.source = body;
}

void sky::update() {
    // 1. The sidereal angle: a day of the sun is 364/365 of a turn of the stars.
    const float omega = 2.0f * pi / 24.0f;
    const float theta = time_of_day * omega * 0.9972603f + day_value * omega;
    const float lat = get_center_latitude();

    // 2. The star sphere.
    stars.set_orientation(0.0f, (lat + 90.0f) / degrees_per_radian, 0.0f);
    stars.rotate(theta - pi / 2.0f, 0.0f, 0.0f);

    // 3-4. The sun and the moon; the glow cap turns like the sun.
    body_angles(day_value * omega, 23.45f, theta, lat, &sun_yaw, &sun_pitch);
    sun.set_orientation(sun_yaw, sun_pitch, 0.0f);
    glow_cap.set_orientation(sun_yaw, sun_pitch, 0.0f);
    body_angles(day_value * 365.0f * omega / 27.321659f - 2.2f, 28.5954f, theta, lat, &moon_yaw, &moon_pitch);
    moon.set_orientation(moon_yaw, moon_pitch, 0.0f);

    // 5-7. The sun's elevation as the tables' key.
    sun_below_horizon = sun_pitch > 0.0f;
    key = truncate((1.0f - sun_pitch / 1.5707964f) * 60.0f);
    interpolate_or_keep(light_colours, light_table, light_values);
    interpolate_or_keep(sky_colours, sky_table, sky_values);
    interpolate_or_keep(fog_colours, fog_table, fog_values);
    const float lr = static_cast<float>(light_values[0]), lg = static_cast<float>(light_values[1]),
                lb = static_cast<float>(light_values[2]);
    int32_t star_visibility = light_values[3];
    const float fog_in[3] = {static_cast<float>(fog_values[0]), static_cast<float>(fog_values[1]),
                             static_cast<float>(fog_values[2])};

    // 8. The light follows the sun, or the moon once the sun is 0.25 below
    // the horizon; by night its strength is the moon's phase.
    const float sy = sun.local.m[2][1];
    if (sy >= -0.25f) {
        set_light_parent(&sun);
        light_intensity = 1.0f;
    } else {
        set_light_parent(&moon);
        // The directions from the camera to the moon and to the sun.
        float md[3] = {moon.world.m[2][0], moon.world.m[2][1], moon.world.m[2][2]};
        float sd[3] = {sun.world.m[2][0], sun.world.m[2][1], sun.world.m[2][2]};
        if (moon_frame == &moon && sun_disc_frame == &sun) {
            get_moon_direction(md);
            get_sun_direction(sd);
        }
        const vec3 m{md[0], md[1], md[2]};
        const vec3 s{sd[0], sd[1], sd[2]};
        light_intensity = std::max(0.0f, -vec3_dot(m, s));
    }

    // 9-10. Fog distances for the visibility and the camera's height.
    const float height = camera_height();
    float v = visibility;
    v = v > 0.0f ? std::min(v, max_fog_distance) : 0.0f;  // NaN gives 0
    const float h = std::max(height, 500.0f);
    const float f = v * h / altitude_base;
    const float far = std::max(v, f);
    fog_distance = clamp_fog_distance(far > max_fog_distance ? max_fog_distance : far);
    global_view_range = view_range_for(fog_distance);
    const float a = altitude_span > 0.0f ? clamp01((height - altitude_base) / altitude_span) : 0.0f;
    altitude_factor = a;
    dome_fog_distance = clamp_fog_distance(v + (max_fog_distance - v) * a);

    // 11-12. Brightness.
    const float clear = weather_clearness;
    brightness_mix = ((1.0f - clear) * a + clear + 1.0f) * 0.5f;
    const float mix = brightness_mix;
    brightness = std::max(mix * light_intensity, 0.25f);
    const float b = brightness;
    daylight_color[0] = lr * b / 255.0f;
    daylight_color[1] = lg * b / 255.0f;
    daylight_color[2] = lb * b / 255.0f;
    for (int c = 0; c < 3; ++c)
        sky_rgb[c] = static_cast<float>(sky_values[c]) * b / 255.0f;

    // 13. The fog colour darkens with the brightness, less so with altitude.
    int32_t fog_out[3];
    for (int c = 0; c < 3; ++c) {
        const int32_t dim = truncate(fog_in[c] * b);
        fog_out[c] = dim + truncate((fog_in[c] - static_cast<float>(dim)) * a);
    }
    background_color = 0xFF000000u;
    fog_color = 0xFF000000u + low_byte(fog_out[0]) * 65536u + low_byte(fog_out[1]) * 256u + low_byte(fog_out[2]);
    for (int c = 0; c < 3; ++c)
        fog_color_rgb[c] = static_cast<float>(fog_out[c]) / 255.0f;

    // 14. The light packed for the clouds, sprites and boats.
    if (!sun_below_horizon && camera_above_water)
        sky_light_color = 0xFF000000u + low_byte(truncate(lr * b)) * 65536u + low_byte(truncate(lg * b)) * 256u +
                          low_byte(truncate(lb * b));
    else
        sky_light_color = 0xFF000000u + low_byte(truncate(lg * b)) * 0x010101u;

    // 15. From 28 km up the stars show even by day.
    const float c = clamp01(1.0f - height / 35000.0f);
    star_visibility = std::max(star_visibility, std::min(255 - truncate(c * 1275.0f), 255));

    // 16. The dome greys with a cloudy sky; as the camera climbs red fades
    // first and blue last.
    const float grey = (1.0f - mix) * sky_rgb[1];
    dome_rgb[0] = (mix * sky_rgb[0] + grey) * (0.8f * c + 0.2f) * c;
    dome_rgb[1] = (mix * sky_rgb[1] + grey) * (0.5f * c + 0.5f) * c;
    dome_rgb[2] = (mix * sky_rgb[2] + grey) * (0.1f * c + 0.9f) * c;
    dome.set_colours(dome_rgb[0], dome_rgb[1], dome_rgb[2], 1.0f);

    // 17. The light: diffuse dimmed by the mix, ambient from the dome and the
    // fog by the sun's height.
    if (sky_light) {
        const float q = std::fabs(sy) * 0.5f;
        const float d = 0.75f * mix + 0.25f;
        sky_light->set_diffuse(daylight_color[0] * d, daylight_color[1] * d, daylight_color[2] * d);
        sky_light->set_specular(daylight_color[0], daylight_color[1], daylight_color[2]);
        float ambient[3];
        for (int k = 0; k < 3; ++k)
            ambient[k] = (0.5f - q) * dome_rgb[k] + static_cast<float>(fog_out[k]) * q / 255.0f;
        sky_light->set_ambient(ambient[0], ambient[1], ambient[2]);
        sky_light->update_transform();
        sky_light_state = sky_light->record;
    }

    // 18. The sun and moon discs.
    sun_colour = mix;
    sun.set_color(mix, mix, mix, 1.0f);
    moon.set_color(mix, mix, mix, 1.0f);

    // 19. The glare by the fog table, the glow cap by the sky table.
    sun_glare.gain = static_cast<float>(fog_values[3]) * light_intensity / 255.0f;
    const float glow = static_cast<float>(sky_values[3]) * c / 255.0f;
    for (int k = 0; k < 3; ++k)
        glow_rgb[k] = daylight_color[k] * glow;
    glow_cap.set_colours(glow_rgb[0], glow_rgb[1], glow_rgb[2], 1.0f);

    // 20. The stars.
    star_brightness = static_cast<float>(star_visibility) / 255.0f * v / max_fog_distance;
    stars.set_color(star_brightness, star_brightness, star_brightness, 1.0f);
}

// ---------------------------------------------------------------- fog set-up

void sky::prepare_render() {
    update();
    const float y = daylight_color[1];
    const float height = camera_height();
    if (camera_above_water) {
        surface_light = 1.0f;
        caustics_visible = false;
        bottom_visible = true;
        stars.enabled = true;
        sun_glare.enabled = true;
        underwater_shine.enabled = false;
        clouds.enabled = get_cloud_value() > 0;
    } else {
        const float* level = get_sea_level_ptr();
        const float d = height - (level ? *level : 0.0f);
        // A visibility below 1 m (a cruise file can carry 0) counts as 1 m.
        const float u = underwater_visibility >= 1.0f ? underwater_visibility : 1.0f;
        surface_light = clamp01(d / (u + 10.0f) + 1.0f);
        const float s = surface_light;
        underwater_light = clamp01(d / (5.0f * u + 50.0f) + 1.0f) * y;
        const float w = underwater_light;
        caustics_visible = options.underwater_caustic && w > 0.1f;
        bottom_visible = options.see_objects_in_fog || (height - main_camera.ground_height) < 2.0f * u;
        caustics_material.diffuse.r = w;
        caustics_material.diffuse.g = w;
        caustics_material.diffuse.b = w;

        fog_color = get_sea_color_argb();
        const float fr = static_cast<float>((fog_color >> 16) & 255u), fg = static_cast<float>((fog_color >> 8) & 255u),
                    fb = static_cast<float>(fog_color & 255u);
        fog_color_rgb[0] = fr / 255.0f;
        fog_color_rgb[1] = fg / 255.0f;
        fog_color_rgb[2] = fb / 255.0f;
        fog_distance = clamp_fog_distance(u);
        dome_fog_distance = fog_distance;
        global_view_range = view_range_for(fog_distance);

        // The light takes the water's colour with depth.
        const float rgb[3] = {fr * (1.0f - s) / 255.0f + y * s, fg * (1.0f - s) / 255.0f + y * s,
                              fb * (1.0f - s) / 255.0f + y * s};
        if (sky_light) {
            sky_light->set_color(rgb[0], rgb[1], rgb[2]);
            sky_light->update_transform();
            sky_light_state = sky_light->record;
        }
        // Clouds dim the glow and the shine.
        const int32_t n = std::clamp(std::max(get_cloud_cover(), get_cloud_value()), 0, 8);
        const float k = static_cast<float>(8 - n) * 0.125f;
        glow_cap.set_colours(k * rgb[0], k * rgb[1], k * rgb[2], 1.0f);
        underwater_shine.gain = w * 0.25f * s * k;

        stars.enabled = false;
        sun_glare.enabled = false;
        clouds.enabled = false;
        underwater_shine.enabled = true;
    }

    // The camera's lamp shines as the daylight fails.
    if (light* lamp = main_camera.own_light) {
        camera_light_level = std::max(0.0f, 1.0f - y * surface_light);
        const float l = camera_light_level;
        lamp->set_color(l, l, l);
        lamp->update_transform();
    }

    if (d3d_device) {
        gfx::device* dev = d3d_device;
        dev->set_render_state(gfx::rs_fogcolor, fog_color);
        if (!options.exponential_fog) {
            dev->set_render_state(gfx::rs_fogstart, gfx::float_bits(0.0f));
            dev->set_render_state(gfx::rs_fogend, gfx::float_bits(fog_distance));
        } else {
            dev->set_render_state(gfx::rs_fogdensity, gfx::float_bits(2.3f / fog_distance));
        }
    }
}
