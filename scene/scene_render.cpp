// The scene's drawing: the frame render with its two drawing orders (above
// and under the sea surface) and the underwater sun rays, and the texture
// passes that draw the sea's reflection, refraction and wake images, the
// map, radar and GPS chart images and the sextant's sky.
#include <algorithm>
#include <cmath>

#include "boats/animal.h"
#include "state/map_geometry.h"
#include "state/weather_state.h"
#include "world/sea_access.h"
#include "boats/boat.h"
#include "core/clock.h"
#include "core/frame_stages.h"
#include "core/log.h"
#include "core/options.h"
#include "graphics/camera.h"
#include "graphics/d3d_app.h"
#include "graphics/render_state.h"
#include "scene/scene.h"
#include "world/scene_textures.h"
#include "world/wake.h"

namespace {

constexpr float half_pi = 1.57079633f;
constexpr uint32_t map_clear_color = 0xFFFFFFFFu;
constexpr uint32_t map_land_fog = 0xFFDCD494u;
constexpr uint32_t map_object_fog = 0xFFC07F00u;
constexpr uint32_t radar_clear_color = 0xFF005FA5u;
constexpr uint32_t radar_land_fog = 0xFFE1BF5Fu;
constexpr uint32_t radar_object_fog = 0xFFE1A53Fu;

float sea_level_now() {
    const float* level = get_sea_level_ptr();
    return level ? *level : 0.0f;
}

void note(const char* text) {
    if (d3d_device && d3d_device->tracing())
        d3d_device->trace_note(text);
}

void set_state(uint32_t state, uint32_t value) {
    if (d3d_device)
        d3d_device->set_render_state(state, value);
}

// The fog render states of a fog distance: exponential density 2.3 / d, or
// linear from 0 to d.
void set_fog_distance_states(float distance) {
    if (options.exponential_fog) {
        set_state(gfx::rs_fogdensity, gfx::float_bits(2.3f / std::max(distance, 1.0f)));
    } else {
        set_state(gfx::rs_fogstart, gfx::float_bits(0.0f));
        set_state(gfx::rs_fogend, gfx::float_bits(distance));
    }
}

// The common frame of the texture passes: the target bound through its
// render-to-surface object, draw() inside; nothing is drawn without a
// target or when the scene cannot begin.
template <class Draw>
void in_target(gfx::texture* target, gfx::render_to_surface* surface, Draw draw) {
    if (!target || !surface)
        return;
    if (!check_hresult(surface->begin_scene(target), "scene_render", __LINE__))
        return;
    draw();
    surface->end_scene();
}

void enable_clip_plane(float a, float b, float c, float d) {
    if (!d3d_device)
        return;
    const float plane[4] = {a, b, c, d};
    d3d_device->set_clip_plane(0, plane);
    d3d_device->set_render_state(gfx::rs_clipplaneenable, 1);
}

void disable_clip_plane() { set_state(gfx::rs_clipplaneenable, 0); }

void clear_depth() { device_clear(gfx::clear_zbuffer, 0, 1.0f, 0); }

// The sky behind what the pass has drawn so far: the viewport's depth range
// pinned to the far plane and the sky's members depth-tested, so that the
// rasteriser drops the sky's fragments wherever the (opaque) land already
// covers it. Every member of the sky adds onto the cleared black, so the
// pixels it still reaches come out as when it was drawn first.
template <class Draw>
void behind_scene(Draw draw) {
    if (!d3d_device) {
        draw();
        return;
    }
    const gfx::viewport saved = d3d_device->get_viewport();
    gfx::viewport far_plane = saved;
    far_plane.min_z = far_plane.max_z = 1.0f;
    d3d_device->set_viewport(far_plane);
    set_state(gfx::rs_zfunc, gfx::cmp_lessequal);
    sky_behind_scene = true;
    draw();
    sky_behind_scene = false;
    d3d_device->set_viewport(saved);
}

// The reflection and refraction images are looked up only where the sea
// shows on the screen, moved by at most a tenth of the bent normal's
// (du, dv): the passes draw that band of rows alone, through a viewport of
// those rows and a projection that maps the band onto it (so every pixel
// lands where the whole image would have it). The camera's projections are
// swapped for the band's while the pass draws, for the drawing that sets
// them itself.
template <class Draw>
void in_sea_rows(const sea& s, Draw draw) {
    gfx::device* d = d3d_device;
    if (!d) {
        draw();
        return;
    }
    const gfx::viewport full = d->get_viewport();
    // The largest offset of a lookup: 0.1 x (1 + 0.5) x 0.25 x bump in
    // texture units, twice that in device units; and two rows for the
    // filtering.
    const float rows = static_cast<float>(std::max(1u, full.height));
    const float margin = 0.075f * std::fabs(s.wave_bump) + 4.0f / rows;
    float low = -1.0f, high = 1.0f;
    if (!sea_band_of_view(main_camera.world, main_camera.projection, s.sea_level, s.patch_height_extent, margin, &low,
                          &high)) {
        draw();
        return;
    }
    // Viewport rows count down from the top.
    const float top = std::floor((1.0f - high) * 0.5f * rows);
    const float bottom = std::ceil((1.0f - low) * 0.5f * rows);
    const uint32_t r0 = static_cast<uint32_t>(std::clamp(top, 0.0f, rows - 1.0f));
    const uint32_t r1 = static_cast<uint32_t>(std::clamp(bottom, static_cast<float>(r0) + 1.0f, rows));
    if (r0 == 0 && r1 >= full.height) {
        draw();
        return;
    }
    gfx::viewport band = full;
    band.y = full.y + r0;
    band.height = r1 - r0;
    // The band's device heights, from y_high at its top row to y_low below
    // its bottom row, stretched onto -1..1.
    const float y_high = 1.0f - 2.0f * static_cast<float>(r0) / rows;
    const float y_low = 1.0f - 2.0f * static_cast<float>(r1) / rows;
    const float scale = 2.0f / (y_high - y_low), centre = 0.5f * (y_high + y_low);
    mat4 stretch = mat4_identity();
    stretch.m[1][1] = scale;
    stretch.m[3][1] = -centre * scale;
    const mat4 saved_projection = main_camera.projection, saved_near = main_camera.near_projection;
    main_camera.projection = saved_projection * stretch;
    main_camera.near_projection = saved_near * stretch;
    d->set_transform(gfx::ts_projection, main_camera.projection);
    d->set_viewport(band);
    draw();
    d->set_viewport(full);
    main_camera.projection = saved_projection;
    main_camera.near_projection = saved_near;
    d->set_transform(gfx::ts_projection, main_camera.projection);
}

// One vertex of a sun-ray strip (XYZ | DIFFUSE | TEX1, 24 bytes).
struct ray_vertex {
    float x, y, z;
    uint32_t diffuse;
    float u, v;
};
static_assert(sizeof(ray_vertex) == 24);

}  // namespace

