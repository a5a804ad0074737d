/*
 * Builds and draws the star field. init releases everything, makes one managed vertex buffer,
 * parses the star map text straight into the locked buffer at six vertices per star, recomputes
 * the drawn count through set_visible_limit and loads the squares' texture. render sets the
 * frame's world transform and additive, unculled, unfogged state, draws vertex_count / 3 triangles
 * in one call and puts the states back. set_color and set_visible_limit change only fields that
 * render reads, so they can be called at any time. vertex_count stays zero until init has read
 * stars.
 */
#include "world/stars.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/log.h"
#include "graphics/d3d_app.h"
#include "graphics/texture_cache.h"
#include "platform/files.h"
#include "platform/text.h"
#include "graphics/render_state.h"

namespace {

// Size cap passed to read_file: 4u << 20 is 4194304 bytes.
constexpr size_t max_star_map_bytes = 4u << 20;
// Row r of the matrix's upper 3x3 part; read_star_map uses rows 0, 1 and 2 of its rotation as the
// square's right, up and forward axes.
vec3 row(const mat4& m, int r) { return {m.m[r][0], m.m[r][1], m.m[r][2]}; }

}  // namespace

// Starts white, so visible is true until set_color is given black.
stars::stars() { set_color(1.0f, 1.0f, 1.0f, 1.0f); }

// The qualified call runs this class's release itself, not a further override, during destruction.
stars::~stars() { stars::release(); }

// Can run twice: each pointer is cleared after its release, and zeroing the counts makes render's
// vertex_count < 6 test skip the draw.
void stars::release() {
    frame::release();
    if (vertex_buffer) {
        vertex_buffer->release();
        vertex_buffer = nullptr;
    }
    if (texture)
        release_texture(&texture);
    texture = nullptr;
    star_count = 0;
    vertex_count = 0;
}

void stars::set_color(float r, float g, float b, float a) {
    material = gfx::material{};
    material.diffuse = {r, g, b, a};
    material.ambient = {r, g, b, a};
    // Alpha is not tested: (0, 0, 0, 1) hides the stars, while (0.1, 0, 0, 0) leaves them visible.
    visible = !(r == 0.0f && g == 0.0f && b == 0.0f);
}

void stars::set_visible_limit(int32_t n) {
    visible_limit = n;
    // Example: star_count 900 and n 512 give 512 x 6 = 3072 vertices. A negative n gives 0, so
    // nothing is drawn. The upper clamp keeps the count within the 2048-star buffer.
    vertex_count = std::clamp(std::min(star_count, n), 0, max_stars) * 6;
}

int32_t stars::read_star_map(const std::string& text, vertex* out, const char* what) {
    plat::token_reader in(text, 64);
    std::string tok;
    int32_t n = 0;
    if (!in.next(tok))
        return 0;  // the count, not used
    // Each pass reads one star's three tokens; running out partway (got < 3) ends reading and
    // drops the partial star.
    while (n < max_stars) {
        float v[3];
        int got = 0;
        for (; got < 3; ++got) {
            if (!in.next(tok))
                break;
            if (!plat::parse_f32(tok, v[got]) || !std::isfinite(v[got])) {
                log_printf("%s: star %d has the value \"%s\", which is not a number; the stars after it are not read\n",
                           what, n + 1, tok.c_str());
                return n;
            }
        }
        if (got < 3)
            break;
        const float m = v[0], a = v[1], b = v[2];
        // s is the square's edge: with distance 32000 and size factor 0.0002, m = 1 gives an edge
        // of 6.4.
        const float s = distance * m * size_factor;
        // Degrees to radians, negated; A becomes the yaw and B the pitch of the square's
        // direction.
        const mat4 r = mat4_rotation_yaw_pitch_roll(a * -0.017453292f, b * -0.017453292f, 0.0f);
        const vec3 right = row(r, 0), up = row(r, 1), forward = row(r, 2);
        // p is the bottom-left corner: the centre at distance along forward, less half an edge
        // along both right and up.
        const vec3 p = forward * distance - (right + up) * (s * 0.5f);
        const vec3 pr = p + right * s, pru = pr + up * s, pu = p + up * s;
        // Writes slots n*6 to n*6+5; n < max_stars keeps this inside the buffer (245760 bytes / 20
        // bytes per vertex = 12288 vertices = 2048 x 6).
        vertex* q = out + static_cast<size_t>(n) * 6;
        // Two triangles, p-pr-pru and pru-pu-p, with texture corners (0,0) to (1,1); render draws
        // with culling off, so either winding shows.
        q[0] = {p.x, p.y, p.z, 0, 0};
        q[1] = {pr.x, pr.y, pr.z, 1, 0};
        q[2] = {pru.x, pru.y, pru.z, 1, 1};
        q[3] = {pu.x, pu.y, pu.z, 0, 1};
        q[4] = {pru.x, pru.y, pru.z, 1, 1};
        q[5] = {p.x, p.y, p.z, 0, 0};
        ++n;
    }
    return n;
}

