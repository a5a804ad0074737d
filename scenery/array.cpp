/*
 * Keeps a field of camera-facing quads around a frame. create_buffers builds one six-vertex quad
 * and places up to max_instances offsets around the frame's world position, with heights from the
 * land; scatter rescales or extends them after count or radius change, and follow_viewer wraps
 * them around viewer_offset and shifts the frame once the viewer drifts past recentre_distance.
 * animate steps a per-instance oscillator (bob_displacement, bob_velocity) that the draw paths
 * turn into a tilt of each quad's up axis. render saves every device state it changes, draws per
 * instance or as one batch, then restores them. The static sea, current and batched values are
 * shared by all fields.
 */
#include "scenery/array.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "scenery/land_access.h"
#include "state/weather_state.h"
#include "core/clock.h"
#include "core/log.h"
#include "graphics/camera.h"
#include "graphics/d3d_app.h"
#include "graphics/render_state.h"
#include "graphics/texture_cache.h"
#include "platform/crand.h"

// Shared by every field; tilt_for reads these for instances whose world height is below 0.
float array::sea_value_x = 0.0f;
float array::sea_value_z = 0.0f;
float array::current_x = 0.0f;
float array::current_z = 0.0f;
// Read by render on every draw: true picks draw_batched, false picks draw_instances.
bool array::batched = true;

namespace {

// A random offset in about -r..r from the program's generator.
float random_offset(float r) { return (1.0f - static_cast<float>(crt::rand()) * 2.0f / 32767.0f) * r; }

// How far the field may drift from the viewer before it recentres.
constexpr float recentre_distance = 100.0f;

// Puts the same 8-bit value in red, green and blue with full alpha, so g must stay within 0..255:
// grey(255) is 0xFFFFFFFF and grey(100) is 0xFF646464.
uint32_t grey(uint32_t g) { return 0xFF000000u | g << 16 | g << 8 | g; }

// The camera's rotation without scale: quads drawn with it face the eye.
mat4 billboard_rotation() {
    mat4 r;
    for (int i = 0; i < 3; ++i) {
        // Normalising each of the camera's first three rows drops its scale; draw_batched reads
        // them as right, up and back.
        vec3 axis = vec3_normalize(vec3{main_camera.world.m[i][0], main_camera.world.m[i][1], main_camera.world.m[i][2]});
        r.m[i][0] = axis.x;
        r.m[i][1] = axis.y;
        r.m[i][2] = axis.z;
    }
    return r;
}

}  // namespace

array::array() {
    // A starting value; create_buffers only ever raises it, to at least 1.5 × radius.
    view_range = 10000.0f;
    material.diffuse = {1, 1, 1, 1};
    material.ambient = {1, 1, 1, 1};
}

// Frees the vertex buffer and texture as well as what frame::release frees.
array::~array() { array::release(); }

plat::result array::create(frame* parent, array** out) { return make_frame(parent, out); }

float array::ground(float x, float z) {
    float h = 0.0f;
    // A failed lookup counts as height 0, which the dry test in create_buffers treats as above
    // water.
    return get_elevation(x, z, &h) ? h : 0.0f;
}

vec3 array::instance_world(int32_t i) const {
    const vec3 p = world_position();
    // An out-of-range index reads the nearest valid slot instead of running past offsets.
    const vec3& o = offsets[std::clamp(i, 0, max_instances - 1)];
    return {p.x + o.x, p.y + o.y, p.z + o.z};
}

void array::release() {
    frame::release();
    if (vertex_buffer) {
        vertex_buffer->release();
        vertex_buffer = nullptr;
    }
    if (texture)
        release_texture(&texture);
    // Nulled in every case, so a second release (for example from the destructor) does not free
    // the texture twice.
    texture = nullptr;
}