bool sea_band_of_view(const mat4& camera_world, const mat4& projection, float sea_level, float wave_extent,
                      float margin, float* low, float* high) {
    const float eye = camera_world.m[3][1];
    const float extent = std::fabs(wave_extent) + 0.5f;
    if (!(std::fabs(eye - sea_level) > extent) || !(projection.m[0][0] != 0.0f) || !(projection.m[1][1] != 0.0f))
        return false;
    // The world height of the view ray through device point (x, y) is
    // x / P00 right.y + y / P11 up.y + forward.y; the surface shows where it
    // points down (or up, from under water): where k(x, y) < 0.
    const float sign = eye > sea_level ? 1.0f : -1.0f;
    const float kx = sign * camera_world.m[0][1] / projection.m[0][0];
    const float ky = sign * camera_world.m[1][1] / projection.m[1][1];
    const float k0 = sign * camera_world.m[2][1];
    // The screen square cut by the line k = 0: the heights of the corners
    // and crossings on the sea's side.
    const float cx[4] = {-1.0f, 1.0f, 1.0f, -1.0f}, cy[4] = {-1.0f, -1.0f, 1.0f, 1.0f};
    float lo = 2.0f, hi = -2.0f;
    for (int i = 0; i < 4; ++i) {
        const int j = (i + 1) % 4;
        const float ki = kx * cx[i] + ky * cy[i] + k0, kj = kx * cx[j] + ky * cy[j] + k0;
        if (ki < 0.0f) {
            lo = std::min(lo, cy[i]);
            hi = std::max(hi, cy[i]);
        }
        if ((ki < 0.0f) != (kj < 0.0f)) {
            const float t = ki / (ki - kj);
            const float y = cy[i] + t * (cy[j] - cy[i]);
            lo = std::min(lo, y);
            hi = std::max(hi, y);
        }
    }
    if (!(lo <= hi))
        return false;
    *low = std::max(-1.0f, lo - margin);
    *high = std::min(1.0f, hi + margin);
    return true;
}

