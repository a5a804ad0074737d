/*
 * Smoke and fire columns made of up to max_puffs sprites. init builds the shared quad and parks
 * every puff slot, then animate ages, grows and drifts the live puffs and, every interval, pushes
 * a new one into slot 0. Puff positions are relative to the smoke's own world position, so animate
 * cancels the smoke's motion each frame. In fire mode the burn counter ages new puffs and finally
 * asks for removal. render draws each puff as a camera-facing quad whose alpha fades with age,
 * then restores the render states it changed.
 */
#include "world/smoke.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "state/map_geometry.h"
#include "state/weather_state.h"
#include "world/sea_access.h"
#include "core/clock.h"
#include "graphics/camera.h"
#include "graphics/d3d_app.h"
#include "graphics/render_state.h"
#include "graphics/texture_cache.h"
#include "platform/crand.h"

namespace {

// NaN and values at or below 0 give 0; 255 and above give 255.
uint32_t byte_of(float f) {
    if (!(f > 0.0f))
        return 0;
    return f >= 255.0f ? 255u : static_cast<uint32_t>(f);
}

uint32_t clamp_byte(int v) { return static_cast<uint32_t>(std::clamp(v, 0, 255)); }

}  // namespace

plat::result create_smoke(frame* parent, smoke** out) { return make_frame<smoke>(parent, out); }

smoke::smoke() { view_range = 10000.0f; }

smoke::~smoke() { smoke::release(); }

void smoke::release() {
    frame::release();
    if (texture)
        release_texture(&texture);
    texture = nullptr;
}

// Non-finite channels become 0; the clamp keeps the float-to-int conversion defined. render uses
// only each channel's low byte.
void smoke::set_color(float r, float g, float b) {
    const float c[3] = {r, g, b};
    for (int i = 0; i < 3; ++i)
        color[i] = std::isfinite(c[i]) ? static_cast<int32_t>(std::clamp(c[i], -2.0e9f, 2.0e9f)) : 0;
}

bool smoke::init(const char* texture_name) {
    smoke::release();
    // Two triangles as x, y, u, v; render rewrites x and y from u and v for each puff.
    static constexpr float corner[6][4] = {{-1, 1, 0, 0}, {1, 1, 1, 0}, {-1, -1, 0, 1},
                                           {1, -1, 1, 1}, {-1, -1, 0, 1}, {1, 1, 1, 0}};
    for (int i = 0; i < 6; ++i)
        quad[i] = {corner[i][0], corner[i][1], 0.0f, 0xFFFFFFFFu, corner[i][2], corner[i][3]};
    for (puff& p : puffs) {
        p = puff{};
        p.half_side = size;
        p.position = {0.0f, -1000000.0f, 0.0f};
    }
    if (texture_name) {
        std::string name = texture_name;
        // A failed load leaves the smoke without a texture.
        if (load_texture(name, &texture, 2, true) == 0)
            texture = nullptr;
    }
    // Seeds the first animate's motion so the puffs do not jump on its first frame.
    last_position = world_position();
    timer = 0.0f;
    return true;
}

// The life is interval × count, at most count and at least 1: count 10 with interval 0.5 gives 5,
// with interval 3 gives 10.
float smoke::life_of(const puff& p) const {
    const float n = static_cast<float>(std::clamp(count, 0, max_puffs));
    return std::max(1.0f, std::min(p.life_interval * n, n));
}

void smoke::animate() {
    // A puff's rise divides by size + half-side: a smoke without size makes
    // no puffs at all.
    if (in_range && count != 0 && size > 0.0f) {
        count = std::clamp(count, 0, max_puffs);
        world_radius = static_cast<float>(count) * size;
        const vec3 now = world_position();
        // The smoke's motion reversed; a step over half a map cell counts as a wrap (cell 1000,
        // d.x 900 gives -100).
        vec3 d = last_position - now;
        const float cell = get_map_cell_size();
        if (cell > 0.0f) {
            float* c[3] = {&d.x, &d.y, &d.z};
            for (float* v : c) {
                if (*v > cell * 0.5f)
                    *v -= cell;
                else if (*v < -cell * 0.5f)
                    *v += cell;
            }
        }
        if (!std::isfinite(d.x) || !std::isfinite(d.y) || !std::isfinite(d.z))
            d = {};
        last_position = now;
        const float t = sim_step;
        for (int i = 0; i < count; ++i) {
            puff& p = puffs[i];
            p.half_side += growth * t;
            p.age += t;
            p.position.x += wind_x * t + d.x;
            const float grown = size + p.half_side;
            // Larger puffs rise more slowly, and the frame's vertical motion is divided the same
            // way.
            if (grown > 0.0f)
                p.position.y += (rise * t + d.y) / grown;
            p.position.z += wind_z * t + d.z;
        }
        timer += smoothed_step;
        if (fire) {
            // The burn counter runs up to count × interval (five times faster below sea level),
            // then removal is requested.
            if (burned <= static_cast<float>(count) * interval) {
                const float* level = get_sea_level_ptr();
                const bool under = now.y < (level ? *level : 0.0f);
                burned += burn_rate * smoothed_step * (under ? 5.0f : 1.0f);
            } else {
                remove_request = true;
            }
        }
        if (timer > interval) {
            // The oldest slot falls off; the new puff starts within ±size/4 of the centre on each
            // axis.
            for (int k = count - 1; k >= 1; --k)
                puffs[k] = puffs[k - 1];
            puff& p = puffs[0];
            const float x = (1.0f - 2.0f * static_cast<float>(crt::rand()) / 32767.0f) * size * 0.25f;
            const float y = (1.0f - 2.0f * static_cast<float>(crt::rand()) / 32767.0f) * size * 0.25f;
            const float z = (1.0f - 2.0f * static_cast<float>(crt::rand()) / 32767.0f) * size * 0.25f;
            p.position = {x, y, z};
            p.half_side = size;
            // Fire puffs start aged by the burn counter, so they fade sooner as the fire burns
            // down.
            p.age = fire ? burned : 0.0f;
            p.life_interval = interval;
            timer = 0.0f;
        }
    }
    frame::animate();
}

