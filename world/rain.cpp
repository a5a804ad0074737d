/*
 * Keeps one precipitation layer: create fills a vertex buffer with random streak triangles and
 * loads their texture, set_intensity chooses how many vertices are drawn, update moves the layer
 * and its streaks each frame, and render draws them. update must run before render in a frame,
 * because it writes the layer's translation into transform, which render sets as the world matrix.
 * Streak coordinates are stored relative to the layer's position, so moving the layer requires
 * shifting them back to keep them fixed in the world.
 */
#include "world/rain.h"

#include <cmath>
#include <string>

#include "state/weather_state.h"
#include "core/clock.h"
#include "core/log.h"
#include "graphics/camera.h"
#include "graphics/d3d_app.h"
#include "graphics/render_state.h"
#include "graphics/texture_cache.h"
#include "platform/crand.h"

namespace {

// The first three entries of row r; update reads rows 0, 1 and 2 of the camera's world matrix as
// its right, up and third axes.
vec3 row(const mat4& m, int r) { return {m.m[r][0], m.m[r][1], m.m[r][2]}; }
// A draw of 0 gives 1 and a draw of 32767 gives -1, so each coordinate lands within the cube's
// half size of its centre.
float spread() { return 1.0f - 2.0f * static_cast<float>(crt::rand()) / 32767.0f; }

// One wrap step of a coordinate into centre +- half (each way once).
float wrap_shift(float t, float centre, float half) {
    // With centre 0 and half 1, t = -1.3 returns +2 (to 0.7); a point more than three half sizes
    // out stays outside after this one step.
    if (t < centre - half)
        return 2.0f * half;
    if (t > centre + half)
        return -2.0f * half;
    return 0.0f;
}

}  // namespace

rain::rain() { transform = mat4_identity(); }

rain::~rain() { release(); }

// Both pointers end null, so a second call does nothing more; create and the destructor both call
// it.
void rain::release() {
    if (vertex_buffer) {
        vertex_buffer->release();
        vertex_buffer = nullptr;
    }
    if (texture)
        release_texture(&texture);
    texture = nullptr;
}

const rain::vertex* rain::vertices() const {
    return vertex_buffer ? reinterpret_cast<const vertex*>(vertex_buffer->data()) : nullptr;
}

