/*
 * Draws two kinds of sky cloud as scene frames. clouds builds a sunken dome of quads once in a
 * managed vertex buffer, scrolls its texture coordinates with the wind in update_transform and
 * draws it with one of the textures from load_textures. cloudsp keeps scattered sprites relative
 * to its own frame: update drifts the frame with the wind, keeps the sprites in a square around a
 * point ahead of the camera and orders them far to near; render then draws near ones as flat
 * sheets and farther ones as upright sheets turned to the camera.
 */
#include "world/clouds.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "state/weather_state.h"
#include "core/clock.h"
#include "core/log.h"
#include "core/options.h"
#include "graphics/camera.h"
#include "graphics/d3d_app.h"
#include "graphics/render_state.h"
#include "graphics/texture_cache.h"
#include "platform/crand.h"

namespace {

// A rand result of 0 gives 1, 32767 gives -1 and 16384 about 0.
float spread() { return 1.0f - 2.0f * static_cast<float>(crt::rand()) / 32767.0f; }

// Exponential fog gets a density of 2.3/distance, so at distance the fog factor is e^-2.3, about
// 0.1; linear fog runs from the eye to distance.
void set_fog_distance(gfx::device* d, float distance) {
    if (options.exponential_fog) {
        d->set_render_state(gfx::rs_fogdensity, gfx::float_bits(2.3f / distance));
    } else {
        d->set_render_state(gfx::rs_fogstart, gfx::float_bits(0.0f));
        d->set_render_state(gfx::rs_fogend, gfx::float_bits(distance));
    }
}

}  // namespace

// ---------------------------------------------------------------- clouds

clouds::~clouds() { clouds::release(); }

void clouds::release_textures() {
    for (auto& t : textures) {
        if (t)
            release_texture(&t);
        t = nullptr;
    }
}

// Also run by the destructor; afterwards vertex_count is 0, so update_transform and render return
// early until create_buffers runs again.
void clouds::release() {
    frame::release();
    if (vertex_buffer) {
        vertex_buffer->release();
        vertex_buffer = nullptr;
    }
    vertex_count = 0;
    release_textures();
}

// Any earlier buffer is dropped first. False only without a device or when creation fails; a
// failed lock still answers true, leaving vertex_count 0 and nothing drawn.
bool clouds::create_buffers() {
    if (vertex_buffer) {
        vertex_buffer->release();
        vertex_buffer = nullptr;
    }
    vertex_count = 0;
    if (!d3d_device ||
        !check_hresult(d3d_device->create_vertex_buffer(buffer_bytes, 0, fvf, gfx::pool_managed, &vertex_buffer),
                       "clouds", __LINE__)) {
        vertex_buffer = nullptr;
        return false;
    }
    void* data = nullptr;
    if (!check_hresult(vertex_buffer->lock(0, 0, &data, 0), "clouds", __LINE__) || !data)
        return true;
    vertex* v = static_cast<vertex*>(data);
    // Height falls with distance from the centre: (0,0) lies at 0.75, (1,1) at about -0.66. u
    // follows z and v follows x, as the wind scrolling in update_transform does.
    auto at = [this](float x, float z) {
        return vertex{x, 0.75f - std::sqrt(x * x + z * z), z, texture_repeat * z, texture_repeat * x};
    };
    int32_t n = 0;
    // Nine by nine cells of 0.25 starting at -1, each two triangles of six vertices: 486 vertices,
    // which buffer_bytes has to hold.
    for (int i = 0; i < 9; ++i)
        for (int j = 0; j < 9; ++j) {
            const float x0 = -1.0f + 0.25f * static_cast<float>(i), x1 = x0 + 0.25f;
            const float z0 = -1.0f + 0.25f * static_cast<float>(j), z1 = z0 + 0.25f;
            v[n++] = at(x0, z0);
            v[n++] = at(x1, z0);
            v[n++] = at(x1, z1);
            v[n++] = at(x1, z1);
            v[n++] = at(x0, z1);
            v[n++] = at(x0, z0);
        }
    vertex_count = n;
    vertex_buffer->unlock();
    return true;
}

void clouds::load_textures() {
    release_textures();
    for (int i = 0; i < texture_slots; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "clouds%d.dds", i);
        std::string path = name;
        if (load_texture(path, &textures[i], 4, true) == 0)
            textures[i] = nullptr;
    }
}

