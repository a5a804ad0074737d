/*
 * Builds and draws one billboard that is either a flat sun quad or, with moon set before init, an
 * 8 x 8 grid lit as a half sphere. init releases what the object holds, sizes and fills a managed
 * vertex buffer for the chosen mode, then loads the texture through set_texture, which adds the
 * scenery folder path. render skips drawing under water, sets the world transform and goes to
 * draw_moon or draw_sun by mode. Both set unculled, additive, unfogged state, draw the whole
 * buffer and restore the states. draw_moon also borrows the sky light for the draw and then puts
 * it back.
 */
#include "world/sun.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "state/weather_state.h"
#include "world/sky_access.h"
#include "core/log.h"
#include "graphics/camera.h"
#include "graphics/d3d_app.h"
#include "graphics/light.h"
#include "graphics/render_state.h"
#include "graphics/texture_cache.h"

// Shared by every sun object; only the pointer is stored, so the string it points at has to
// outlive every call to set_texture.
const char* sun::scenery_folder = nullptr;

sun::sun() { set_color(1.0f, 1.0f, 1.0f, 1.0f); }

sun::~sun() { sun::release(); }

void sun::release() {
    frame::release();
    if (vertex_buffer) {
        vertex_buffer->release();
        vertex_buffer = nullptr;
    }
    if (texture)
        release_texture(&texture);
    texture = nullptr;
}

void sun::set_color(float r, float g, float b, float a) {
    material = gfx::material{};
    material.diffuse = {r, g, b, a};
    // In moon mode ambient stays zero, so the moon takes no colour from ambient light and its
    // shading comes from the borrowed directional light.
    if (!moon)
        material.ambient = {r, g, b, a};
}

void sun::set_texture(const char* texture_name) {
    if (texture)
        release_texture(&texture);
    texture = nullptr;
    if (!texture_name)
        return;
    char path[260];
    // A null scenery folder gives an empty folder part; snprintf cuts paths longer than 259
    // characters short instead of writing past the array.
    std::snprintf(path, sizeof path, "scenery\\%s\\%s", scenery_folder ? scenery_folder : "", texture_name);
    std::string name = path;
    // Zero from load_texture means nothing was loaded; the texture stays null and the draw runs
    // untextured.
    if (load_texture(name, &texture, 0, true) == 0)
        texture = nullptr;
}

bool sun::init(const char* texture_name) {
    sun::release();
    if (!d3d_device)
        return false;
    // Sun: 6 vertices of 20 bytes (120 bytes). Moon: 384 vertices of 32 bytes (12288 bytes), that
    // is 64 cells of 6 vertices.
    const uint32_t bytes = moon ? moon_vertices * sizeof(moon_vertex) : 6 * sizeof(vertex);
    if (!check_hresult(d3d_device->create_vertex_buffer(bytes, 0, moon ? moon_fvf : sun_fvf, gfx::pool_managed,
                                                        &vertex_buffer),
                       "sun", __LINE__)) {
        vertex_buffer = nullptr;
        return false;
    }
    void* data = nullptr;
    // A failed lock leaves the buffer unwritten, yet init still loads the texture and returns
    // true.
    if (check_hresult(vertex_buffer->lock(0, 0, &data, 0), "sun", __LINE__) && data) {
        const float d = distance;
        if (!moon) {
            // s is half the edge: size 0.05 and distance 31000 give 775, an edge of 1550 in the
            // plane z = 31000.
            const float s = size * 0.5f * d;
            // Texture v runs from 1 at the bottom to 0 at the top; the two triangles share the
            // corners (-s,-s) and (s,s).
            const vertex quad[6] = {{-s, -s, d, 0, 1}, {s, -s, d, 1, 1}, {s, s, d, 1, 0},
                                    {s, s, d, 1, 0},   {-s, s, d, 0, 0}, {-s, -s, d, 0, 1}};
            std::copy(quad, quad + 6, static_cast<vertex*>(data));
        } else {
            // c is one cell's edge. The grid spans 8 cells, so its full width is 0.8 x size x
            // distance, which is 1240 with the defaults.
            const float c = size * 0.1f * d;
            moon_vertex* v = static_cast<moon_vertex*>(data);
            // corner(m, n) for m, n in -4..4 has position (m*c, n*c) and normal (a, b, -sqrt(1 -
            // a² - b²)) with a = m/4 and b = n/4. The centre's normal points along -z, and the
            // normals tilt outward towards the rim. Corners outside the unit circle, such as
            // (4,4), get a z part clamped to 0. Texture u = (m+4)/8 and v = (4-n)/8 map the grid
            // onto the whole image.
            auto corner = [&](int m, int n) {
                const float a = static_cast<float>(m) / 4.0f, b = static_cast<float>(n) / 4.0f;
                return moon_vertex{static_cast<float>(m) * c, static_cast<float>(n) * c, d, a, b,
                                   -std::sqrt(std::max(0.0f, 1.0f - a * a - b * b)),
                                   static_cast<float>(m + 4) / 8.0f, static_cast<float>(4 - n) / 8.0f};
            };
            // Rows i run -4..3 and columns j run -3..4, and each cell uses corners j-1..j and
            // i..i+1, so the grid covers -4..4 on both axes: 64 cells x 6 = 384 = moon_vertices.
            int k = 0;
            for (int i = -4; i <= 3; ++i)
                for (int j = -3; j <= 4; ++j) {
                    // bottom-left, bottom-right, top-right; top-right, top-left, bottom-left
                    v[k++] = corner(j - 1, i);
                    v[k++] = corner(j, i);
                    v[k++] = corner(j, i + 1);
                    v[k++] = corner(j, i + 1);
                    v[k++] = corner(j - 1, i + 1);
                    v[k++] = corner(j - 1, i);
                }
        }
        vertex_buffer->unlock();
    }
    set_texture(texture_name);
    return true;
}

