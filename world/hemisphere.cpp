/*
 * Builds and draws an unlit sky mesh of concentric rings. It is either a dome (y = 1 - r) with a
 * skirt below the horizon, or, in glow mode, a disc facing along z (z = 1 - r) whose grey falls
 * from the centre outwards. init writes the vertices into one buffer, and set_colours rewrites
 * their colours only when the packed colour changes. render draws them additively, with fog off
 * for the glow or pushed out to dome_fog_distance for the dome, then sets the device states back.
 */
#include "world/hemisphere.h"

#include <cmath>

#include "core/log.h"
#include "core/options.h"
#include "graphics/d3d_app.h"
#include "graphics/render_state.h"

namespace {

constexpr double pi = 3.14159265358979323846;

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

// 0.5 gives 127; only the low 8 bits are kept.
uint32_t channel(float v) { return static_cast<uint32_t>(truncate(v * 255.0f)) & 255u; }

uint32_t grey(int32_t g) {
    const uint32_t c = static_cast<uint32_t>(g) & 255u;
    // Opaque, with the grey in red, green and blue: 127 gives 0xFF7F7F7F.
    return 0xFF000000u | c << 16 | c << 8 | c;
}

}  // namespace

hemisphere::hemisphere() {
    material.diffuse = {1, 1, 1, 1};
    material.ambient = {1, 1, 1, 1};
}

hemisphere::~hemisphere() { hemisphere::release(); }

int32_t hemisphere::ring_grey_inner(int i) {
    // For the inner grey of ring i, i = 0 gives sin(0.5 pi) = 1, so 127, and i = 5 gives 63.
    return static_cast<int32_t>((std::sin((0.5 - 0.1 * i) * pi) * 0.5 + 0.5) * 127.0);
}

int32_t hemisphere::ring_grey_outer(int i) {
    // The outer grey equals the next ring's inner grey, so neighbouring rings match in colour;
    // ring 0's outer edge is 123.
    return static_cast<int32_t>((std::sin((0.4 - 0.1 * i) * pi) * 0.5 + 0.5) * 127.0);
}

void hemisphere::release() {
    frame::release();
    if (vertex_buffer) {
        vertex_buffer->release();
        vertex_buffer = nullptr;
    }
    vertex_count = 0;
}

bool hemisphere::init() {
    hemisphere::release();
    // last_colour is reset, so the next set_colours call compares against 0 after a rebuild.
    last_colour = 0;
    if (!d3d_device)
        return false;
    if (!check_hresult(d3d_device->create_vertex_buffer(buffer_bytes, 0, fvf, gfx::pool_managed, &vertex_buffer),
                       "hemis", __LINE__)) {
        vertex_buffer = nullptr;
        return false;
    }
    void* data = nullptr;
    if (!check_hresult(vertex_buffer->lock(0, 0, &data, 0), "hemis", __LINE__) || !data)
        return true;
    vertex* v = static_cast<vertex*>(data);
    const uint32_t capacity = buffer_bytes / sizeof(vertex);
    uint32_t n = 0;
    auto put = [&](float x, float y, float z, uint32_t colour) {
        // Vertices past buffer_bytes / sizeof(vertex) are dropped, so too many rings or segments
        // shorten the mesh instead of overrunning the buffer.
        if (n < capacity)
            v[n++] = {x, y, z, colour};
    };
    const float step = static_cast<float>(2.0 * pi / segment_count);
    float r0 = 0.0f;
    for (int i = 0; i < ring_count; ++i, r0 += 0.1f) {
        const float r1 = r0 + 0.1f;
        const uint32_t c0 = glow ? grey(ring_grey_inner(i)) : initial_dome_colour;
        const uint32_t c1 = glow ? grey(ring_grey_outer(i)) : initial_dome_colour;
        float a = 0.0f;
        for (int j = 0; j < segment_count; ++j) {
            const float a2 = a + step;
            auto q = [&](float angle, float r, uint32_t colour) {
                if (glow)
                    put(std::cos(angle) * r, std::sin(angle) * r, 1.0f - r, colour);
                else
                    put(std::cos(angle) * r, 1.0f - r, std::sin(angle) * r, colour);
            };
            // Each segment is two triangles whose vertices alternate inner and outer radius.
            // set_colours relies on this order, giving even slots the inner grey and odd slots the
            // outer.
            q(a, r0, c0);
            q(a, r1, c1);
            q(a2, r0, c0);
            q(a2, r1, c1);
            q(a2, r0, c0);
            q(a, r1, c1);
            a = a2;
        }
    }
    if (!glow) {
        // The skirt closes the dome below the horizon.
        float a = 0.0f;
        for (int j = 0; j < segment_count; ++j) {
            const float a2 = a + step;
            // Each skirt triangle joins two points of the unit circle at y = 0 to a point 10 below
            // the centre.
            put(std::cos(a2), 0.0f, std::sin(a2), initial_dome_colour);
            put(0.0f, -10.0f, 0.0f, initial_dome_colour);
            put(std::cos(a), 0.0f, std::sin(a), initial_dome_colour);
            a = a2;
        }
    }
    vertex_count = n;
    vertex_buffer->unlock();
    return true;
}