void array::build_quad() {
    // The quad is centred in x and stands on y = 0: width 100 and height 100 give corners from
    // (-50, 0) to (50, 100), so each instance rests on its anchor point.
    const float w = quad_width * 0.5f, h = quad_height;
    const uint32_t white = 0xFFFFFFFFu;
    const vertex top_left{-w, h, 0, white, 0, 0}, top_right{w, h, 0, white, 1, 0};
    const vertex bottom_left{-w, 0, 0, white, 0, 1}, bottom_right{w, 0, 0, white, 1, 1};
    // Two triangles, TL-TR-BL and BR-BL-TR; render turns culling off, so their winding does not
    // matter.
    const vertex q[6] = {top_left, top_right, bottom_left, bottom_right, bottom_left, top_right};
    // quad_ is filled even without a vertex buffer, because draw_batched builds its vertices from
    // it.
    std::copy(q, q + 6, quad_);
    if (!vertex_buffer)
        return;
    void* data = nullptr;
    // Offset and size 0 lock the whole buffer; the vertices are copied only if the lock succeeded
    // and gave a pointer.
    if (check_hresult(vertex_buffer->lock(0, 0, &data, 0), "array", __LINE__) && data) {
        std::copy(q, q + 6, static_cast<vertex*>(data));
        vertex_buffer->unlock();
    }
}

bool array::create_buffers(const char* texture_name) {
    // Any earlier buffer and texture are dropped first, so this may be called again on a live
    // field.
    array::release();
    bool made = false;
    if (d3d_device &&
        check_hresult(d3d_device->create_vertex_buffer(6 * sizeof(vertex), 0, fvf, gfx::pool_managed, &vertex_buffer),
                      "array", __LINE__) &&
        vertex_buffer) {
        made = true;
    } else {
        vertex_buffer = nullptr;
    }
    // Runs whether or not the buffer was made, so quad_ always holds the current size.
    build_quad();
    // For example radius 100 raises a view range below 150 to 150.
    view_range = std::max(view_range, 1.5f * radius);
    // Keeps count within 0..max_instances so the loops below stay inside the arrays.
    count = std::clamp(count, 0, max_instances);
    const vec3 p = world_position();
    for (int32_t i = 0; i < count; ++i) {
        const float x = random_offset(radius), z = random_offset(radius);
        const float y = ground(p.x + x, p.z + z);
        offsets[i] = {x, y, z};
        // Random starting displacement and velocity put the instances out of step with each other.
        bob_displacement[i] = random_offset(0.5f);
        bob_velocity[i] = random_offset(0.5f);
        if (dry && y < 0.0f) {
            // Drawn again in the same slot: a dry field ends with fewer
            // instances rather than any under water.
            --count;
            --i;
        }
    }
    // placed_count marks how many slots hold positions; scatter uses it to tell old slots from new
    // ones.
    placed_count = count;
    previous_radius = radius;
    // The offsets lie in a square of half side radius, whose corners are about 1.41 × radius away,
    // so 1.5 × radius encloses every anchor point.
    local_radius = world_radius = 1.5f * radius;
    if (texture_name && texture_name[0]) {
        // Black around the picture is transparent (1-bit alpha).
        std::string name = texture_name;
        // A result of 0 counts as failure; the field is then drawn without a texture.
        if (load_texture(name, &texture, 1, true) == 0)
            texture = nullptr;
    }
    return made;
}

void array::scatter() {
    // Nothing moves while the field is out of range or empty; placed_count and previous_radius
    // stay as they were.
    if (count <= 0 || !in_range)
        return;
    count = std::min(count, max_instances);
    // Scale for existing slots: radius 200 after 100 gives k = 2, moving an offset (30, -40) to
    // (60, -80); the max keeps a zero or tiny old radius from dividing by near zero.
    const float k = radius / std::max(1.0f, previous_radius);
    const vec3 p = world_position();
    for (int32_t i = 0; i < count; ++i) {
        vec3& o = offsets[i];
        if (i < placed_count) {
            o.x *= k;
            o.z *= k;
        } else {
            o.x = random_offset(radius);
            o.z = random_offset(radius);
        }
        // Heights are stored relative to the frame's own height, so instance_world adds p.y back.
        o.y = ground(p.x + o.x, p.z + o.z) - p.y;
    }
    placed_count = count;
    previous_radius = radius;
}

void array::set_color(float r, float g, float b, float a) {
    // Inputs run 0..255: (255, 128, 0, 255) gives about (1, 0.5, 0, 1).
    material.diffuse = {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f};
    material.ambient = material.diffuse;
}