bool rain::create(const char* texture_name) {
    release();
    if (!d3d_device ||
        !check_hresult(d3d_device->create_vertex_buffer(buffer_bytes, 0, fvf, gfx::pool_managed, &vertex_buffer),
                       "rain", __LINE__)) {
        // A failed create leaves no buffer, so update and render do nothing until a later create
        // succeeds.
        vertex_buffer = nullptr;
        return false;
    }
    void* data = nullptr;
    // A failed lock leaves the buffer unfilled, yet create still returns true.
    if (check_hresult(vertex_buffer->lock(0, 0, &data, 0), "rain", __LINE__) && data) {
        vertex* v = static_cast<vertex*>(data);
        // Each triangle maps its first vertex (the tip) to the top centre of the texture and its
        // other two to the bottom corners.
        static const float uv[3][2] = {{0.5f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};
        // 20480 bytes hold 1024 vertices of 20 bytes; only 1023 are filled, and render draws count
        // / 3 whole triangles, so even 1024 draws these 341.
        for (int i = 0; i < streak_vertices; ++i) {
            v[i].x = spread() * half_size;
            v[i].y = spread() * half_size;
            v[i].z = spread() * half_size;
            v[i].u = uv[i % 3][0];
            v[i].v = uv[i % 3][1];
        }
        vertex_buffer->unlock();
    }
    if (texture_name) {
        std::string name = texture_name;
        if (load_texture(name, &texture, 2, true) == 0)
            texture = nullptr;
    }
    return true;
}

void rain::set_intensity(float value) {
    // Example: 0.5 gives 512 vertices, which render draws as 170 triangles.
    const float n = value * 1024.0f;
    // Negative, NaN and huge values clamp to 0..1024.
    vertex_count = n >= 0.0f ? (n < 1024.0f ? static_cast<int32_t>(n) : max_vertices) : 0;
}

void rain::update() {
    const float s = smoothed_step;
    const mat4& cw = main_camera.world;
    const vec3 r = row(cw, 0), u = row(cw, 1), f = row(cw, 2);
    const vec3 c = main_camera.world_position();
    vec3 p = position();
    // d runs from the layer's position to a point 1.5 half sizes along the camera's third axis
    // from the eye, where the cube is meant to be centred.
    vec3 d = c - p + f * (half_size * 1.5f);
    const float dist = vec3_length(d);
    // The eye's travel since the last update; a jump (the camera put
    // elsewhere, the world re-centred, a long pause) is none.
    vec3 eye_move = eye_known ? c - previous_eye : vec3{0.0f, 0.0f, 0.0f};
    const float travel = vec3_length(eye_move);
    // Example: half_size 10 and a step of 0.02 s need travel below 20 and at most 4, so 5 units in
    // that step counts as a jump; a NaN travel fails both tests and also counts as none.
    if (!(travel < 2.0f * half_size && travel <= max_eye_speed * s))
        eye_move = vec3{0.0f, 0.0f, 0.0f};
    previous_eye = c;
    eye_known = true;
    const int32_t count = vertex_count < 0 ? 0 : (vertex_count > max_vertices ? max_vertices : vertex_count);
    void* data = nullptr;
    if (count == 0 || !vertex_buffer || !check_hresult(vertex_buffer->lock(0, 0, &data, 0), "rain", __LINE__) ||
        !data) {
        // Without streaks to move, the layer still re-centres once it lags more than one half
        // size.
        if (dist > half_size) {
            p = p + d;
            d = vec3{0.0f, 0.0f, 0.0f};
        }
    } else {
        vertex* v = static_cast<vertex*>(data);
        // With time stopped the streaks only wrap; they neither fall nor change shape.
        const bool running = time_scale != 0.0f;
        const vec3 fall{wind_x * s, -fall_speed * s, wind_z * s};
        // The trail: the drops' motion relative to the eye in this step,
        // cut to the longest time a trail shows.
        const float shown = s > max_trail_seconds ? max_trail_seconds / s : 1.0f;
        const vec3 m = (fall - eye_move) * shown;
        if (dist > half_size) {
            p = p + d;
            // Shifting by -d keeps each streak at the same world point; for a move of two half
            // sizes or more they are carried along with the layer instead.
            if (dist < 2.0f * half_size)
                for (int32_t i = 0; i < count; ++i) {
                    v[i].x -= d.x;
                    v[i].y -= d.y;
                    v[i].z -= d.z;
                }
            // After re-centring, wrapping centres on the layer's new position.
            d = vec3{0.0f, 0.0f, 0.0f};
        }
        const float half_streak = streak_size * 0.5f;
        // i + 2 < count takes whole triangles only: a count of 512 ends at i = 507, which gives
        // 170 triangles.
        for (int32_t i = 0; i + 2 < count; i += 3) {
            vertex& t = v[i];
            // Only the tip is tested, and the whole triangle moves by the same shift, so its shape
            // is kept.
            const vec3 shift{wrap_shift(t.x, d.x, half_size), wrap_shift(t.y, d.y, half_size),
                             wrap_shift(t.z, d.z, half_size)};
            if (!running) {
                for (int k = 0; k < 3; ++k) {
                    v[i + k].x += shift.x;
                    v[i + k].y += shift.y;
                    v[i + k].z += shift.z;
                }
                continue;
            }
            const vec3 tip = vec3{t.x, t.y, t.z} + shift + fall;
            t.x = tip.x;
            t.y = tip.y;
            t.z = tip.z;
            // The base is the tip offset by the trail m and by streak_size down the camera's up
            // axis; its corners lie half a streak each way along the right axis, so the triangle
            // faces the camera.
            const vec3 base = tip + m - u * streak_size;
            const vec3 a = base - r * half_streak, b = base + r * half_streak;
            v[i + 1].x = a.x;
            v[i + 1].y = a.y;
            v[i + 1].z = a.z;
            v[i + 2].x = b.x;
            v[i + 2].y = b.y;
            v[i + 2].z = b.z;
        }
        vertex_buffer->unlock();
    }
    transform.m[3][0] = p.x;
    transform.m[3][1] = p.y;
    transform.m[3][2] = p.z;
    // Both offsets keep what remains of d, which is zero once the layer has re-centred.
    camera_offset = d;
    previous_offset = d;
}

void rain::render() {
    if (vertex_count <= 0 || !vertex_buffer || !d3d_device)
        return;
    gfx::device* dev = d3d_device;
    const int32_t count = vertex_count > max_vertices ? max_vertices : vertex_count;
    check_hresult(dev->set_transform(gfx::ts_world, transform), "rain", __LINE__);
    // The near projection holds only while the layer draws; the end of render sets the main
    // projection back.
    check_hresult(dev->set_transform(gfx::ts_projection, main_camera.near_projection), "rain", __LINE__);
    // With no depth test and no culling, every streak draws over the scene and from either side;
    // the ambient level takes the fog colour for this draw.
    dev->set_render_state(gfx::rs_zenable, 0);
    dev->set_render_state(gfx::rs_cullmode, gfx::cull_none);
    dev->set_render_state(gfx::rs_ambient, fog_color);
    check_hresult(dev->set_texture(0, texture), "rain", __LINE__);
    check_hresult(dev->set_material(white_material), "rain", __LINE__);
    check_hresult(dev->set_stream_source(0, vertex_buffer, 0, sizeof(vertex)), "rain", __LINE__);
    check_hresult(dev->set_fvf(fvf), "rain", __LINE__);
    if (count >= 3)
        check_hresult(dev->draw_primitive(gfx::pt_trianglelist, 0, static_cast<uint32_t>(count / 3)), "rain",
                      __LINE__);
    // Fixed values are set back here, not the ones in force before render ran.
    dev->set_render_state(gfx::rs_zenable, 1);
    dev->set_render_state(gfx::rs_cullmode, static_cast<uint32_t>(cull_mode));
    dev->set_render_state(gfx::rs_ambient, 0);
    check_hresult(dev->set_transform(gfx::ts_projection, main_camera.projection), "rain", __LINE__);
}