void hemisphere::set_colours(float r, float g, float b, float a) {
    const uint32_t packed = static_cast<uint32_t>(truncate(a * 255.0f)) * 0x1000000u + channel(r) * 0x10000u +
                            channel(g) * 0x100u + channel(b);
    // An unchanged colour returns before locking, so calling this every frame costs nothing until
    // the colour moves; recolour_locks counts the locks that do happen.
    if (packed == last_colour)
        return;
    void* data = nullptr;
    if (vertex_buffer && vertex_count > 0) {
        ++recolour_locks;
        if (check_hresult(vertex_buffer->lock(0, 0, &data, 0), "hemis", __LINE__) && data) {
            vertex* v = static_cast<vertex*>(data);
            if (!glow) {
                // The dome takes the packed colour, alpha included, at every vertex.
                for (uint32_t k = 0; k < vertex_count; ++k)
                    v[k].colour = packed;
            } else {
                auto scaled = [](int32_t grey_level, float r_, float g_, float b_) {
                    const float l = static_cast<float>(grey_level);
                    // In glow mode each ring's grey is scaled by r, g and b, with alpha forced
                    // opaque: grey 127 with r = 0.5 gives red 63.
                    return 0xFF000000u | (static_cast<uint32_t>(truncate(l * r_)) & 255u) << 16 |
                           (static_cast<uint32_t>(truncate(l * g_)) & 255u) << 8 |
                           (static_cast<uint32_t>(truncate(l * b_)) & 255u);
                };
                uint32_t k = 0;
                for (int i = 0; i < ring_count; ++i) {
                    const uint32_t inner = scaled(ring_grey_inner(i), r, g, b);
                    const uint32_t outer = scaled(ring_grey_outer(i), r, g, b);
                    for (int j = 0; j < segment_count * 6 && k < vertex_count; ++j, ++k)
                        v[k].colour = (j % 2 == 0) ? inner : outer;
                }
            }
            vertex_buffer->unlock();
        }
    }
    last_colour = packed;
}

void hemisphere::render() {
    frame::render();
    if (!enabled || !d3d_device)
        return;
    gfx::device* d = d3d_device;
    check_hresult(d->set_transform(gfx::ts_world, world), "hemis", __LINE__);
    d->set_render_state(gfx::rs_cullmode, gfx::cull_none);
    d->set_render_state(gfx::rs_lighting, 0);
    d->set_render_state(gfx::rs_destblend, gfx::blend_one);
    d->set_render_state(gfx::rs_zenable, sky_depth_state());
    auto set_fog_range = [&](float distance) {
        // Exponential fog takes a density derived from the distance; linear fog takes a range from
        // 0 to it.
        if (options.exponential_fog) {
            d->set_render_state(gfx::rs_fogdensity, gfx::float_bits(2.3f / distance));
        } else {
            d->set_render_state(gfx::rs_fogstart, gfx::float_bits(0.0f));
            d->set_render_state(gfx::rs_fogend, gfx::float_bits(distance));
        }
    };
    // The glow is drawn without fog. The dome is drawn with fog reaching dome_fog_distance, which
    // is reset to fog_distance once drawn.
    if (glow)
        d->set_render_state(gfx::rs_fogenable, 0);
    else
        set_fog_range(dome_fog_distance);
    if (vertex_buffer && vertex_count >= 3) {
        check_hresult(d->set_material(material), "hemis", __LINE__);
        check_hresult(d->set_texture(0, nullptr), "hemis", __LINE__);
        check_hresult(d->set_stream_source(0, vertex_buffer, 0, sizeof(vertex)), "hemis", __LINE__);
        check_hresult(d->set_fvf(fvf), "hemis", __LINE__);
        check_hresult(d->draw_primitive(gfx::pt_trianglelist, 0, vertex_count / 3), "hemis", __LINE__);
    }
    // States are set back to fixed values, not to those found on entry.
    d->set_render_state(gfx::rs_cullmode, static_cast<uint32_t>(cull_mode));
    d->set_render_state(gfx::rs_lighting, 1);
    d->set_render_state(gfx::rs_destblend, gfx::blend_invsrcalpha);
    d->set_render_state(gfx::rs_zenable, 1);
    if (glow)
        d->set_render_state(gfx::rs_fogenable, 1);
    else
        set_fog_range(fog_distance);
}