void array::follow_viewer() {
    if (count <= 0 || !in_range) {
        // Out of range or empty: the frame just follows the viewer and no instance is touched.
        move_by(viewer_offset.x, viewer_offset.y, viewer_offset.z);
        viewer_offset = {0.0f, 0.0f, 0.0f};
        return;
    }
    count = std::min(count, max_instances);
    const vec3 p = world_position();
    // An instance leaving one side reappears on the other: radius 100 and viewer_offset.x 30 bound
    // x to -70..130, so x = -75 becomes 125. Each call moves an instance at most one span per
    // axis.
    const float span = 2.0f * radius;
    for (int32_t i = 0; i < count; ++i) {
        vec3& o = offsets[i];
        bool wrapped = false;
        if (o.x < viewer_offset.x - radius) {
            o.x += span;
            wrapped = true;
        } else if (o.x > viewer_offset.x + radius) {
            o.x -= span;
            wrapped = true;
        }
        if (o.z < viewer_offset.z - radius) {
            o.z += span;
            wrapped = true;
        } else if (o.z > viewer_offset.z + radius) {
            o.z -= span;
            wrapped = true;
        }
        // Only moved instances look up the ground again.
        if (wrapped)
            o.y = ground(p.x + o.x, p.z + o.z) - p.y;
    }
    // Every slot, used or not, is shifted back by the offset while the frame moves forward by it,
    // so world positions stay the same and viewer_offset returns to zero.
    if (vec3_length(viewer_offset) > recentre_distance) {
        for (vec3& o : offsets) {
            o.x -= viewer_offset.x;
            o.y -= viewer_offset.y;
            o.z -= viewer_offset.z;
        }
        move_by(viewer_offset.x, viewer_offset.y, viewer_offset.z);
        viewer_offset = {0.0f, 0.0f, 0.0f};
    }
}

void array::animate() {
    if (in_range && count > 0 && bobbing) {
        const float dt = smoothed_step;
        const int32_t n = std::min(count, max_instances);
        for (int32_t i = 0; i < n; ++i) {
            // An oscillator of unit frequency stepped velocity first: d = 0.5, v = 0 and dt = 0.1
            // give v = -0.05, then d = 0.495. Updating velocity before displacement keeps the
            // swing from growing over time.
            bob_velocity[i] -= bob_displacement[i] * dt;
            bob_displacement[i] += bob_velocity[i] * dt;
        }
    }
    // Runs whether or not the field bobs, so children still animate.
    frame::animate();
}

void array::render() {
    frame::render();
    // Returns only after frame::render, so children are still drawn when the field itself is
    // skipped.
    if (count <= 0 || !in_range || !vertex_buffer || !d3d_device || !main_camera.sphere_visible(this))
        return;
    gfx::device* d = d3d_device;
    // Every state touched here is put back as it was found.
    constexpr uint32_t touched[] = {gfx::rs_cullmode, gfx::rs_ambient, gfx::rs_destblend, gfx::rs_fogcolor,
                                    gfx::rs_specularenable};
    uint32_t saved[std::size(touched)];
    for (size_t i = 0; i < std::size(touched); ++i)
        saved[i] = d->get_render_state(touched[i]);
    mat4 saved_world;
    d->get_transform(gfx::ts_world, saved_world);
    const gfx::material saved_material = d->get_material();
    gfx::texture* saved_texture = d->get_texture(0);
    const uint32_t saved_fvf = d->get_fvf();

    d->set_render_state(gfx::rs_cullmode, gfx::cull_none);
    // At night the ambient is full white; otherwise it is half of fog_color's lowest byte, e.g.
    // 200 gives grey(100).
    d->set_render_state(gfx::rs_ambient, night ? grey(255) : grey((fog_color >> 1) & 127));
    if (additive) {
        // The destination blend of one adds each quad's colour to what lies behind it; fog is
        // black and ambient full white in this mode, and specular is off.
        d->set_render_state(gfx::rs_destblend, gfx::blend_one);
        d->set_render_state(gfx::rs_fogcolor, 0);
        d->set_render_state(gfx::rs_ambient, grey(255));
        d->set_render_state(gfx::rs_specularenable, 0);
    }
    check_hresult(d->set_material(material), "array", __LINE__);
    check_hresult(d->set_texture(0, texture), "array", __LINE__);
    // One rotation is shared by every instance, so all quads face the camera the same way.
    const mat4 billboard = billboard_rotation();
    if (batched)
        draw_batched(billboard);
    else
        draw_instances(billboard);

    // Restores the states in the same order they were saved.
    for (size_t i = 0; i < std::size(touched); ++i)
        d->set_render_state(touched[i], saved[i]);
    d->set_transform(gfx::ts_world, saved_world);
    d->set_material(saved_material);
    d->set_texture(0, saved_texture);
    d->set_fvf(saved_fvf);
}