void sun::render() {
    frame::render();
    // frame::render runs regardless; the billboard itself is skipped while the camera is under
    // water.
    if (!enabled || !camera_above_water || !d3d_device || !vertex_buffer)
        return;
    check_hresult(d3d_device->set_transform(gfx::ts_world, world), "sun", __LINE__);
    if (moon)
        draw_moon();
    else
        draw_sun();
}

void sun::draw_moon() {
    gfx::device* d = d3d_device;
    // The sky's light, turned for the moon's draw into a light from the sun
    // of the weather's clearness. Without a sky light (or with the light pool
    // exhausted) no device light is touched.
    const uint32_t index = get_sky_light_index();
    // An index at or beyond light_pool_size means there is no sky light to borrow, and the device
    // lights are left alone.
    const bool have_light = index < light_pool_size;
    gfx::light saved;
    bool saved_enabled = false;
    if (have_light) {
        // Starts at +z before get_sun_direction fills it in.
        float dir[3] = {0.0f, 0.0f, 1.0f};
        get_sun_direction(dir);
        // The light's brightness is the weather clearness, 0..1, so a clearer sky lights the moon
        // more strongly.
        const float c = weather_clearness;
        gfx::light l{};
        l.type = gfx::light_directional;
        l.diffuse = {c, c, c, 0.0f};
        l.direction = {-dir[0], -dir[1], -dir[2]};
        l.range = 50000.0f;
        // The light and its enabled flag are saved here and restored after the draw, so other
        // objects see the sky light as it was.
        d->get_light(index, saved);
        saved_enabled = d->light_enabled(index);
        d->set_light(index, l);
        d->light_enable(index, true);
    }
    d->set_render_state(gfx::rs_cullmode, gfx::cull_none);
    d->set_render_state(gfx::rs_destblend, gfx::blend_one);
    d->set_render_state(gfx::rs_fogenable, 0);
    // depth_test forces depth testing on; otherwise the sky's own depth state applies.
    d->set_render_state(gfx::rs_zenable, depth_test ? 1u : sky_depth_state());
    check_hresult(d->set_material(material), "sun", __LINE__);
    check_hresult(d->set_texture(0, texture), "sun", __LINE__);
    check_hresult(d->set_stream_source(0, vertex_buffer, 0, sizeof(moon_vertex)), "sun", __LINE__);
    check_hresult(d->set_fvf(moon_fvf), "sun", __LINE__);
    // 384 / 3 = 128 triangles.
    check_hresult(d->draw_primitive(gfx::pt_trianglelist, 0, moon_vertices / 3), "sun", __LINE__);
    d->set_render_state(gfx::rs_cullmode, static_cast<uint32_t>(cull_mode));
    d->set_render_state(gfx::rs_destblend, gfx::blend_invsrcalpha);
    d->set_render_state(gfx::rs_fogenable, 1);
    d->set_render_state(gfx::rs_zenable, 1);
    if (have_light) {
        d->set_light(index, saved);
        d->light_enable(index, saved_enabled);
    }
}

void sun::draw_sun() {
    gfx::device* d = d3d_device;
    d->set_render_state(gfx::rs_cullmode, gfx::cull_none);
    // Ambient is set to white for the sun quad and set back to 0 after the draw.
    d->set_render_state(gfx::rs_ambient, 0x00FFFFFFu);
    d->set_render_state(gfx::rs_destblend, gfx::blend_one);
    d->set_render_state(gfx::rs_fogenable, 0);
    d->set_render_state(gfx::rs_zenable, depth_test ? 1u : sky_depth_state());
    check_hresult(d->set_material(material), "sun", __LINE__);
    check_hresult(d->set_texture(0, texture), "sun", __LINE__);
    check_hresult(d->set_stream_source(0, vertex_buffer, 0, sizeof(vertex)), "sun", __LINE__);
    check_hresult(d->set_fvf(sun_fvf), "sun", __LINE__);
    // Two triangles, the six-vertex quad.
    check_hresult(d->draw_primitive(gfx::pt_trianglelist, 0, 2), "sun", __LINE__);
    d->set_render_state(gfx::rs_cullmode, static_cast<uint32_t>(cull_mode));
    d->set_render_state(gfx::rs_ambient, 0);
    d->set_render_state(gfx::rs_destblend, gfx::blend_invsrcalpha);
    d->set_render_state(gfx::rs_fogenable, 1);
    d->set_render_state(gfx::rs_zenable, 1);
}