// ---------------------------------------------------------------- frame render

bool scene::cabin_view() const { return own_boat && main_camera.parent; }

void scene::render_glow_group() {
    sky.glow_cap.render();
    sky.clouds.render();
    cloud_sprites.render();
}

void scene::render_object_tree() {
    if (scenery_object_root)
        scenery_object_root->render();
}

void scene::render_second_tree() {
    if (scenery_light_root)
        scenery_light_root->render();
}

void scene::render_animals() {
    for (int32_t i = 0; i < animal_count && i < scene_max_animals; ++i)
        if (animals[i] && animals[i]->body)
            animals[i]->body->render();
}

void scene::render_precipitation() {
    for (rain& r : precipitation)
        r.render();
    flash.render();
}

void scene::render_sprinkle() { sprinkle.render(); }

void scene::render() {
    if (!initialized || !d3d_device) {
        device_clear(gfx::clear_target | gfx::clear_zbuffer, background_color, 1.0f, 0);
        return;
    }
    frame_stage_mark(stage_render_sky);
    d3d_device->begin_scene();
    main_camera.set_view_for_pass(view_pass_normal);
    set_render_states(true);
    sky.prepare_render();
    // The glares take this frame's strength and sprite phase.
    sky.sun_glare.update_transform();
    sky.underwater_shine.update_transform();
    device_clear(gfx::clear_target | gfx::clear_zbuffer, background_color, 1.0f, 0);
    if (camera_above_water)
        render_above_water();
    else
        render_under_water();
    d3d_device->end_scene();
}

void scene::render_above_water() {
    const bool hide = options.hide_water_in_cabin != 0;
    const bool cabin = cabin_view();
    translucency_threshold = (hide != cabin) ? 0.05f : -0.05f;
    const bool glow_late = options.atmospheric_glow && !sun_below_horizon;
    const int32_t n = std::min(boat_count, scene_max_boats);

    // The opaque land first, then the sky behind it. The objects, animals
    // and boats may blend over the sky (soft texture edges, glass, the
    // hulls' masks that keep the sea out) and the sea comes after the
    // hulls' masks, so they follow the sky as before.
    frame_stage_mark(stage_render_land);
    // From above, the sea hides the ground under its level (it is drawn
    // opaque; the bed shows through it only in the refraction image). Drawn
    // here, a shallow bed would stand in every trough deeper than itself,
    // a sand plane in the open sea, so only the ground above the level is.
    enable_clip_plane(0.0f, 1.0f, 0.0f, -sea.sea_level);
    note("land");
    land.render();
    disable_clip_plane();
    frame_stage_mark(stage_render_sky);
    behind_scene([&] {
        sky.render();
        sky.sun_glare.render();
        if (!glow_late)
            render_glow_group();
    });
    frame_stage_mark(stage_render_land);
    render_object_tree();
    frame_stage_mark(stage_render_other);
    render_animals();
    frame_stage_mark(stage_render_boats);
    for (int32_t i = 0; i < n; ++i)
        if (!(cabin && hide && boats[i] == own_boat))
            boats[i]->render_hull(1);
    frame_stage_mark(stage_render_sea);
    note("sea");
    sea.render(1);
    frame_stage_mark(stage_render_boats);
    for (int32_t i = 0; i < n; ++i)
        boats[i]->render_extras(1);
    frame_stage_mark(stage_render_other);
    render_second_tree();
    if (glow_late) {
        frame_stage_mark(stage_render_sky);
        render_glow_group();
    }
    frame_stage_mark(stage_render_boats);
    for (int32_t i = 0; i < n; ++i)
        if (!(cabin && boats[i] == own_boat))
            boats[i]->render_hull(2);
    frame_stage_mark(stage_render_other);
    if (weather_clearness < 0.5f)
        render_precipitation();
    frame_stage_mark(stage_render_boats);
    if (cabin) {
        // The own boat last, over everything else; with "Hide water in
        // cabin" from a clear depth buffer, so that no water shows inside.
        if (hide) {
            clear_depth();
            own_boat->render_hull(1);
        }
        own_boat->render_hull(2);
        if (hide)
            clear_depth();
    }
    frame_stage_mark(stage_render_other);
    main_camera.render();
}