namespace {

// The up axis of a bobbing instance: tilted by the water at the viewer for
// one on the water, by the wind for one on land.
vec3 tilt_for(float height, float displacement) {
    // Negative world height counts as water: sea values 2 and current 0 give tx = 0.5, and
    // displacement 0.2 scales it to 0.6. On land wind_x 10 with displacement 0.5 gives 1.0 × 10 ×
    // 0.05 = 0.5.
    if (height < 0.0f) {
        const float tx = std::clamp(array::sea_value_x * 0.25f + array::current_x * 0.25f, -1.0f, 1.0f);
        const float tz = std::clamp(array::sea_value_z * 0.25f + array::current_z * 0.25f, -1.0f, 1.0f);
        return {(displacement + 1.0f) * tx, 0.0f, (displacement + 1.0f) * tz};
    }
    return {(displacement + 0.5f) * wind_x * 0.05f, 0.0f, (displacement + 0.5f) * wind_z * 0.05f};
}

}  // namespace

void array::draw_instances(const mat4& billboard) {
    gfx::device* d = d3d_device;
    check_hresult(d->set_stream_source(0, vertex_buffer, 0, sizeof(vertex)), "array", __LINE__);
    check_hresult(d->set_fvf(fvf), "array", __LINE__);
    const int32_t n = std::min(count, max_instances);
    mat4 m = billboard;
    for (int32_t i = 0; i < n; ++i) {
        const vec3 w = instance_world(i);
        // m is reused across instances, so the up row is reset to the untilted axis before this
        // instance's tilt is added.
        m.m[1][0] = billboard.m[1][0];
        m.m[1][2] = billboard.m[1][2];
        if (bobbing) {
            const vec3 t = tilt_for(w.y, bob_displacement[i]);
            m.m[1][0] += t.x;
            m.m[1][2] += t.z;
        }
        // The fourth row carries the translation, placing the quad at the instance's world
        // position.
        m.m[3][0] = w.x;
        m.m[3][1] = w.y;
        m.m[3][2] = w.z;
        d->set_transform(gfx::ts_world, m);
        d->draw_primitive(gfx::pt_trianglelist, 0, 2);
    }
}

void array::draw_batched(const mat4& billboard) {
    gfx::device* d = d3d_device;
    // Shared by every field; resize keeps the capacity it has reached, so it stops reallocating
    // once it has grown to the largest field.
    static std::vector<vertex> batch;
    const int32_t n = std::min(count, max_instances);
    batch.resize(static_cast<size_t>(n) * 6);
    vec3 right{billboard.m[0][0], billboard.m[0][1], billboard.m[0][2]};
    vec3 back{billboard.m[2][0], billboard.m[2][1], billboard.m[2][2]};
    for (int32_t i = 0; i < n; ++i) {
        const vec3 w = instance_world(i);
        vec3 up{billboard.m[1][0], billboard.m[1][1], billboard.m[1][2]};
        if (bobbing) {
            const vec3 t = tilt_for(w.y, bob_displacement[i]);
            up.x += t.x;
            up.z += t.z;
        }
        vertex* out = &batch[static_cast<size_t>(i) * 6];
        for (int k = 0; k < 6; ++k) {
            const vertex& q = quad_[k];
            out[k] = q;
            // Each corner becomes x·right + y·up + z·back + the instance position, the same result
            // the per-instance world matrix gives.
            out[k].x = q.x * right.x + q.y * up.x + q.z * back.x + w.x;
            out[k].y = q.x * right.y + q.y * up.y + q.z * back.y + w.y;
            out[k].z = q.x * right.z + q.y * up.z + q.z * back.z + w.z;
        }
    }
    // The vertices are already in world space, so the world transform is the identity.
    d->set_transform(gfx::ts_world, mat4_identity());
    check_hresult(d->set_fvf(fvf), "array", __LINE__);
    // Two triangles per instance: 512 instances draw 1024 triangles from 3072 vertices.
    if (n > 0)
        d->draw_primitive_up(gfx::pt_trianglelist, static_cast<uint32_t>(n) * 2, batch.data(), sizeof(vertex));
}
