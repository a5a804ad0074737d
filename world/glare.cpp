/*
 * Draws a row of additive squares, one vertex buffer per sprite, from the frame's origin along its
 * +z axis. init builds the buffers and loads the textures. Each update_transform sets the
 * brightness from threshold and gain, copies the source's axes and advances the phase that
 * texture_index turns into a texture per sprite. render then draws each square and sets the device
 * states it changed back to fixed values.
 */
#include "world/glare.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/clock.h"
#include "core/log.h"
#include "graphics/d3d_app.h"
#include "graphics/texture_cache.h"
#include "graphics/render_state.h"

namespace {

vec3 row(const mat4& m, int r) { return {m.m[r][0], m.m[r][1], m.m[r][2]}; }

}  // namespace

glare::glare() { set_color(1.0f, 1.0f, 1.0f, 1.0f); }

glare::~glare() { glare::release(); }

void glare::release() {
    frame::release();
    for (auto& vb : vertex_buffers) {
        if (vb) {
            vb->release();
            vb = nullptr;
        }
    }
    for (auto& t : textures) {
        if (t)
            release_texture(&t);
        t = nullptr;
    }
    vertex_count = 0;
}

void glare::set_color(float r, float g, float b, float a) {
    material = gfx::material{};
    material.diffuse = {r, g, b, a};
    material.ambient = {r, g, b, a};
    visible = !(r == 0.0f && g == 0.0f && b == 0.0f);
}

bool glare::init() {
    glare::release();
    // The counts are clamped in place, so out-of-range settings are rewritten before use.
    sprite_count = std::clamp(sprite_count, 1, max_sprites);
    texture_count = std::clamp(texture_count, 1, max_textures);
    if (!d3d_device)
        return false;
    const float h = size * 0.5f;
    for (int i = 0; i < sprite_count; ++i) {
        gfx::vertex_buffer*& vb = vertex_buffers[i];
        if (!check_hresult(d3d_device->create_vertex_buffer(6 * sizeof(vertex), 0, fvf, gfx::pool_managed, &vb),
                           "glare", __LINE__)) {
            vb = nullptr;
            return false;
        }
        // Sprite i sits at z = 1 - i / count, so three sprites lie at 1, 0.667 and 0.333; each
        // square is size wide.
        const float z = 1.0f - static_cast<float>(i) / static_cast<float>(sprite_count);
        void* data = nullptr;
        if (check_hresult(vb->lock(0, 0, &data, 0), "glare", __LINE__) && data) {
            const vertex square[6] = {{-h, -h, z, 0, 1}, {h, -h, z, 1, 1}, {h, h, z, 1, 0},
                                      {h, h, z, 1, 0},   {-h, h, z, 0, 0}, {-h, -h, z, 0, 1}};
            std::copy(square, square + 6, static_cast<vertex*>(data));
            vertex_count = 6;
            vb->unlock();
        }
    }
    load_textures();
    return true;
}

void glare::load_textures() {
    for (auto& t : textures) {
        if (t)
            release_texture(&t);
        t = nullptr;
    }
    const int count = std::clamp(texture_count, 1, max_textures);
    for (int i = 0; i < count; ++i) {
        // A failed load leaves a null slot, which render binds as no texture.
        std::string name = count == 1 ? std::string("sun.bmp") : "shine" + std::to_string(i) + ".bmp";
        if (load_texture(name, &textures[i], 0, true) == 0)
            textures[i] = nullptr;
    }
}

int glare::texture_index(int sprite) const {
    const int count = std::clamp(texture_count, 1, max_textures);
    // Sprites are spread over one image by i / sprite count. With 12 textures, 3 sprites and phase
    // 4.5, sprite 2 gets 0.667 + 4.5 = 5.17, so slot 5. NaN, negative or huge values give 0.
    const float f = static_cast<float>(sprite) / static_cast<float>(std::max(1, sprite_count)) + phase;
    if (!(f >= 0.0f) || f >= 1.0e6f)
        return 0;
    return static_cast<int>(f) % count;
}

void glare::update_transform() {
    frame::update_transform();
    if (viewer && source) {
        // The defaults give (1 - 0.86) x 1 = 0.14. A threshold of 1 or more, or a gain of 0, gives
        // black and so hides the glare.
        brightness = std::max(0.0f, (1.0f - threshold) * gain);
        set_color(brightness, brightness, brightness, 1.0f);
        if (visible) {
            // The source's axes, at this frame's own scale; the position stays.
            for (int r = 0; r < 3; ++r) {
                // Each axis row takes the source's direction at this frame's own length; a
                // zero-length source axis is copied unscaled.
                const float own = vec3_length(row(world, r));
                const vec3 axis = row(source->world, r);
                const float len = vec3_length(axis);
                const vec3 v = len > 0.0f ? axis * (own / len) : axis;
                world.m[r][0] = v.x;
                world.m[r][1] = v.y;
                world.m[r][2] = v.z;
            }
            // world was written directly, so the cached inverse is flagged stale.
            inverse_stale = true;
        }
    }
    const float count = static_cast<float>(std::clamp(texture_count, 1, max_textures));
    // fmod keeps the phase below the texture count. A negative or NaN result resets to 0, and with
    // one texture the index stays 0.
    phase = std::fmod(phase + phase_rate * smoothed_step, count);
    if (!(phase >= 0.0f))
        phase = 0.0f;
}

void glare::render() {
    frame::render();
    if (!enabled || !visible || !d3d_device)
        return;
    gfx::device* d = d3d_device;
    check_hresult(d->set_transform(gfx::ts_world, world), "glare", __LINE__);
    // Culling off, full ambient, additive blending, no fog and the sky's depth state. The lines
    // after the loop set fixed values back, not the states found on entry.
    d->set_render_state(gfx::rs_cullmode, gfx::cull_none);
    d->set_render_state(gfx::rs_ambient, 0x00FFFFFFu);
    d->set_render_state(gfx::rs_destblend, gfx::blend_one);
    d->set_render_state(gfx::rs_fogenable, 0);
    d->set_render_state(gfx::rs_zenable, sky_depth_state());
    check_hresult(d->set_material(material), "glare", __LINE__);
    const int sprites = std::clamp(sprite_count, 1, max_sprites);
    for (int i = 0; i < sprites; ++i) {
        if (!vertex_buffers[i] || vertex_count < 3)
            continue;
        check_hresult(d->set_texture(0, textures[texture_index(i)]), "glare", __LINE__);
        check_hresult(d->set_stream_source(0, vertex_buffers[i], 0, sizeof(vertex)), "glare", __LINE__);
        check_hresult(d->set_fvf(fvf), "glare", __LINE__);
        // Each square is vertex_count / 3 = 2 triangles.
        check_hresult(d->draw_primitive(gfx::pt_trianglelist, 0, static_cast<uint32_t>(vertex_count / 3)),
                      "glare", __LINE__);
    }
    d->set_render_state(gfx::rs_cullmode, static_cast<uint32_t>(cull_mode));
    d->set_render_state(gfx::rs_ambient, 0);
    d->set_render_state(gfx::rs_destblend, gfx::blend_invsrcalpha);
    d->set_render_state(gfx::rs_fogenable, 1);
    d->set_render_state(gfx::rs_zenable, 1);
}