void scene::render_under_water() {
    const bool hide = options.hide_water_in_cabin != 0;
    const bool cabin = cabin_view();
    translucency_threshold = (hide != cabin) ? 0.05f : -0.05f;
    const bool rays = caustics_visible && options.see_sun_rays;
    const int32_t n = std::min(boat_count, scene_max_boats);

    // The opaque land first, then the sky behind it; the rest as above.
    frame_stage_mark(stage_render_land);
    note("land");
    land.render();
    frame_stage_mark(stage_render_sky);
    behind_scene([&] { sky.render(); });
    frame_stage_mark(stage_render_land);
    render_object_tree();
    frame_stage_mark(stage_render_sea);
    note("sea");
    sea.render(1);
    frame_stage_mark(stage_render_other);
    sky.underwater_shine.render();
    if (bottom_visible) {
        rocks.render();
        plants.render();
    }
    render_animals();
    if (cabin) {
        if (rays)
            render_sun_rays();
        render_sprinkle();
    }
    frame_stage_mark(stage_render_boats);
    for (int32_t i = 0; i < n; ++i) {
        if (cabin && boats[i] == own_boat)
            continue;
        boats[i]->render_hull(0);
        boats[i]->render_extras(1);
    }
    frame_stage_mark(stage_render_other);
    sky.glow_cap.render();
    render_second_tree();
    if (cabin) {
        frame_stage_mark(stage_render_boats);
        own_boat->render_extras(1);
        if (hide)
            clear_depth();
        own_boat->render_hull(1);
        own_boat->render_hull(2);
        if (hide)
            clear_depth();
        frame_stage_mark(stage_render_other);
    } else {
        if (rays)
            render_sun_rays();
        render_sprinkle();
    }
    main_camera.render();
}

void scene::render_sun_rays() {
    gfx::device* d = d3d_device;
    if (!d)
        return;
    const float h = sea_level_now();
    const mat4& sw = sky.sun.world;
    const vec3 dir{sw.m[2][0], sw.m[2][1], sw.m[2][2]};
    const vec3 c = main_camera.world_position();
    const mat4& cl = main_camera.local;
    const vec3 f{cl.m[2][0], cl.m[2][1], cl.m[2][2]};
    const vec3 r{cl.m[0][0], cl.m[0][1], cl.m[0][2]};

    // Where the sun's ray through the eye meets the surface, a little ahead.
    const float t = (h - c.y) / std::max(dir.y, 0.01f);
    const float cx = c.x + t * dir.x + 10.0f * f.x;
    const float cz = c.z + t * dir.z + 10.0f * f.z;
    float drift_x = wind_x * 0.1f * smoothed_step;
    float drift_z = wind_z * 0.1f * smoothed_step;
    if (std::fabs(cx - ray_centre_x) > 50.0f)
        drift_x += cx - ray_centre_x;
    if (std::fabs(cz - ray_centre_z) > 50.0f)
        drift_z += cz - ray_centre_z;
    ray_centre_x = cx;
    ray_centre_z = cz;

    // One shaft: three rows of two vertices, clear at the surface and at
    // the far end, half opaque between.
    ray_vertex strip[6];
    const uint32_t colours[3] = {0x00FFFFFFu, 0x80FFFFFFu, 0x00FFFFFFu};
    for (int row = 0; row < 3; ++row) {
        const float k = -10.0f * static_cast<float>(row);
        const vec3 p{k * dir.x, h + k * dir.y, k * dir.z};
        strip[2 * row] = {p.x, p.y, p.z, colours[row], 0.0f, 0.0f};
        strip[2 * row + 1] = {p.x + r.x, p.y + r.y, p.z + r.z, colours[row], 0.1f, 0.0f};
    }

    d->set_render_state(gfx::rs_fogcolor, 0x00000000u);
    d->set_render_state(gfx::rs_cullmode, gfx::cull_none);
    d->set_render_state(gfx::rs_zwriteenable, 0);
    d->set_render_state(gfx::rs_destblend, gfx::blend_one);
    d->set_material(white_material);
    d->set_texture(0, caustic_wave_texture());
    d->set_fvf(gfx::fvf_xyz | gfx::fvf_diffuse | gfx::fvf_tex1);
    const int32_t count = std::clamp(offset_count, 0, scene_offset_slots);
    for (int32_t i = 0; i < count; ++i) {
        // The shafts drift with the wind and stay within the 20 x 20 square
        // around the centre, moved across it one step a frame.
        float& ox = offset_x[i];
        float& oz = offset_z[i];
        ox += drift_x;
        oz += drift_z;
        if (ox < cx - 10.0f)
            ox += 20.0f;
        else if (ox > cx + 10.0f)
            ox -= 20.0f;
        if (oz < cz - 10.0f)
            oz += 20.0f;
        else if (oz > cz + 10.0f)
            oz -= 20.0f;
        d->set_transform(gfx::ts_world, mat4_translation(ox, 0.0f, oz));
        for (ray_vertex& v : strip)
            v.u += 0.1f;
        d->draw_primitive_up(gfx::pt_trianglestrip, 4, strip, sizeof(ray_vertex));
    }
    d->set_render_state(gfx::rs_fogcolor, fog_color);
    d->set_render_state(gfx::rs_cullmode, static_cast<uint32_t>(cull_mode));
    d->set_render_state(gfx::rs_zwriteenable, 1);
    d->set_render_state(gfx::rs_destblend, gfx::blend_invsrcalpha);
}