void smoke::render() {
    frame::render();
    const int n = std::clamp(count, 0, max_puffs);
    if (n == 0 || !in_range || !enabled || boat_draw_pass == 1 || !d3d_device ||
        !main_camera.sphere_visible(this))
        return;
    gfx::device* d = d3d_device;
    d->set_render_state(gfx::rs_cullmode, gfx::cull_none);
    d->set_render_state(gfx::rs_zwriteenable, 0);
    d->set_render_state(gfx::rs_ambientmaterialsource, gfx::mcs_color1);
    d->set_material(white_material);
    d->set_texture(0, texture);
    d->set_fvf(fvf);
    // Fire is drawn unlit with black fog; smoke takes the sky's packed light colour as its
    // ambient. Both are undone after the loop.
    if (fire) {
        d->set_render_state(gfx::rs_fogcolor, 0);
        d->set_render_state(gfx::rs_lighting, 0);
    } else {
        d->set_render_state(gfx::rs_ambient, sky_light_color);
    }
    const vec3 at = world_position();
    // The camera's turn keeps each quad facing it; only the translation changes per puff.
    const mat4 turn = main_camera.pitch_matrix * main_camera.heading_matrix;
    for (int i = 0; i < n; ++i) {
        const puff& p = puffs[i];
        const float a = std::max(0.0f, 1.0f - p.age / life_of(p));
        uint32_t c;
        if (fire) {
            // Alpha equals red. With a at 1, h is 512 and the puff is white; at 0.5 (h 256) it is
            // orange (255, 128, 0); at 0.25 (h 128) it is dark red.
            const int h = static_cast<int>(std::min(a, 1.0f) * 512.0f);
            const uint32_t r = clamp_byte(h), g = clamp_byte(h - 128), b = clamp_byte(h - 256);
            c = r << 24 | r << 16 | g << 8 | b;
        } else {
            c = byte_of(a * 255.0f) << 24 | (static_cast<uint32_t>(color[0]) & 0xFFu) << 16 |
                (static_cast<uint32_t>(color[1]) & 0xFFu) << 8 | (static_cast<uint32_t>(color[2]) & 0xFFu);
        }
        const float s = p.half_side;
        for (vertex& v : quad) {
            v.color = c;
            // u > 0.5 is the right edge and v > 0.5 the bottom, giving a square of side 2s.
            v.x = v.u > 0.5f ? s : -s;
            v.y = v.v > 0.5f ? -s : s;
        }
        mat4 m = turn;
        m.m[3][0] = at.x + p.position.x;
        m.m[3][1] = at.y + p.position.y;
        m.m[3][2] = at.z + p.position.z;
        m.m[3][3] = 1.0f;
        d->set_transform(gfx::ts_world, m);
        d->draw_primitive_up(gfx::pt_trianglelist, 2, quad, sizeof(vertex));
    }
    // Restores the frame's cull mode and z writes; fog takes the frame's fog_color again.
    d->set_render_state(gfx::rs_cullmode, static_cast<uint32_t>(cull_mode));
    d->set_render_state(gfx::rs_zwriteenable, 1);
    d->set_render_state(gfx::rs_ambientmaterialsource, gfx::mcs_material);
    if (fire) {
        d->set_render_state(gfx::rs_fogcolor, fog_color);
        d->set_render_state(gfx::rs_lighting, 1);
    } else {
        d->set_render_state(gfx::rs_ambient, 0);
    }
}
