/*
 * Keeps a boat's foam trail as a row of cross-sections in one vertex buffer, drawn through fixed
 * triangle indices. load makes the buffers: every vertex starts opaque white with its texture u
 * set per column, and the index buffer joins each cross-section i to i+1 with two triangles
 * (narrow) or four in two bands (wide). update runs once per frame. It drifts and fades every live
 * cross-section and rewrites cross-section 0 at the boat. Every spacing metres travelled it shifts
 * the rows back by one and may grow or shrink the count, and it re-centres the frame on the boat.
 * render draws the first section_count cross-sections as one indexed list.
 */
#include "world/wake.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "world/sea_access.h"
#include "core/clock.h"
#include "core/log.h"
#include "core/options.h"
#include "graphics/d3d_app.h"
#include "graphics/render_state.h"
#include "graphics/texture_cache.h"
#include "world/weather.h"

namespace {

// Narrow uses 25 x 2 = 50 of 54 vertices and 24 x 6 = 144 of 162 indices; wide uses 25 x 4 = 100
// of 108 vertices and 24 x 12 = 288 of 324 indices. The rest stay zero-filled.
constexpr uint32_t narrow_vertices = 54, narrow_indices = 162;
constexpr uint32_t wide_vertices = 108, wide_indices = 324;

// The water height at a world point: the sea's surface, the sea level
// without a wave field, 0 without a sea.
float water_at(float x, float z) {
    float h = 0.0f;
    if (get_sea_height(x, z, &h))
        return h;
    const float* level = get_sea_level_ptr();
    return level ? *level : 0.0f;
}

bool finite3(const vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

wake::wake() = default;

// The qualified call runs this class's release itself during destruction.
wake::~wake() { wake::release(); }

void wake::release() {
    frame::release();
    if (vertex_buffer) {
        vertex_buffer->release();
        vertex_buffer = nullptr;
    }
    if (index_buffer) {
        index_buffer->release();
        index_buffer = nullptr;
    }
    if (texture)
        release_texture(&texture);
    texture = nullptr;
    vertex_count = 0;
}

bool wake::load(const char* boat_name, bool narrow_kind) {
    wake::release();
    // Recorded before the device check, so per_section reports the kind even when load fails.
    narrow = narrow_kind ? 1 : 0;
    if (!d3d_device)
        return false;
    const uint32_t vcount = narrow ? narrow_vertices : wide_vertices;
    const uint32_t icount = narrow ? narrow_indices : wide_indices;
    if (!check_hresult(d3d_device->create_vertex_buffer(vcount * sizeof(vertex), 0, fvf, gfx::pool_managed,
                                                        &vertex_buffer),
                       "wake", __LINE__)) {
        vertex_buffer = nullptr;
        return false;
    }
    // A failed index buffer returns with the vertex buffer already made; may_draw refuses to draw
    // without both.
    if (d3d_device->create_index_buffer(icount * sizeof(uint16_t), 0, gfx::pool_managed, &index_buffer) !=
        plat::ok) {
        index_buffer = nullptr;
        return false;
    }
    void* data = nullptr;
    if (check_hresult(vertex_buffer->lock(0, 0, &data, 0), "wake", __LINE__) && data) {
        auto* v = static_cast<vertex*>(data);
        // Every vertex starts at the frame origin, opaque white, with v = 0.
        std::fill(v, v + vcount, vertex{0, 0, 0, 0xFFFFFFFFu, 0, 0});
        const int per = per_section();
        // Wide columns get u = 1, 0, 0, 1, so each band maps u from 1 at its outer edge to 0 at
        // its inner edge; narrow columns get u = 0 and 1.
        static constexpr float wide_u[4] = {1, 0, 0, 1};
        for (int i = 0; i < max_sections; ++i)
            for (int j = 0; j < per; ++j)
                v[i * per + j].u = narrow ? static_cast<float>(j) : wide_u[j];
        // Set only when the lock succeeded; otherwise vertex_count stays 0 and update's prepared
        // check refuses to lay a trail.
        vertex_count = max_sections * per;
        vertex_buffer->unlock();
    }
    data = nullptr;
    if (check_hresult(index_buffer->lock(0, 0, &data, 0), "wake", __LINE__) && data) {
        auto* ix = static_cast<uint16_t*>(data);
        std::fill(ix, ix + icount, uint16_t{0});
        uint32_t k = 0;
        // 24 joins for 25 cross-sections; the largest vertex index, 99, fits uint16_t.
        for (int i = 0; i + 1 < max_sections; ++i) {
            if (narrow) {
                // Narrow join i uses vertices 2i and 2i+1 of this section and 2i+2 and 2i+3 of the
                // next. For i = 0 that gives the triangles 0,1,3 and 3,2,0.
                const uint16_t b = static_cast<uint16_t>(2 * i);
                for (uint16_t x : {b, uint16_t(b + 1), uint16_t(b + 3), uint16_t(b + 3), uint16_t(b + 2), b})
                    ix[k++] = x;
            } else {
                // Wide join: one band uses columns 0-1 of rows b and c = b + 4, the other columns
                // 2-3, and the gap between columns 1 and 2 gets no triangles. For i = 0 that gives
                // 0,1,5 / 5,4,0 and 2,3,6 / 3,7,6.
                const uint16_t b = static_cast<uint16_t>(4 * i), c = static_cast<uint16_t>(b + 4);
                for (uint16_t x : {b, uint16_t(b + 1), uint16_t(c + 1), uint16_t(c + 1), c, b, uint16_t(b + 2),
                                   uint16_t(b + 3), uint16_t(c + 2), uint16_t(b + 3), uint16_t(c + 3),
                                   uint16_t(c + 2)})
                    ix[k++] = x;
            }
        }
        index_buffer->unlock();
    }
    char name[300];
    // A null boat name gives an empty folder part.
    std::snprintf(name, sizeof name, "boats\\%s\\%s", boat_name ? boat_name : "",
                  narrow ? "wakes.jpg" : "wakeb.jpg");
    std::string path = name;
    // Without a texture the strip still draws, untextured.
    if (load_texture(path, &texture, 2, true) == 0)
        texture = nullptr;
    return true;
}

void wake::update() {
    // An owner's broken value would spread through every buffer: skip the step.
    if (!finite3(origin) || !std::isfinite(speed) || !std::isfinite(heading) || !std::isfinite(height_offset) ||
        !std::isfinite(half_width) || !std::isfinite(lateral_factor))
        return;
    // Pulls a section_count set from outside into 1..25 before it indexes sections.
    section_count = std::clamp(section_count, 1, max_sections);
    void* data = nullptr;
    bool locked = false;
    vertex* v = nullptr;
    const int per = per_section();
    // prepared is 0 when load's lock failed, which ends the step in the second branch below.
    const int prepared = std::min(vertex_count, max_sections * per);
    // The buffer is not locked in this branch, so the re-centring block below is skipped.
    // distance_left 1 makes a new cross-section follow soon after the wake is seen again.
    if (!in_range) {
        // Out of sight: collapse to the boat and start again when seen.
        move_by(origin.x, 0.0f, origin.z);
        origin.x = 0.0f;
        origin.z = 0.0f;
        distance_left = 1.0f;
        section_count = 1;
    } else if (!vertex_buffer || prepared < max_sections * per || !(spacing > 0.0f)) {
        // Nothing to lay: no buffer, or no spacing between cross-sections.
        previous_origin = origin;
        return;
    } else if (check_hresult(vertex_buffer->lock(0, 0, &data, 0), "wake", __LINE__) && data) {
        locked = true;
        v = static_cast<vertex*>(data);
        const float dt = sim_step;
        // len is the square root of spacing in realistic scale, otherwise of spacing x 3.28084; it
        // sets how fast sideways speed and opacity decay. Example: spacing 4, realistic, gives len
        // 2.
        const float len = options.realistic_boat_scale ? std::sqrt(spacing) : std::sqrt(spacing * 3.28084f);
        const vec3 drift{::current_x * dt, 0.0f, ::current_z * dt};
        // Per-step decay factors: with dt 0.02 and len 2, k = 1 - 5 x 0.02 / 2 = 0.95 (narrow) or
        // 0.98 (wide), and f = 0.99. The clamps keep both in 0..1 for long steps.
        const float k = std::clamp(1.0f - (narrow ? 5.0f : 2.0f) * dt / len, 0.0f, 1.0f);
        const float f = std::clamp(1.0f - dt / len, 0.0f, 1.0f);
        // distance_left counts down the metres until the next cross-section; it drops by speed x
        // dt each step and goes negative when one is due.
        distance_left -= speed * dt;
        // at is the frame's world position, added to the relative vertex positions for the sea
        // height lookup.
        const vec3 at = world_position();
        const float light = daylight_color[1];
        for (int i = 0; i < section_count; ++i) {
            section& s = sections[i];
            // Alpha comes from the daylight green channel times opacity. Light 1 and opacity 0.5
            // give 127 (127.5 truncated), and opacity above 1 counts as 1.
            const float a = std::clamp(light * 255.0f * std::min(1.0f, s.opacity), 0.0f, 255.0f);
            const uint32_t color = (static_cast<uint32_t>(a) << 24) | 0xFFFFFFu;
            // side is this step's sideways move: the vertices on one side move out by it and those
            // on the other by its opposite, so the trail widens as it ages.
            const vec3 side{s.vx * dt, 0.0f, s.vz * dt};
            vertex* q = v + i * per;
            if (narrow) {
                const vec3 d[2] = {drift - side, drift + side};
                for (int j = 0; j < 2; ++j) {
                    q[j].x += d[j].x;
                    q[j].z += d[j].z;
                    q[j].y = water_at(q[j].x + at.x, q[j].z + at.z) + height_offset;
                    q[j].color = color;
                }
            } else {
                // Outer vertices take the whole side move and inner ones inner_spread of it (0.5
                // by default); only the inner vertices are raised by height_offset.
                const vec3 d[4] = {drift - side, drift - side * inner_spread, drift + side * inner_spread,
                                   drift + side};
                for (int j = 0; j < 4; ++j) {
                    q[j].x += d[j].x;
                    q[j].z += d[j].z;
                    q[j].y = water_at(q[j].x + at.x, q[j].z + at.z) + ((j == 1 || j == 2) ? height_offset : 0.0f);
                    q[j].color = color;
                }
            }
            // Sideways speed and opacity decay geometrically, once per step.
            s.vx *= k;
            s.vz *= k;
            s.opacity *= f;
        }
        // texture_offset advances by the spacings passed this step. Past 25, it and every prepared
        // vertex's v drop by 25 together, so v stays bounded without changing the differences
        // between vertices.
        texture_offset += speed * dt / spacing;
        if (texture_offset > 25.0f) {
            texture_offset -= 25.0f;
            for (int i = 0; i < prepared; ++i)
                v[i].v -= 25.0f;
        }
        const float h = water_at(origin.x + at.x, origin.z + at.z);
        // The narrow kind scales its sideways start speed by lateral_factor.
        const float s = narrow ? lateral_factor * speed : speed;
        const float c = std::cos(heading), sn = std::sin(heading);
        // The head's sideways velocity is 0.63 x s along (-cos, sin) of the heading, which is
        // perpendicular to the head's width.
        sections[0].vx = -0.63f * s * c;
        sections[0].vz = 0.63f * s * sn;
        // Reversing makes s negative: its logarithm has no value, so no foam.
        sections[0].opacity = active ? std::log(std::max(0.0f, s) + 1.0f) : 0.0f;
        // The head's vertices sit half_width to either side of origin along (cos, -sin) of the
        // heading. Example: s = 5 gives a head opacity of ln 6 ≈ 1.79, which counts as 1 when
        // coloured.
        const float px = c * half_width, pz = -sn * half_width;
        const float T = texture_offset;
        auto put = [](vertex& q, float x, float y, float z, float u, float tv) {
            q.x = x;
            q.y = y;
            q.z = z;
            q.u = u;
            q.v = tv;
        };
        if (narrow) {
            put(v[0], origin.x + px, h + height_offset, origin.z + pz, 0.0f, T);
            put(v[1], origin.x - px, h + height_offset, origin.z - pz, 1.0f, T);
        } else {
            // The wide head's vertex pairs 0-1 and 2-3 share a position; the outer ones take v = T
            // - 0.25, so v differs between each band's two edges.
            put(v[0], origin.x + px, h, origin.z + pz, 1.0f, T - 0.25f);
            put(v[1], origin.x + px, h, origin.z + pz, 0.0f, T);
            put(v[2], origin.x - px, h, origin.z - pz, 0.0f, T);
            put(v[3], origin.x - px, h, origin.z - pz, 1.0f, T - 0.25f);
        }
        // Each spacing metres the strip grows while its tail is still visible (opacity above 0.02)
        // and shrinks once the tail falls below 0.01. Between the two it keeps its length. Every
        // row then moves back one, row 1 becomes a copy of the head, and the countdown restarts.
        if (distance_left < 0.0f) {
            const float last = sections[section_count - 1].opacity;
            if (last < 0.01f)
                section_count = std::max(1, section_count - 1);
            else if (last > 0.02f)
                section_count = std::min(max_sections, section_count + 1);
            // world_radius follows the trail length: 10 cross-sections at spacing 4 give 40.
            world_radius = static_cast<float>(section_count) * spacing;
            // Copies from the end down, so no row is overwritten before it has moved; a newly
            // grown last row receives the old last row.
            for (int i = section_count - 1; i >= 1; --i) {
                std::copy(v + (i - 1) * per, v + i * per, v + i * per);
                sections[i] = sections[i - 1];
            }
            distance_left = spacing;
        }
    }
    // Only for a frame with no parent, and only when this step locked the buffer.
    if (!parent && locked) {
        // Re-centring: the frame catches up with the boat every 100 m; the
        // trail stays where it is in the world. A jump (a boat placed
        // elsewhere) moves the frame by the origin's change instead.
        const float r = vec3_length(origin);
        if (r > 100.0f) {
            // Between 100 and 200 m the vertices are shifted back, so they stay where they were in
            // the world. Beyond 200 m they are not shifted: origin becomes its change since the
            // last update, and the frame and trail move by that change.
            if (r <= 200.0f) {
                if (v)
                    for (int i = 0; i < prepared; ++i) {
                        v[i].x -= origin.x;
                        v[i].z -= origin.z;
                    }
            } else {
                origin = origin - previous_origin;
            }
            move_by(origin.x, 0.0f, origin.z);
            origin.x = 0.0f;
            origin.z = 0.0f;
        }
    }
    if (locked)
        vertex_buffer->unlock();
    // Recorded after re-centring, so a zeroed origin is the reference for the next jump test.
    previous_origin = origin;
}

bool wake::may_draw() const {
    // At least two cross-sections are needed, because one alone has no join to draw.
    return enabled && vertex_buffer && index_buffer && std::clamp(section_count, 1, max_sections) >= 2;
}

void wake::render() {
    frame::render();
    if (!in_range || !d3d_device || !may_draw())
        return;
    const int32_t n = std::clamp(section_count, 1, max_sections);
    gfx::device* d = d3d_device;
    check_hresult(d->set_transform(gfx::ts_world, world), "wake", __LINE__);
    d->set_render_state(gfx::rs_cullmode, gfx::cull_none);
    // With lighting off, the vertex colours written by update are used directly; depth writes are
    // off during the draw.
    d->set_render_state(gfx::rs_lighting, 0);
    d->set_render_state(gfx::rs_zwriteenable, 0);
    d->set_material(white_material);
    d->set_texture(0, texture);
    d->set_indices(index_buffer);
    d->set_stream_source(0, vertex_buffer, 0, sizeof(vertex));
    d->set_fvf(fvf);
    // Example: wide with n = 10 gives 40 vertices and 4 x 10 - 4 = 36 triangles, 9 joins of 4;
    // narrow with n = 10 gives 20 vertices and 18 triangles.
    const uint32_t verts = static_cast<uint32_t>((narrow ? 2 : 4) * n);
    const uint32_t tris = static_cast<uint32_t>((narrow ? 2 : 4) * n - (narrow ? 2 : 4));
    check_hresult(d->draw_indexed_primitive(gfx::pt_trianglelist, 0, 0, verts, 0, tris), "wake", __LINE__);
    d->set_render_state(gfx::rs_cullmode, static_cast<uint32_t>(cull_mode));
    d->set_render_state(gfx::rs_lighting, 1);
    d->set_render_state(gfx::rs_zwriteenable, 1);
}