// ---------------------------------------------------------------- texture passes

void scene::render_water_side(water_side side, float h, bool clip_land) {
    const bool above = side == water_side::above;
    auto clip_to_side = [&] {
        if (above)
            enable_clip_plane(0.0f, 1.0f, 0.0f, -h);
        else
            enable_clip_plane(0.0f, -1.0f, 0.0f, h);
    };
    // The land first, then the sky behind it.
    if (clip_land)
        clip_to_side();
    note("land");
    land.render();
    if (clip_land)
        disable_clip_plane();
    behind_scene([&] {
        sky.render();
        if (above) {
            sky.glow_cap.render();
            sky.sun_glare.render();
            sky.clouds.render();
            cloud_sprites.render();
        }
    });
    clip_to_side();
    render_object_tree();
    render_second_tree();
    if (!above && bottom_visible) {
        rocks.render();
        plants.render();
    }
    render_animals();
    const int32_t n = std::min(boat_count, scene_max_boats);
    for (int32_t i = 0; i < n; ++i)
        boats[i]->render_hull(0);
    for (int32_t i = 0; i < n; ++i)
        boats[i]->render_extras(0);
    disable_clip_plane();
}

void scene::render_reflection() {
    if (!options.sync_reflections) {
        if (tick_ms < next_reflection_ms)
            return;
        next_reflection_ms = tick_ms + 100;
    }
    const vec3 c = main_camera.world_position();
    const float h = sea_level_now();
    // The glow cap and the sun glare mirrored in the surface for the pass.
    sky.glow_cap.set_position(c.x, -c.y, c.z);
    sky.sun_glare.set_position(c.x, h - c.y, c.z);
    in_target(reflection_texture, half_size_surface, [&] {
        const bool above = camera_above_water != 0;
        main_camera.set_view_for_pass(view_pass_reflection);
        set_render_states(false);
        sky.prepare_render();
        device_clear(gfx::clear_target | gfx::clear_zbuffer, background_color, 1.0f, 0);
        // Only what lies on the camera's side of the surface is mirrored;
        // "Clip reflected land" clips the land too.
        in_sea_rows(sea, [&] {
            render_water_side(above ? water_side::above : water_side::below, h, options.clip_reflected_land);
        });
        // The mirrored winding goes with the pass.
        set_render_states(true);
    });
    sky.glow_cap.set_position(c.x, c.y, c.z);
    sky.sun_glare.set_position(c.x, c.y, c.z);
}