void clouds::update_transform() {
    frame::update_transform();
    // Nothing scrolls while texture_index is 0 or there is no filled buffer.
    if (texture_index == 0 || !vertex_buffer || vertex_count <= 0)
        return;
    void* data = nullptr;
    if (!check_hresult(vertex_buffer->lock(0, 0, &data, 0), "clouds", __LINE__) || !data)
        return;
    vertex* v = static_cast<vertex*>(data);
    // Dividing by the x scale turns a step's wind travel into mesh units; a zero scale gives no
    // scroll. Wind_x 5, sim_step 0.1, scale 1000 give dv = -0.0005.
    const float scale = local.m[0][0];
    const float s = scale != 0.0f ? -sim_step / scale : 0.0f;
    float du = wind_z * s, dv = wind_x * s;
    float mean_u = 0.0f, mean_v = 0.0f;
    for (int32_t i = 0; i < vertex_count; ++i) {
        mean_u += v[i].u;
        mean_v += v[i].v;
    }
    mean_u /= static_cast<float>(vertex_count);
    mean_v /= static_cast<float>(vertex_count);
    // Once a mean passes ±10, every coordinate shifts back by 10 whole units together: mean_u
    // 10.02 becomes about 0.02, keeping the floats small.
    if (mean_u > 10.0f)
        du -= 10.0f;
    else if (mean_u < -10.0f)
        du += 10.0f;
    if (mean_v > 10.0f)
        dv -= 10.0f;
    else if (mean_v < -10.0f)
        dv += 10.0f;
    if (!std::isfinite(du) || !std::isfinite(dv))
        du = dv = 0.0f;
    for (int32_t i = 0; i < vertex_count; ++i) {
        v[i].u += du;
        v[i].v += dv;
    }
    vertex_buffer->unlock();
}

void clouds::render() {
    frame::render();
    if (!enabled || !d3d_device || !vertex_buffer || vertex_count < 3)
        return;
    gfx::device* d = d3d_device;
    // The clamp lets any texture_index pick a slot.
    const int32_t index = std::clamp(texture_index, 0, texture_slots - 1);
    check_hresult(d->set_transform(gfx::ts_world, world), "clouds", __LINE__);
    // Culling off shows the dome from below; depth writes off keep it from hiding what is drawn
    // later. All three states are set back after the draw.
    d->set_render_state(gfx::rs_cullmode, gfx::cull_none);
    d->set_render_state(gfx::rs_ambient, sky_light_color);
    d->set_render_state(gfx::rs_zwriteenable, 0);
    check_hresult(d->set_material(white_material), "clouds", __LINE__);
    check_hresult(d->set_texture(0, textures[index]), "clouds", __LINE__);
    check_hresult(d->set_stream_source(0, vertex_buffer, 0, sizeof(vertex)), "clouds", __LINE__);
    check_hresult(d->set_fvf(fvf), "clouds", __LINE__);
    check_hresult(d->draw_primitive(gfx::pt_trianglelist, 0, static_cast<uint32_t>(vertex_count / 3)), "clouds",
                  __LINE__);
    d->set_render_state(gfx::rs_cullmode, static_cast<uint32_t>(cull_mode));
    d->set_render_state(gfx::rs_ambient, 0);
    d->set_render_state(gfx::rs_zwriteenable, 1);
}

// ---------------------------------------------------------------- cloudsp

cloudsp::cloudsp() { never_cull = true; }

cloudsp::~cloudsp() { cloudsp::release(); }

void cloudsp::release() {
    frame::release();
    if (upright_texture)
        release_texture(&upright_texture);
    if (flat_texture)
        release_texture(&flat_texture);
    upright_texture = flat_texture = nullptr;
}

// Starts from release, so it can be called again. The upright sheet is 4000 wide, 2000 tall from y
// 0; the flat one is 4000 square at height 1000. Missing textures stay null and it still answers
// true.
bool cloudsp::create() {
    cloudsp::release();
    const vertex upright[6] = {{-2000, 2000, 0, 0, 0}, {2000, 2000, 0, 1, 0}, {-2000, 0, 0, 0, 1},
                               {2000, 0, 0, 1, 1},     {-2000, 0, 0, 0, 1},   {2000, 2000, 0, 1, 0}};
    const vertex flat[6] = {{-2000, 1000, 2000, 0, 0},  {2000, 1000, 2000, 1, 0},  {-2000, 1000, -2000, 0, 1},
                            {2000, 1000, -2000, 1, 1},  {-2000, 1000, -2000, 0, 1}, {2000, 1000, 2000, 1, 0}};
    std::copy(upright, upright + 6, upright_sheet);
    std::copy(flat, flat + 6, flat_sheet);
    // Sprites scatter over ±range in x and z but only ±1 in y.
    for (sprite& s : sprites) {
        s.x = spread() * range;
        s.y = spread();
        s.z = spread() * range;
        s.depth = 0.0f;
    }
    std::string up = "clouds.dds", fl = "cloud.dds";
    if (load_texture(up, &upright_texture, 2, true) == 0)
        upright_texture = nullptr;
    if (load_texture(fl, &flat_texture, 2, true) == 0)
        flat_texture = nullptr;
    return true;
}