void stars::init() {
    stars::release();
    if (!d3d_device ||
        !check_hresult(d3d_device->create_vertex_buffer(buffer_bytes, 0, fvf, gfx::pool_managed, &vertex_buffer),
                       "stars", __LINE__)) {
        vertex_buffer = nullptr;
        return;
    }
    void* data = nullptr;
    // A failed lock returns with star_count and vertex_count still 0 from release and no texture
    // loaded, so render draws nothing.
    if (!check_hresult(vertex_buffer->lock(0, 0, &data, 0), "stars", __LINE__) || !data)
        return;
    star_count = 0;
    vertex_count = 0;
    std::string text;
    const char* path = "models\\star_map.txt";
    // An unreadable file leaves zero stars, but the buffer is still unlocked and the texture still
    // loaded.
    if (plat::read_file(path, text, max_star_map_bytes))
        star_count = read_star_map(text, static_cast<vertex*>(data), path);
    vertex_buffer->unlock();
    // Recomputes vertex_count from the new star_count, keeping the limit that was set before init.
    set_visible_limit(visible_limit);
    std::string name = "sun.bmp";
    // A zero result means no texture; stage 0 is then given a null texture when drawing.
    if (load_texture(name, &texture, 0, true) == 0)
        texture = nullptr;
}

void stars::render() {
    frame::render();
    // frame::render above runs in every case; the stars themselves need a non-black colour, the
    // device, the buffer and at least one star's six vertices.
    if (!enabled || !visible || !d3d_device || !vertex_buffer || vertex_count < 6)
        return;
    gfx::device* d = d3d_device;
    check_hresult(d->set_transform(gfx::ts_world, world), "stars", __LINE__);
    // Additive blending (destination factor one) on unculled squares without fog; depth testing
    // follows sky_depth_state.
    d->set_render_state(gfx::rs_cullmode, gfx::cull_none);
    d->set_render_state(gfx::rs_ambient, 0x00FFFFFFu);
    d->set_render_state(gfx::rs_destblend, gfx::blend_one);
    d->set_render_state(gfx::rs_fogenable, 0);
    d->set_render_state(gfx::rs_zenable, sky_depth_state());
    check_hresult(d->set_material(material), "stars", __LINE__);
    check_hresult(d->set_texture(0, texture), "stars", __LINE__);
    check_hresult(d->set_stream_source(0, vertex_buffer, 0, sizeof(vertex)), "stars", __LINE__);
    check_hresult(d->set_fvf(fvf), "stars", __LINE__);
    check_hresult(d->draw_primitive(gfx::pt_trianglelist, 0, static_cast<uint32_t>(vertex_count / 3)), "stars",
                  __LINE__);
    // Sets cull_mode, zero ambient, inverse-source-alpha blending, fog and depth testing, so later
    // draws don't inherit the sky state.
    d->set_render_state(gfx::rs_cullmode, static_cast<uint32_t>(cull_mode));
    d->set_render_state(gfx::rs_ambient, 0);
    d->set_render_state(gfx::rs_destblend, gfx::blend_invsrcalpha);
    d->set_render_state(gfx::rs_fogenable, 1);
    d->set_render_state(gfx::rs_zenable, 1);
}