void scene::render_refraction() {
    if (!options.sync_reflections) {
        if (tick_ms < next_refraction_ms)
            return;
        next_refraction_ms = tick_ms + 100;
    }
    in_target(refraction_texture, half_size_surface, [&] {
        const float saved_fog_distance = fog_distance;
        const uint32_t saved_fog_color = fog_color;
        const float saved_dome_fog_distance = dome_fog_distance;
        const float saved_underwater_visibility = underwater_visibility;
        const uint8_t saved_above = camera_above_water;
        const float h = sea_level_now();
        const vec3 c = main_camera.world_position();

        // The view through the surface: the other medium's sky and fog.
        camera_above_water = saved_above ? 0 : 1;
        main_camera.set_view_for_pass(view_pass_refraction);
        set_render_states(true);
        underwater_visibility += 2.0f * std::fabs(c.y - h);
        sky.prepare_render();
        device_clear(gfx::clear_target | gfx::clear_zbuffer, background_color, 1.0f, 0);
        // What lies on the far side of the surface, the land whole.
        in_sea_rows(sea, [&] {
            render_water_side(saved_above ? water_side::below : water_side::above, h, false);
        });

        fog_distance = saved_fog_distance;
        fog_color = saved_fog_color;
        dome_fog_distance = saved_dome_fog_distance;
        underwater_visibility = saved_underwater_visibility;
        camera_above_water = saved_above;
        float range = fog_distance;
        if (options.exponential_fog && options.see_objects_in_fog)
            range *= 2.0f;
        global_view_range = std::min(range, max_view_range);
        // The other medium's fog would stay in force for the passes that
        // follow: back to the camera's own.
        set_state(gfx::rs_fogcolor, fog_color);
        set_fog_distance_states(fog_distance);
    });
}

void scene::render_wake_pass() {
    const int32_t n = std::min(boat_count, scene_max_boats);
    bool wakes = false;
    for (int32_t i = 0; i < n; ++i)
        if (boats[i])
            for (const wake* w : boats[i]->wakes)
                wakes = wakes || (w && w->may_draw());
    // With no wake to draw the cleared image stays as it is: the pass clears
    // it once and is skipped for every frame in which no wake may draw.
    if (!wakes && wake_image_blank)
        return;
    bool cleared = false;
    in_target(wake_texture, half_size_surface, [&] {
        main_camera.set_view_for_pass(view_pass_normal);
        device_clear(gfx::clear_target | gfx::clear_zbuffer, 0x00000000u, 1.0f, 0);
        cleared = true;
        // Every boat's two wakes, boat by boat in list order.
        for (int32_t i = 0; i < n; ++i)
            if (boats[i])
                for (wake* w : boats[i]->wakes)
                    if (w)
                        w->render();
    });
    wake_image_blank = cleared && !wakes;
}

namespace {

// The colours of a top-down view.
struct top_down_colours {
    uint32_t clear, land_fog, object_fog, sea;
};

bool top_down_scale_ok(float scale, const char* which) {
    if (scale > 0.0f && std::isfinite(scale))
        return true;
    log_printf("The %s view's scale %g is not a positive number; the view is not drawn\n", which,
               static_cast<double>(scale));
    return false;
}

}  // namespace