void cloudsp::update() {
    if (sprite_count == 0)
        return;
    move_by(wind_x * sim_step, 0.0f, wind_z * sim_step);
    sprite_count = std::clamp(sprite_count, 0, max_sprites);
    const vec3 cam = main_camera.world_position();
    vec3 pos = local_position();
    const float dx = cam.x - pos.x, dz = cam.z - pos.z;
    // Frame and sprites move by opposite amounts, so sprites keep their world place: range 5000
    // and a camera 6000 ahead in x shift sprites by -6000 and the frame by +6000.
    if (std::fabs(dx) > range || std::fabs(dz) > range) {
        // Re-centre on the camera; every sprite keeps its world position.
        for (sprite& s : sprites) {
            s.x -= dx;
            s.z -= dz;
        }
        move_by(dx, 0.0f, dz);
        pos = local_position();
    }
    // The wrap centre lies range ahead of the camera along its world z axis, in frame coordinates.
    const float cx = cam.x + main_camera.world.m[2][0] * range - pos.x;
    const float cz = cam.z + main_camera.world.m[2][2] * range - pos.z;
    const mat4& view = main_camera.inverse_world();
    const int32_t n = sprite_count;
    for (int32_t i = 0; i < n; ++i) {
        sprite& s = sprites[i];
        // A sprite leaving the square jumps 2 range to its other side: with range 1000 and cx 300,
        // x 1400 passes 1300 and becomes -600.
        if (s.x > cx + range)
            s.x -= 2.0f * range;
        else if (s.x < cx - range)
            s.x += 2.0f * range;
        if (s.z > cz + range)
            s.z -= 2.0f * range;
        else if (s.z < cz - range)
            s.z += 2.0f * range;
        const float x = s.x + pos.x, y = s.y + pos.y, z = s.z + pos.z;
        // View-space z from the inverse world's third column; the descending sort makes render
        // draw far sprites first.
        s.depth = x * view.m[0][2] + y * view.m[1][2] + z * view.m[2][2] + view.m[3][2];
    }
    std::sort(sprites, sprites + n, [](const sprite& a, const sprite& b) { return a.depth > b.depth; });
}

void cloudsp::sort_by_height() {
    // Highest first over all max_sprites, so a smaller sprite_count takes the highest ones; update
    // reorders only those.
    std::sort(sprites, sprites + max_sprites, [](const sprite& a, const sprite& b) { return a.y > b.y; });
}

void cloudsp::render() {
    frame::render();
    near_drawn = far_drawn = 0;
    const int32_t n = std::clamp(sprite_count, 0, max_sprites);
    if (!enabled || n == 0 || !d3d_device)
        return;
    gfx::device* d = d3d_device;
    // Sprites draw with dome_fog_distance; fog_distance is put back at the end.
    set_fog_distance(d, dome_fog_distance);
    d->set_render_state(gfx::rs_cullmode, gfx::cull_none);
    d->set_render_state(gfx::rs_ambient, sky_light_color);
    d->set_render_state(gfx::rs_zwriteenable, 0);
    check_hresult(d->set_material(white_material), "cloudsp", __LINE__);
    check_hresult(d->set_fvf(fvf), "cloudsp", __LINE__);
    const vec3 pos = world_position();
    const vec3 cam = main_camera.world_position();

    // Near: flat sheets over the camera.
    check_hresult(d->set_texture(0, flat_texture), "cloudsp", __LINE__);
    mat4 m = mat4_identity();
    for (int32_t i = 0; i < n; ++i) {
        const vec3 p{sprites[i].x + pos.x, sprites[i].y + pos.y, sprites[i].z + pos.z};
        const float hx = p.x - cam.x, hz = p.z - cam.z;
        if (std::sqrt(hx * hx + hz * hz) < near_limit) {
            m.m[3][0] = p.x;
            m.m[3][1] = p.y;
            m.m[3][2] = p.z;
            d->set_transform(gfx::ts_world, m);
            d->draw_primitive_up(gfx::pt_trianglelist, 2, flat_sheet, sizeof(vertex));
            ++near_drawn;
        }
    }
    // Far: upright sheets facing the camera, up to the fog distance.
    check_hresult(d->set_texture(0, upright_texture), "cloudsp", __LINE__);
    m = mat4_identity();
    for (int32_t i = 0; i < n; ++i) {
        const vec3 p{sprites[i].x + pos.x, sprites[i].y + pos.y, sprites[i].z + pos.z};
        const float hx = p.x - cam.x, hz = p.z - cam.z;
        const float dist = std::sqrt(hx * hx + hz * hz);
        // A sprite exactly at near_limit is drawn by neither pass; with a non-negative near_limit
        // dist is never zero here.
        if (dist > near_limit && dist < fog_distance) {
            const float a = hx / dist, b = hz / dist;
            // A rotation about the vertical: z points from camera to sprite, x across. A sprite
            // straight ahead gives a 0, b 1, x row (-1,0,0).
            m.m[0][0] = -b;
            m.m[0][1] = 0.0f;
            m.m[0][2] = a;
            m.m[1][0] = 0.0f;
            m.m[1][1] = 1.0f;
            m.m[1][2] = 0.0f;
            m.m[2][0] = a;
            m.m[2][1] = 0.0f;
            m.m[2][2] = b;
            m.m[3][0] = p.x;
            m.m[3][1] = p.y;
            m.m[3][2] = p.z;
            d->set_transform(gfx::ts_world, m);
            d->draw_primitive_up(gfx::pt_trianglelist, 2, upright_sheet, sizeof(vertex));
            ++far_drawn;
        }
    }
    d->set_render_state(gfx::rs_cullmode, static_cast<uint32_t>(cull_mode));
    d->set_render_state(gfx::rs_ambient, 0);
    d->set_render_state(gfx::rs_zwriteenable, 1);
    set_fog_distance(d, fog_distance);
}
