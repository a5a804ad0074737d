/*
 * Runs the particle effects of a sprinkle in one of several modes chosen by its flags. load builds
 * a managed vertex buffer to suit the mode: a fixed flame mesh with sprite cells, a single spray
 * quad, or 512 random points. Point modes move their particles inside that locked buffer. Flame
 * and spray keep them in the position and velocity arrays and redraw fixed quads per particle with
 * their own world transform. The updates share offset, previous_offset and the frame position,
 * which move_by shifts toward the emitter. The owner sets a flag, calls load (then reset or emit
 * for a burst or splash) and then the mode's update once per frame before render.
 */
#include "world/sprinkle.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>
#include <string>

#include "state/weather_state.h"
#include "world/sea_access.h"
#include "core/clock.h"
#include "core/log.h"
#include "graphics/camera.h"
#include "graphics/d3d_app.h"
#include "graphics/render_state.h"
#include "graphics/texture_cache.h"
#include "platform/crand.h"

namespace {

constexpr float pi = 3.14159265358979f;
constexpr float gravity = 9.81f;
// Beyond this distance a parentless frame jumps to the emitter, and the stored particles shift
// back by the same amount so their world positions stay put.
constexpr float recentre_distance = 100.0f;
// The flame mesh uses 35 quads (3 core quads plus two sets of 16 sprite cells), which is 210
// vertices. The spray buffer needs only one quad of 6 vertices.
constexpr int flame_vertices = 256, spray_vertices = 16;

// Scales crt::rand() by 1/32767. Callers map the result to other ranges, such as 1 - 2r for a
// signed value.
float unit_rand() { return static_cast<float>(crt::rand()) / 32767.0f; }

// Callers read row 3 as the translation and rows 0, 1 and 2 as the emitter's x, y and z axes.
vec3 row3(const mat4& m, int r) { return {m.m[r][0], m.m[r][1], m.m[r][2]}; }

// Clamps to a colour byte, for example 300 becomes 255 and -5 becomes 0.
uint8_t clamp_byte(int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

// Truncation that keeps huge or broken values in an int's range.
int trunc_int(float f) {
    // A NaN fails this test and gives 0. A value at or below -2e9, including -inf, gives
    // -2000000000. For example, 3.7 gives 3, -3.7 gives -3 and +inf gives 2000000000.
    if (!(f > -2.0e9f))
        return f != f ? 0 : -2000000000;
    return f < 2.0e9f ? static_cast<int>(f) : 2000000000;
}

// Two triangles over the corners (0,0) (1,0) (1,1) (0,1) of a quad.
template <class P, class T>
void put_quad(sprinkle::textured_vertex* out, P pos, T uv) {
    // The two triangles (0,0)(1,0)(1,1) and (1,1)(0,1)(0,0) share the diagonal. The pos and uv
    // callbacks turn each corner's flags into a position and texture coordinates.
    static constexpr int order[6][2] = {{0, 0}, {1, 0}, {1, 1}, {1, 1}, {0, 1}, {0, 0}};
    for (int i = 0; i < 6; ++i) {
        const vec3 p = pos(order[i][0], order[i][1]);
        float u, v;
        uv(order[i][0], order[i][1], u, v);
        out[i] = {p.x, p.y, p.z, u, v};
    }
}

float sea_level() {
    const float* level = get_sea_level_ptr();
    // With no sea level pointer the level is taken as 0.
    return level ? *level : 0.0f;
}

// The camera's billboard rotation (pitch, then heading) placed at a point.
mat4 billboard(bool upright, const vec3& at) {
    // An upright billboard uses only the heading, so the quad stays vertical. Otherwise pitch and
    // heading face the quad fully toward the camera. Row 3 is then overwritten with the point.
    mat4 m = upright ? main_camera.heading_matrix : main_camera.pitch_matrix * main_camera.heading_matrix;
    m.m[3][0] = at.x;
    m.m[3][1] = at.y;
    m.m[3][2] = at.z;
    m.m[3][3] = 1.0f;
    return m;
}

// The updates return early when the emitter holds NaN or infinity, so offset and the frame
// position are never computed from it.
bool finite_matrix(const mat4& m) {
    for (auto& r : m.m)
        for (float f : r)
            if (!std::isfinite(f))
                return false;
    return true;
}

}  // namespace

plat::result create_sprinkle(sprinkle** out) { return make_frame<sprinkle>(nullptr, out); }

// The emitter starts as the frame's own world transform, so the emitter-based updates have a
// usable matrix before the owner sets one.
sprinkle::sprinkle() { emitter = world; }

// The qualified call runs this class's release without virtual dispatch during destruction.
sprinkle::~sprinkle() { sprinkle::release(); }

// Each handle is nulled after release, so calling this again (load does so first, then the
// destructor) releases nothing twice.
void sprinkle::release() {
    frame::release();
    if (vertex_buffer) {
        vertex_buffer->release();
        vertex_buffer = nullptr;
    }
    for (auto& t : textures) {
        if (t)
            release_texture(&t);
        t = nullptr;
    }
}

void sprinkle::load(const char* name) {
    sprinkle::release();
    // Without a device nothing is built, and render later returns early on the null buffer.
    if (!d3d_device)
        return;
    const float s = size;
    // A failed load leaves the slot null.
    auto load_one = [](const std::string& file, gfx::texture** out, int kind) {
        std::string n = file;
        if (load_texture(n, out, kind, true) == 0)
            *out = nullptr;
    };
    void* data = nullptr;
    // The flame buffer holds quad 0, a square of side s in the xy plane using the upper-middle
    // texture area. Quads 1 and 2 are two crossed planes running along z from -3s to s in the
    // lower texture half. Quads 3 to 18 and 19 to 34 are sprite cells.
    if (flame) {
        if (!check_hresult(d3d_device->create_vertex_buffer(flame_vertices * sizeof(textured_vertex), 0,
                                                            textured_fvf, gfx::pool_managed, &vertex_buffer),
                           "sprinkle", __LINE__)) {
            // After a failure the textures stay unloaded and render returns early, because the
            // buffer is null.
            vertex_buffer = nullptr;
            return;
        }
        if (check_hresult(vertex_buffer->lock(0, 0, &data, 0), "sprinkle", __LINE__) && data) {
            auto* v = static_cast<textured_vertex*>(data);
            // Clears the vertices past the 210 that are written.
            std::memset(v, 0, flame_vertices * sizeof(textured_vertex));
            const float h = 0.5f * s;
            put_quad(v, [&](int a, int b) { return vec3{a ? h : -h, b ? -h : h, 0.0f}; },
                     [](int a, int b, float& u, float& tv) { u = a ? 0.75f : 0.25f; tv = b ? 0.5f : 0.0f; });
            put_quad(v + 6, [&](int a, int b) { return vec3{b ? h : -h, 0.0f, a ? s : -3.0f * s}; },
                     [](int a, int b, float& u, float& tv) { u = a ? 1.0f : 0.0f; tv = b ? 1.0f : 0.5f; });
            put_quad(v + 12, [&](int a, int b) { return vec3{0.0f, b ? h : -h, a ? s : -3.0f * s}; },
                     [](int a, int b, float& u, float& tv) { u = a ? 1.0f : 0.0f; tv = b ? 1.0f : 0.5f; });
            for (int set = 0; set < 2; ++set) {
                // Set 0 has a half side of 5s and set 1 of 10s; with the default size of 0.2 that
                // is 1.0 and 2.0.
                const float half = (set ? 10.0f : 5.0f) * s;
                for (int k = 0; k < 16; ++k) {
                    // Cell k samples the 4x4 atlas at column k%4 and row k/4. For example, k=6
                    // covers u 0.5 to 0.75 and v 0.25 to 0.5.
                    const float col = static_cast<float>(k % 4) * 0.25f, rw = static_cast<float>(k / 4) * 0.25f;
                    // Cell k of set 0 starts at vertex (k+3)*6 and of set 1 at (k+19)*6, which is
                    // where render looks for it.
                    put_quad(v + (k + (set ? 19 : 3)) * 6,
                             [&](int a, int b) { return vec3{a ? half : -half, b ? -half : half, 0.0f}; },
                             [&](int a, int b, float& u, float& tv) {
                                 u = col + (a ? 0.25f : 0.0f);
                                 tv = rw + (b ? 0.25f : 0.0f);
                             });
                }
            }
            vertex_buffer->unlock();
        }
        if (name) {
            const char* slash = std::strrchr(name, '\\');
            // The folder is the text before the last backslash. Without a backslash it is empty,
            // and the names start with a backslash.
            const std::string folder = slash ? std::string(name, static_cast<size_t>(slash - name)) : std::string();
            // Render uses slot 0 for flying flames, slots 1 and 2 for sprites in states 1 and 2,
            // and slot 3 for the other states. That is why blast.bmp is loaded twice, with kinds 2
            // and 3.
            load_one(folder + "\\flame.bmp", &textures[0], 3);
            load_one(folder + "\\splash.bmp", &textures[1], 2);
            load_one(folder + "\\blast.bmp", &textures[2], 2);
            load_one(folder + "\\blast.bmp", &textures[3], 3);
        }
        return;
    }
    // Spray needs one quad of side s with the full texture. Render redraws it once per particle
    // through a billboard transform.
    if (spray) {
        if (!check_hresult(d3d_device->create_vertex_buffer(spray_vertices * sizeof(textured_vertex), 0,
                                                            textured_fvf, gfx::pool_managed, &vertex_buffer),
                           "sprinkle", __LINE__)) {
            vertex_buffer = nullptr;
            return;
        }
        if (check_hresult(vertex_buffer->lock(0, 0, &data, 0), "sprinkle", __LINE__) && data) {
            auto* v = static_cast<textured_vertex*>(data);
            std::memset(v, 0, spray_vertices * sizeof(textured_vertex));
            const float h = 0.5f * s;
            put_quad(v, [&](int a, int b) { return vec3{a ? h : -h, b ? -h : h, 0.0f}; },
                     [](int a, int b, float& u, float& tv) { u = a ? 1.0f : 0.0f; tv = b ? 1.0f : 0.0f; });
            vertex_buffer->unlock();
        }
        if (name)
            load_one(name, &textures[0], 2);
        return;
    }
    // Point modes start with 512 opaque white points spread evenly through a cube of half side
    // spread. drift uses this cloud as it is, while reset and emit overwrite it for a burst or
    // splash.
    if (!check_hresult(d3d_device->create_vertex_buffer(max_points * sizeof(point_vertex), 0, point_fvf,
                                                        gfx::pool_managed, &vertex_buffer),
                       "sprinkle", __LINE__)) {
        vertex_buffer = nullptr;
        return;
    }
    if (check_hresult(vertex_buffer->lock(0, 0, &data, 0), "sprinkle", __LINE__) && data) {
        auto* v = static_cast<point_vertex*>(data);
        for (int i = 0; i < max_points; ++i) {
            const float x = (1.0f - 2.0f * unit_rand()) * spread;
            const float y = (1.0f - 2.0f * unit_rand()) * spread;
            const float z = (1.0f - 2.0f * unit_rand()) * spread;
            v[i] = {x, y, z, 0xFFFFFFFFu};
        }
        vertex_buffer->unlock();
    }
    if (name)
        load_one(name, &textures[0], 2);
    // A trail parks its points out of sight, so nothing shows until spawn lays puffs.
    if (trail)
        park();
}

void sprinkle::reset() {
    void* data = nullptr;
    // The buffer holds 512 points whatever the owner left in the count.
    const int n = std::clamp(count, 0, max_points);
    if (vertex_buffer && !flame && !spray && check_hresult(vertex_buffer->lock(0, 0, &data, 0), "sprinkle", __LINE__) &&
        data) {
        auto* v = static_cast<point_vertex*>(data);
        for (int i = 0; i < n; ++i) {
            // The elevation p lies in -pi/2..pi/2 and the speed sp in spread..2*spread, so each
            // velocity has length sp in a random direction. For example, p=0 gives a purely
            // horizontal velocity of length sp.
            const float p = (1.0f - 2.0f * unit_rand()) * pi * 0.5f;
            const float a = (1.0f - 2.0f * unit_rand()) * 2.0f * pi;
            const float sp = (unit_rand() + 1.0f) * spread;
            velocity[i] = {sp * std::sin(a) * std::cos(p), sp * std::sin(p), sp * std::cos(a) * std::cos(p)};
            // Every point starts at the frame origin with colour 0, which is transparent until
            // advance colours it.
            v[i] = {0, 0, 0, 0};
        }
        vertex_buffer->unlock();
    }
    // The heat of 768 starts the fade, which advance cools down and uses for colour and point
    // size.
    burst = 1;
    splash = 0;
    heat = 768.0f;
}

void sprinkle::emit() {
    void* data = nullptr;
    const int n = std::clamp(count, 0, max_points);
    if (vertex_buffer && !flame && !spray && check_hresult(vertex_buffer->lock(0, 0, &data, 0), "sprinkle", __LINE__) &&
        data) {
        auto* v = static_cast<point_vertex*>(data);
        for (int i = 0; i < n; ++i) {
            // An elevation of 0..pi/2 sends every particle upward. The 0.25 factor on x and z
            // narrows the splash into a column.
            const float p = unit_rand() * pi * 0.5f;
            const float a = (1.0f - 2.0f * unit_rand()) * 2.0f * pi;
            const float sp = (unit_rand() + 1.0f) * spread;
            velocity[i] = {0.25f * sp * std::sin(a) * std::cos(p), sp * std::sin(p),
                           0.25f * sp * std::cos(a) * std::cos(p)};
            v[i] = {0, 0, 0, 0};
        }
        vertex_buffer->unlock();
    }
    burst = 0;
    splash = 1;
    heat = 768.0f;
}

void sprinkle::advance() {
    if (count <= 0 || !in_range) {
        // Heat decays by 1 - 2*smoothed_step per call, so a step of 0.016 keeps 0.968 of it.
        heat *= 1.0f - 2.0f * smoothed_step;
        return;
    }
    // The count is capped to the 512 entries that the buffer and the velocity array hold.
    count = std::min(count, max_points);
    // Gravity and drag use smoothed_step, while the position update below uses sim_step.
    const float g = gravity * smoothed_step;
    const float d = 1.0f - 2.0f * smoothed_step;
    // The heat cools also when the particles cannot be moved (no buffer,
    // a failed lock): the owner waits for it to end the effect.
    heat *= d;
    void* data = nullptr;
    if (!vertex_buffer || flame || spray || !check_hresult(vertex_buffer->lock(0, 0, &data, 0), "sprinkle", __LINE__) ||
        !data)
        return;
    auto* v = static_cast<point_vertex*>(data);
    uint32_t colors[4];
    const int h = trunc_int(heat);
    // For a splash, alpha follows the heat and stays 255 until the heat drops below 255. The four
    // greys are 255 minus daylight green*50, minus 25k. For example, a daylight green of 1.0 gives
    // 205, 180, 155 and 130.
    if (!burst) {
        const uint32_t alpha = clamp_byte(h);
        for (int k = 0; k < 4; ++k) {
            const uint32_t grey = static_cast<uint32_t>((255 - trunc_int(daylight_color[1] * 50.0f)) - 25 * k) & 0xFFu;
            colors[k] = alpha << 24 | grey << 16 | grey << 8 | grey;
        }
    } else {
        // For a burst, each of the four shades lags the heat by 64k. The clamped value r fills
        // both the alpha byte and red, and green and blue follow 128 and 256 lower. At heat 768,
        // k=0 is opaque white; at heat 300, k=1 gives hk=236, which is red 236, green 108, blue 0:
        // orange.
        for (int k = 0; k < 4; ++k) {
            const int hk = h - 64 * k;
            const uint32_t r = clamp_byte(hk), gg = clamp_byte(hk - 128), b = clamp_byte(hk - 256);
            colors[k] = r << 24 | r << 16 | gg << 8 | b;
        }
    }
    // The splash floor lies at the sea level + 0.5 in the world.
    const float floor_y = sea_level() + 0.5f - world.m[3][1];
    for (int i = 0; i < count; ++i) {
        vec3& vel = velocity[i];
        vel.x *= d;
        vel.z *= d;
        vel.y = vel.y * d - g;
        v[i].x += vel.x * sim_step;
        v[i].y += vel.y * sim_step;
        v[i].z += vel.z * sim_step;
        // The colour cycles by index, so neighbouring particles take different shades.
        v[i].color = colors[i % 4];
        if (!burst)
            v[i].y = std::max(v[i].y, floor_y);
    }
    vertex_buffer->unlock();
}

void sprinkle::park() {
    void* data = nullptr;
    const int n = std::clamp(count, 0, max_points);
    if (!vertex_buffer || flame || spray || !check_hresult(vertex_buffer->lock(0, 0, &data, 0), "sprinkle", __LINE__) ||
        !data)
        return;
    auto* v = static_cast<point_vertex*>(data);
    for (int i = 0; i < n; ++i) {
        v[i].x = 0.0f;
        // The points go 1000 units below the frame origin.
        v[i].y = -1000.0f;
        v[i].z = 0.0f;
    }
    vertex_buffer->unlock();
}

void sprinkle::drift() {
    // A non-finite offset would reach move_by and the point coordinates, so the call is skipped.
    if (!std::isfinite(offset.x) || !std::isfinite(offset.y) || !std::isfinite(offset.z))
        return;
    void* data = nullptr;
    if (count <= 0 || !in_range) {
        // While inactive, the frame follows the offset completely.
        move_by(offset.x, offset.y, offset.z);
        offset = {};
    } else if (vertex_buffer && !flame && !spray &&
               check_hresult(vertex_buffer->lock(0, 0, &data, 0), "sprinkle", __LINE__) && data) {
        count = std::min(count, max_points);
        auto* v = static_cast<point_vertex*>(data);
        const float sp = spread;
        // When the offset is more than spread from the frame, the frame moves by the offset's
        // whole multiples of spread, since fmod truncates toward zero. For example, with spread 4
        // and offset (9,0,-5), whole is (8,0,-4) and offset becomes (1,0,-1). The points shift
        // with the frame only when whole is shorter than 2*spread; larger moves are left to the
        // wrap below.
        if (sp > 0.0f && vec3_length(offset) > sp && !parent) {
            const vec3 whole{offset.x - std::fmod(offset.x, sp), offset.y - std::fmod(offset.y, sp),
                             offset.z - std::fmod(offset.z, sp)};
            if (vec3_length(whole) < 2.0f * sp)
                for (auto& p : std::span<point_vertex>(v, max_points)) {
                    p.x -= whole.x;
                    p.y -= whole.y;
                    p.z -= whole.z;
                }
            move_by(whole.x, whole.y, whole.z);
            offset = offset - whole;
            previous_offset = previous_offset - whole;
        }
        // Under water the cloud moves with the water current. Above it, the cloud moves with the
        // wind and sinks by fall_speed.
        const vec3 step = underwater ? vec3{current_x * sim_step, 0.0f, current_z * sim_step}
                                     : vec3{wind_x * sim_step, -fall_speed * sim_step, wind_z * sim_step};
        for (int i = 0; i < count; ++i) {
            float* c[3] = {&v[i].x, &v[i].y, &v[i].z};
            const float o[3] = {offset.x, offset.y, offset.z};
            const float s3[3] = {step.x, step.y, step.z};
            // A coordinate further than spread from the offset moves 2*spread to the other side of
            // the box before the step is added. For example, with spread 4 and offset 1, x=-3.5 is
            // below -3 and becomes 4.5.
            for (int a = 0; a < 3; ++a) {
                if (sp > 0.0f) {
                    if (*c[a] < o[a] - sp)
                        *c[a] += 2.0f * sp;
                    else if (*c[a] > o[a] + sp)
                        *c[a] -= 2.0f * sp;
                }
                *c[a] += s3[a];
            }
        }
        vertex_buffer->unlock();
    }
    // spawn interpolates new puffs from the previous_offset stored here.
    previous_offset = offset;
}

void sprinkle::advance_ballistic() {
    if (!finite_matrix(emitter))
        return;
    // The offset is the emitter's position relative to this frame.
    offset = row3(emitter, 3) - world_position();
    if (!in_range) {
        move_by(offset.x, offset.y, offset.z);
        offset = {};
        previous_offset = offset;
        return;
    }
    // The count is clamped to max_flames.
    count = std::clamp(count, 0, max_flames);
    const float g = gravity * smoothed_step;
    const float up = 24.0f * smoothed_step;
    for (int i = 0; i < count; ++i) {
        // State 0 flies under gravity. In other states velocity.y is not a speed but a clock
        // rising by 24 per second, which render truncates to a sprite cell 0..15. So the 16 cells
        // last about two thirds of a second.
        if (state[i] == 0) {
            velocity[i].y -= g;
            position[i] = position[i] + velocity[i] * sim_step;
        } else {
            velocity[i].y += up;
        }
    }
    // The signed tick difference stays correct across wraparound. For example, with next_spawn
    // 1000, tick 999 gives -1 (wait) and tick 1000 gives 0 (spawn).
    if (firing && static_cast<int32_t>(tick_ms - static_cast<uint32_t>(next_spawn)) >= 0) {
        if (count < max_flames)
            ++count;
        // Everything shifts up one slot so the newest flame sits at index 0. When the count is
        // already 31, the oldest flame lands just past count and drops out.
        for (int i = count; i >= 1; --i) {
            position[i] = position[i - 1];
            velocity[i] = velocity[i - 1];
            state[i] = state[i - 1];
        }
        position[0] = offset;
        state[0] = 0;
        // The flame leaves along the emitter's z row at speed, which defaults to 300.
        velocity[0] = row3(emitter, 2) * speed;
        spawned = 1;
        // The next spawn is due interval milliseconds later.
        next_spawn = static_cast<int32_t>(tick_ms + static_cast<uint32_t>(interval));
    }
    if (vec3_length(offset) > recentre_distance && !parent) {
        // Shifts 32 stored entries, the 31 live slots plus the one shifted past them, so they keep
        // their world positions after the move.
        for (int i = 0; i < 32; ++i)
            position[i] = position[i] - offset;
        move_by(offset.x, offset.y, offset.z);
        offset = {};
    }
    previous_offset = offset;
}

void sprinkle::spawn(float distance) {
    if (!finite_matrix(emitter) || !std::isfinite(distance))
        return;
    // The puff source lies distance units back along the emitter's z row.
    offset = row3(emitter, 3) - world_position() - row3(emitter, 2) * distance;
    void* data = nullptr;
    if (count <= 0 || !in_range) {
        move_by(offset.x, offset.y, offset.z);
        offset = {};
    } else if (vertex_buffer && !flame && !spray &&
               check_hresult(vertex_buffer->lock(0, 0, &data, 0), "sprinkle", __LINE__) && data) {
        // The count is capped one below the buffer size.
        count = std::min(count, max_points - 1);
        auto* v = static_cast<point_vertex*>(data);
        const int per = std::max(1, per_step_count);
        const int n = std::min(per, count);
        // Older points move up n slots and the last n fall off, which frees the front for the new
        // puffs.
        std::memmove(v + n, v, static_cast<size_t>(count - n) * sizeof(point_vertex));
        // New puffs are spaced by 1/(n+1) of the offset's change since the last call. For example,
        // n=4 and a change of 10 gives puffs at offset plus 0, 2, 4 and 6 along that change.
        const vec3 step = (offset - previous_offset) * (1.0f / static_cast<float>(n + 1));
        for (int j = 0; j < n; ++j) {
            const float a = unit_rand() * 2.0f * pi;
            const float b = unit_rand() * pi;
            // Each puff scatters around its spot at a random radius up to spread.
            const float rho = unit_rand() * spread;
            const float c = std::cos(a) * rho;
            const vec3 p = offset + step * static_cast<float>(j) + vec3{std::cos(b) * c, std::sin(a) * rho, std::sin(b) * c};
            v[j].x = p.x;
            v[j].y = p.y;
            v[j].z = p.z;
        }
        // Alpha falls in groups of per points as 1 - sqrt(i/count). For example, count 100 and per
        // 25 give alphas of 255, 127, 74 and 34, with RGB white.
        for (int i = 0; i < count; i += per) {
            const float f = 1.0f - std::sqrt(static_cast<float>(i) / static_cast<float>(count));
            const uint32_t color = static_cast<uint32_t>(clamp_byte(trunc_int(f * 255.0f))) << 24 | 0xFFFFFFu;
            for (int j = i; j < std::min(i + per, max_points); ++j)
                v[j].color = color;
        }
        // All 512 points shift, not only the live ones, so parked or stale points move with the
        // frame too.
        if (vec3_length(offset) > recentre_distance && !parent) {
            for (auto& p : std::span<point_vertex>(v, max_points)) {
                p.x -= offset.x;
                p.y -= offset.y;
                p.z -= offset.z;
            }
            move_by(offset.x, offset.y, offset.z);
            offset = {};
        }
        vertex_buffer->unlock();
    }
    previous_offset = offset;
}

void sprinkle::advance_at(float forward, float width) {
    if (!finite_matrix(emitter) || !std::isfinite(forward) || !std::isfinite(width) || !std::isfinite(speed))
        return;
    offset = row3(emitter, 3) - world_position();
    // The forward distance applies only along x and z, so the spray source stays at the emitter's
    // height.
    offset.x += emitter.m[2][0] * forward;
    offset.z += emitter.m[2][2] * forward;
    if (!in_range) {
        move_by(offset.x, offset.y, offset.z);
        offset = {};
        previous_offset = offset;
        return;
    }
    // Capped at max_spray - 1 because each spawn shifts the particles up two slots.
    count = std::clamp(count, 0, max_spray - 1);
    const float g = gravity * sim_step;
    const float ceiling = size * 0.5f;
    for (int i = 0; i < count; ++i) {
        velocity[i].y -= g;
        const vec3 delta = velocity[i] * sim_step;
        // Drag removes 2*sim_step of the velocity each call.
        velocity[i] = velocity[i] - delta * 2.0f;
        position[i] = position[i] + delta;
        // Particles cannot rise above half the size over the frame origin.
        if (position[i].y > ceiling) {
            position[i].y = ceiling;
            velocity[i].y = 0.0f;
        }
    }
    // A spray without size would divide by zero: it spawns nothing.
    if (size > 0.0f && firing && static_cast<int32_t>(tick_ms - static_cast<uint32_t>(next_spawn)) >= 0) {
        // The target count k is sqrt(speed/size)*15 and the wait is 250/ratio ms, with the ratio
        // taken as at least 1. For example, speed 4 and size 1 give ratio 4, k=30 and a wait of 62
        // ms. A ratio of about 18.2 or more makes k reach 64 and takes the else branch.
        const float ratio = speed / size;
        const int k = trunc_int(std::sqrt(std::max(ratio, 0.0f)) * 15.0f);
        const int wait = trunc_int(250.0f / std::max(ratio, 1.0f));
        if (k < max_spray) {
            // The count moves one step per spawn toward k rather than jumping to it.
            if (count < k)
                ++count;
            else if (count > k)
                --count;
            for (int i = count + 1; i >= 2; --i) {
                position[i] = position[i - 2];
                velocity[i] = velocity[i - 2];
            }
            vec3 at = offset;
            // The pair starts between 0.25*size below the offset and the offset itself.
            at.y += (unit_rand() * 0.25f - 0.25f) * size;
            const float half = width * 0.5f;
            const vec3 X = row3(emitter, 0), Y = row3(emitter, 1);
            // One particle starts on each side, width apart, moving outward along x and half up
            // along y.
            position[0] = at + X * half;
            velocity[0] = (X + Y * 0.5f) * speed;
            position[1] = at - X * half;
            velocity[1] = (Y * 0.5f - X) * speed;
            spawned = 1;
            next_spawn = static_cast<int32_t>(tick_ms + static_cast<uint32_t>(wait));
            // interval records the wait that was used.
            interval = wait;
        } else {
            // Too fast for the spray: all particles are dropped and the interval resets to 100.
            count = 0;
            interval = 100;
        }
    }
    if (vec3_length(offset) > recentre_distance && !parent) {
        for (int i = 0; i < max_spray; ++i)
            position[i] = position[i] - offset;
        move_by(offset.x, offset.y, offset.z);
        offset = {};
    }
    previous_offset = offset;
}

void sprinkle::render() {
    // The base render runs first, so it draws even when the particles are skipped.
    frame::render();
    if (count <= 0 || !in_range || !enabled || !d3d_device || !vertex_buffer)
        return;
    gfx::device* d = d3d_device;
    // A non-positive fov falls back to 1, which keeps the point sizes below finite.
    const float fov = main_camera.fov > 0.0f ? main_camera.fov : 1.0f;
    check_hresult(d->set_transform(gfx::ts_world, world), "sprinkle", __LINE__);
    const bool points = !flame && !spray;
    const uint32_t drawn = static_cast<uint32_t>(std::min(count, max_points));
    // Point modes share this sprite setup. With only the C factor set, Direct3D point scaling
    // makes the screen size shrink with distance.
    if (points) {
        d->set_render_state(gfx::rs_pointsize, gfx::float_bits(size / fov));
        d->set_render_state(gfx::rs_pointspriteenable, 1);
        d->set_render_state(gfx::rs_pointscaleenable, 1);
        d->set_render_state(gfx::rs_pointsize_min, gfx::float_bits(0.0f));
        d->set_render_state(gfx::rs_pointscale_a, gfx::float_bits(0.0f));
        d->set_render_state(gfx::rs_pointscale_b, gfx::float_bits(0.0f));
        d->set_render_state(gfx::rs_pointscale_c, gfx::float_bits(1.0f));
        d->set_material(white_material);
        d->set_texture(0, textures[0]);
        d->set_stream_source(0, vertex_buffer, 0, sizeof(point_vertex));
        d->set_fvf(point_fvf);
    }
    // Device state persists after a draw, so sprites and scaling are turned off after each point
    // draw.
    auto points_off = [d] {
        d->set_render_state(gfx::rs_pointspriteenable, 0);
        d->set_render_state(gfx::rs_pointscaleenable, 0);
    };
    auto draw_points = [&] { check_hresult(d->draw_primitive(gfx::pt_pointlist, 0, drawn), "sprinkle", __LINE__); };
    // Colour source 1 lets the vertex colours drive the ambient term under sky light. Z writes
    // stay off while drawing, and everything is restored afterwards.
    auto lit_points = [&] {
        d->set_render_state(gfx::rs_ambient, sky_light_color);
        d->set_render_state(gfx::rs_zwriteenable, 0);
        d->set_render_state(gfx::rs_ambientmaterialsource, gfx::mcs_color1);
        draw_points();
        points_off();
        d->set_render_state(gfx::rs_ambient, 0);
        d->set_render_state(gfx::rs_zwriteenable, 1);
        d->set_render_state(gfx::rs_ambientmaterialsource, gfx::mcs_material);
    };
    // The first matching flag wins: trail, spray, splash, burst, flame, and otherwise the drift
    // cloud.
    if (trail) {
        lit_points();
    } else if (spray) {
        // The spray's ambient grey follows the daylight green.
        const uint32_t grey = clamp_byte(trunc_int(daylight_color[1] * 165.0f));
        d->set_render_state(gfx::rs_cullmode, gfx::cull_none);
        d->set_render_state(gfx::rs_zwriteenable, 0);
        d->set_render_state(gfx::rs_ambient, 0xFF000000u | grey << 16 | grey << 8 | grey);
        d->set_stream_source(0, vertex_buffer, 0, sizeof(textured_vertex));
        d->set_fvf(textured_fvf);
        d->set_material(white_material);
        const vec3 at = world_position();
        for (int i = 0; i < std::min(count, max_spray); ++i) {
            d->set_texture(0, textures[0]);
            // Each particle redraws the same quad, billboarded at the frame position plus the
            // particle position.
            d->set_transform(gfx::ts_world, billboard(false, at + position[i]));
            check_hresult(d->draw_primitive(gfx::pt_trianglelist, 0, 2), "sprinkle", __LINE__);
        }
        // Cull mode is restored from the global cull_mode rather than a fixed value.
        d->set_render_state(gfx::rs_cullmode, static_cast<uint32_t>(cull_mode));
        d->set_render_state(gfx::rs_zwriteenable, 1);
        d->set_render_state(gfx::rs_ambient, 0);
    } else if (splash) {
        d->set_render_state(gfx::rs_pointsize, gfx::float_bits(2.0f * size / fov));
        lit_points();
    } else if (burst) {
        d->set_render_state(gfx::rs_destblend, gfx::blend_one);
        d->set_render_state(gfx::rs_fogcolor, 0);
        d->set_render_state(gfx::rs_lighting, 0);
        d->set_render_state(gfx::rs_zwriteenable, 0);
        // A burst is drawn additively without fog or lighting, and its points shrink with heat. At
        // heat 768 they are 3.84*size/fov.
        d->set_render_state(gfx::rs_pointsize, gfx::float_bits(heat * 0.005f * size / fov));
        draw_points();
        points_off();
        d->set_render_state(gfx::rs_destblend, gfx::blend_invsrcalpha);
        d->set_render_state(gfx::rs_fogcolor, fog_color);
        d->set_render_state(gfx::rs_lighting, 1);
        d->set_render_state(gfx::rs_zwriteenable, 1);
    } else if (flame) {
        d->set_render_state(gfx::rs_destblend, gfx::blend_one);
        d->set_render_state(gfx::rs_fogcolor, 0);
        d->set_render_state(gfx::rs_lighting, 0);
        d->set_render_state(gfx::rs_cullmode, gfx::cull_none);
        d->set_render_state(gfx::rs_zwriteenable, 0);
        d->set_stream_source(0, vertex_buffer, 0, sizeof(textured_vertex));
        d->set_fvf(textured_fvf);
        d->set_material(white_material);
        const vec3 at = world_position();
        for (int i = 0; i < std::min(count, max_flames); ++i) {
            const vec3 p = at + position[i];
            // A flying flame takes the emitter's rotation at its own position and draws 6
            // triangles, which are the three core quads.
            if (state[i] == 0) {
                mat4 m = emitter;
                m.m[3][0] = p.x;
                m.m[3][1] = p.y;
                m.m[3][2] = p.z;
                d->set_texture(0, textures[0]);
                d->set_transform(gfx::ts_world, m);
                check_hresult(d->draw_primitive(gfx::pt_trianglelist, 0, 6), "sprinkle", __LINE__);
                continue;
            }
            const int k = trunc_int(velocity[i].y);
            // Cells outside 0..15 are skipped, so a finished sprite disappears.
            if (k < 0 || k > 15)
                continue;
            // Sprites are alpha-blended and put back to additive after each draw.
            d->set_render_state(gfx::rs_destblend, gfx::blend_invsrcalpha);
            d->set_transform(gfx::ts_world, billboard(true, p));
            // States 1 and 2 draw a lit cell from the 5s set with the splash or blast texture.
            // Other states use the 10s set with slot 3, unlit.
            if (state[i] == 1 || state[i] == 2) {
                d->set_render_state(gfx::rs_lighting, 1);
                d->set_render_state(gfx::rs_ambient, sky_light_color);
                d->set_texture(0, textures[state[i] == 1 ? 1 : 2]);
                check_hresult(d->draw_primitive(gfx::pt_trianglelist, static_cast<uint32_t>((k + 3) * 6), 2),
                              "sprinkle", __LINE__);
                d->set_render_state(gfx::rs_destblend, gfx::blend_one);
                d->set_render_state(gfx::rs_lighting, 0);
                d->set_render_state(gfx::rs_ambient, 0);
            } else {
                d->set_texture(0, textures[3]);
                check_hresult(d->draw_primitive(gfx::pt_trianglelist, static_cast<uint32_t>((k + 19) * 6), 2),
                              "sprinkle", __LINE__);
                d->set_render_state(gfx::rs_destblend, gfx::blend_one);
            }
        }
        d->set_render_state(gfx::rs_destblend, gfx::blend_invsrcalpha);
        d->set_render_state(gfx::rs_fogcolor, fog_color);
        d->set_render_state(gfx::rs_lighting, 1);
        d->set_render_state(gfx::rs_cullmode, static_cast<uint32_t>(cull_mode));
        d->set_render_state(gfx::rs_zwriteenable, 1);
    } else {
        // The drift cloud uses the near projection, no depth test and additive blending, and
        // everything is restored afterwards.
        d->set_transform(gfx::ts_projection, main_camera.near_projection);
        d->set_render_state(gfx::rs_zenable, 0);
        d->set_render_state(gfx::rs_destblend, gfx::blend_one);
        d->set_render_state(gfx::rs_fogcolor, 0);
        draw_points();
        points_off();
        d->set_render_state(gfx::rs_zenable, 1);
        d->set_render_state(gfx::rs_destblend, gfx::blend_invsrcalpha);
        d->set_render_state(gfx::rs_fogcolor, fog_color);
        d->set_transform(gfx::ts_projection, main_camera.projection);
    }
}