// The map and radar views share their frame: the land in one fog colour,
// the objects in another, the sea as a flat plane, without lighting; the
// radar adds animals and boats over everything.
static void top_down_view(class scene& s, gfx::texture* target, const mat4& view, float scale,
                          const top_down_colours& colours, bool radar) {
    gfx::device* d = d3d_device;
    if (!d)
        return;
    in_target(target, map_surface, [&] {
        d->set_transform(gfx::ts_view, view);
        d->set_transform(gfx::ts_projection, mat4_scaling(1.0f / scale, 1.0f / scale, 0.0001f));
        device_clear(gfx::clear_target | gfx::clear_zbuffer, colours.clear, 1.0f, 0);
        d->set_render_state(gfx::rs_lighting, 0);

        const bool saved_caustics = caustics_visible;
        const uint32_t saved_fog_color = fog_color;
        const float saved_fog_distance = fog_distance;
        const float saved_view_range = global_view_range;
        caustics_visible = false;
        fog_color = colours.land_fog;
        fog_distance = global_view_range = 25000.0f;
        d->set_render_state(gfx::rs_fogcolor, fog_color);
        if (options.exponential_fog) {
            d->set_render_state(gfx::rs_fogdensity, gfx::float_bits(10.0f));
        } else {
            d->set_render_state(gfx::rs_fogstart, gfx::float_bits(0.0f));
            d->set_render_state(gfx::rs_fogend, gfx::float_bits(0.25f));
        }
        note("land tiles 0");
        s.land.render_tiles(0);

        fog_color = colours.object_fog;
        d->set_render_state(gfx::rs_fogcolor, fog_color);
        culling_disabled = 1;
        if (scenery_object_root)
            scenery_object_root->render();
        if (!radar)
            culling_disabled = 0;

        d->set_render_state(gfx::rs_lighting, 0);
        d->set_render_state(gfx::rs_fogenable, 0);
        note("sea simple");
        s.sea.render_simple(colours.sea);

        if (radar) {
            d->set_render_state(gfx::rs_fogenable, 1);
            d->set_render_state(gfx::rs_zenable, 0);
            for (int32_t i = 0; i < s.animal_count && i < scene_max_animals; ++i)
                if (s.animals[i] && s.animals[i]->body)
                    s.animals[i]->body->render();
            const int32_t n = std::min(s.boat_count, scene_max_boats);
            for (int32_t i = 0; i < n; ++i)
                if (s.boats[i] != s.own_boat && s.boats[i]->model_frame)
                    s.boats[i]->model_frame->render();
            if (s.own_boat && s.own_boat->model_frame) {
                // A camera on the boat is not one of the boat's models here.
                const bool camera_enabled = main_camera.enabled;
                main_camera.enabled = false;
                s.own_boat->model_frame->render();
                main_camera.enabled = camera_enabled;
            }
            culling_disabled = 0;
        }

        caustics_visible = saved_caustics;
        fog_color = saved_fog_color;
        fog_distance = saved_fog_distance;
        global_view_range = saved_view_range;
        d->set_render_state(gfx::rs_fogcolor, fog_color);
        set_fog_distance_states(fog_distance);
        d->set_render_state(gfx::rs_zenable, 1);
        d->set_render_state(gfx::rs_lighting, 1);
        d->set_render_state(gfx::rs_fogenable, 1);
        // The flat sea leaves blending and the alpha test off: the frame's
        // states as the main pass starts from them.
        set_render_states(true);
    });
}

void scene::render_map_view(float x, float z, float scale, bool second) {
    if (!top_down_scale_ok(scale, "map"))
        return;
    const mat4 view = mat4_translation(-x, -5000.0f, -z) * mat4_rotation_x(-half_pi);
    top_down_view(*this, top_view_target(second ? second_map_texture : map_texture), view, scale,
                  {map_clear_color, map_land_fog, map_object_fog, 0xFFFFFFFFu}, false);
}

void scene::render_radar_view(float x, float z, float scale, float heading) {
    if (!top_down_scale_ok(scale, "radar"))
        return;
    const mat4 view =
        mat4_translation(-x, -5000.0f, -z) * mat4_rotation_y(-heading) * mat4_rotation_x(-half_pi);
    top_down_view(*this, top_view_target(radar_texture), view, scale,
                  {radar_clear_color, radar_land_fog, radar_object_fog, radar_clear_color}, true);
}

void scene::render_sky_view(float angle) {
    gfx::device* d = d3d_device;
    if (!d)
        return;
    mat4 world, view, projection;
    d->get_transform(gfx::ts_world, world);
    d->get_transform(gfx::ts_view, view);
    d->get_transform(gfx::ts_projection, projection);
    d->set_transform(gfx::ts_world, identity_matrix);
    d->set_transform(gfx::ts_view, main_camera.inverse_world() * mat4_rotation_x(angle / 57.29578f));
    d->set_transform(gfx::ts_projection, main_camera.projection);
    d->set_render_state(gfx::rs_lighting, 1);
    sky.sun.render();
    sky.moon.render();
    sky.stars.render();
    d->set_transform(gfx::ts_world, world);
    d->set_transform(gfx::ts_view, view);
    d->set_transform(gfx::ts_projection, projection);
    d->set_render_state(gfx::rs_cullmode, gfx::cull_none);
    d->set_render_state(gfx::rs_zenable, 0);
    d->set_render_state(gfx::rs_lighting, 0);
    d->set_render_state(gfx::rs_fogenable, 0);
    d->set_material(white_material);
    d->set_texture(0, nullptr);
}
