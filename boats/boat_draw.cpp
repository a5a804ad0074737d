/*
 * Draws one boat each frame in two calls. render_hull draws the body in a given pass and picks one
 * of four routes: the own boat from the cabin with the near projection, a cull step when out of
 * view, the far model past a distance threshold, or the full model. render_extras then draws what
 * hangs off the body: spray or bubbles, an eye-point cross, light sprites, weapon effects and
 * ropes. boat_draw_pass holds the pass only while a frame renders and is reset to 0 afterwards.
 * Each extra saves the device states it changes and puts them back, so later drawing is
 * unaffected.
 */
#include "boats/boat_draw.h"

#include <algorithm>
#include <cmath>

#include "boats/boat.h"
#include "boats/weapon.h"
#include "core/clock.h"
#include "core/options.h"
#include "graphics/camera.h"
#include "graphics/d3d_app.h"
#include "graphics/frame.h"
#include "graphics/mesh.h"
#include "graphics/render_state.h"
#include "gui/draw2d.h"
#include "world/floater.h"
#include "world/sprinkle.h"

namespace {

constexpr float pi = 3.14159265358979f;

// Its field order must match the fvf_xyz | fvf_diffuse | fvf_tex1 layout that sprite_states sets;
// the assert guards the stride given to draw_primitive_up.
struct sprite_vertex {  // position, colour, one texture pair: 24 bytes
    float x, y, z;
    uint32_t colour;
    float u, v;
};
static_assert(sizeof(sprite_vertex) == 24);

// Matches the fvf_xyz | fvf_tex1 layout that render_extras sets before drawing ropes.
struct rope_vertex {  // position, one texture pair: 20 bytes
    float x, y, z;
    float u, v;
};
static_assert(sizeof(rope_vertex) == 20);

// White diffuse and ambient, so the texture and vertex colours come through unscaled.
gfx::material plain_material() {
    gfx::material m;
    m.diffuse = {1, 1, 1, 1};
    m.ambient = {1, 1, 1, 1};
    return m;
}

// The glow and light sprites' states, saved on entry and put back on exit.
struct sprite_states {
    gfx::device* d;
    uint32_t destblend, lighting, fog, zwrite, fvf;
    // Sets additive blending (destination factor one) with no lighting, no fog and no depth
    // writes, so overlapping glows add up and never hide each other. The material and texture are
    // set but not saved.
    explicit sprite_states(gfx::device* dev, gfx::texture* t) : d(dev) {
        destblend = d->get_render_state(gfx::rs_destblend);
        lighting = d->get_render_state(gfx::rs_lighting);
        fog = d->get_render_state(gfx::rs_fogenable);
        zwrite = d->get_render_state(gfx::rs_zwriteenable);
        fvf = d->get_fvf();
        d->set_material(plain_material());
        d->set_texture(0, t);
        d->set_render_state(gfx::rs_destblend, gfx::blend_one);
        d->set_render_state(gfx::rs_lighting, 0);
        d->set_render_state(gfx::rs_fogenable, 0);
        d->set_render_state(gfx::rs_zwriteenable, 0);
        d->set_fvf(gfx::fvf_xyz | gfx::fvf_diffuse | gfx::fvf_tex1);
    }
    // Also clears texture stage 0, so no later draw picks up the glow texture.
    ~sprite_states() {
        d->set_render_state(gfx::rs_destblend, destblend);
        d->set_render_state(gfx::rs_lighting, lighting);
        d->set_render_state(gfx::rs_fogenable, fog);
        d->set_render_state(gfx::rs_zwriteenable, zwrite);
        d->set_fvf(fvf);
        d->set_texture(0, nullptr);
    }
};

// A camera-facing quad of half size h at world point p.
void draw_sprite(gfx::device* d, const vec3& p, float h, uint32_t colour) {
    // The camera's own world matrix keeps its rotation, so the quad faces the camera; only the
    // translation row is replaced by p. With h = 0.5 the quad is 1 unit across.
    mat4 w = main_camera.world;
    w.m[3][0] = p.x;
    w.m[3][1] = p.y;
    w.m[3][2] = p.z;
    d->set_transform(gfx::ts_world, w);
    const sprite_vertex v[4] = {
        {-h, -h, 0, colour, 0, 1}, {-h, h, 0, colour, 0, 0}, {h, -h, 0, colour, 1, 1}, {h, h, 0, colour, 1, 0}};
    d->draw_primitive_up(gfx::pt_trianglestrip, 2, v, sizeof(sprite_vertex));
}

// Row-vector convention: rows 0 to 2 rotate, row 3 translates, and there is no perspective divide.
vec3 transform_point(const vec3& p, const mat4& m) {
    return {p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0],
            p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1],
            p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2]};
}

// One rope from a to b: two crossed ribbons (across u and across r), u
// running along the rope in units of its scale w.
void draw_rope(gfx::device* d, const vec3& a, const vec3& b, const vec3& up, const vec3& right, float w) {
    const vec3 ab = b - a;
    // u repeats the texture once per w of length: a rope 10 long with w = 0.2 runs u from 0 to 50.
    const float len = std::sqrt(ab.x * ab.x + ab.y * ab.y + ab.z * ab.z) / w;
    rope_vertex v[12];
    int n = 0;
    for (const vec3& s : {up, right}) {
        const vec3 a0 = a - s, a1 = a + s, b1 = b + s, b0 = b - s;
        const rope_vertex q[6] = {{a0.x, a0.y, a0.z, 0, 0},   {a1.x, a1.y, a1.z, 0, 1},
                                  {b1.x, b1.y, b1.z, len, 1}, {a0.x, a0.y, a0.z, 0, 0},
                                  {b1.x, b1.y, b1.z, len, 1}, {b0.x, b0.y, b0.z, len, 0}};
        for (const rope_vertex& x : q)
            v[n++] = x;
    }
    // Two ribbons of two triangles each: 12 vertices, 4 primitives.
    d->draw_primitive_up(gfx::pt_trianglelist, 4, v, sizeof(rope_vertex));
}

}  // namespace

// Grows slower than the hull: size 1 gives 25, size 100 gives about 25 × 19.95 ≈ 499.
float boat_lod_threshold(float hull_size) { return 25.0f * std::pow(hull_size, 0.65f); }

bool boat_takes_lod(bool use_lod, bool has_far_model, float view_distance, float threshold) {
    return use_lod && has_far_model && view_distance > threshold;
}

// Wraps by one turn only: inputs within (-3π, 3π) land in [-π, π], e.g. 4 becomes about -2.283.
float wrap_angle_once(float a) {
    if (a > pi)
        return a - 2 * pi;
    if (a < -pi)
        return a + 2 * pi;
    return a;
}

// The difference is wrapped first: rel 3.0 and an -3.0 differ by 6.0, which wraps to about -0.283,
// so the light shows when da exceeds 0.283.
bool light_arc_visible(float rel, float an, float da) { return da > std::fabs(wrap_angle_once(rel - an)); }

// *t is the next flash time. Further than 500 ms ahead the light is hidden; within those 500 ms it
// shows; once passed, the next flash is set 2000 ms on and the light still shows this frame. The
// result is roughly 500 ms lit in each 2000 ms.
bool strobe_step(uint32_t* t, uint32_t now) {
    if (*t > now + 500)
        return false;
    if (*t < now)
        *t = now + 2000;
    return true;
}

void boat::render_hull(int32_t pass) {
    if (!model_frame)
        return;
    if (!body_frame) {
        // A record without its floating body (not placed in the water):
        // the model alone, in the pass asked for.
        boat_draw_pass = pass;
        model_frame->render();
        boat_draw_pass = 0;
        return;
    }
    gfx::device* d = d3d_device;

    // 1. The own boat seen from the cabin: the near projection, whatever
    // the distance.
    if (is_own && main_camera.parent != nullptr) {
        if (d)
            d->set_transform(gfx::ts_projection, main_camera.near_projection);
        boat_draw_pass = pass;
        body_frame->render();
        boat_draw_pass = 0;
        if (d)
            d->set_transform(gfx::ts_projection, main_camera.projection);
        return;
    }

    // 2. Out of view: the range bookkeeping only.
    if (!main_camera.sphere_visible(body_frame)) {
        // Keeps the body's range bookkeeping current without drawing.
        body_frame->cull();
        return;
    }

    // 3. and 4. The far model when far enough away.
    lod_threshold = boat_lod_threshold(hull_size);
    // Scaling by fov makes a zoomed-in view count as nearer, so the full model returns.
    view_distance = body_frame->camera_distance * main_camera.fov;
    if (boat_takes_lod(options.use_boat_lod != 0, far_model != nullptr, view_distance, lod_threshold)) {
        // The far model has nothing of its own for pass 2; only the smokes draw there, bounded by
        // both the count and the slot array.
        if (pass == 2) {
            for (int32_t i = 0; i < smoke_count && i < boat_smoke_slots; ++i)
                if (smokes[i])
                    smokes[i]->render();
            return;
        }
        model_frame->in_range = true;
        far_model->enabled = true;
        far_model->update_transform();
        uint32_t mip[2] = {};
        // With the option set, mip filtering is switched off on samplers 0 and 1 while the far
        // model draws, then the saved filters are restored.
        const bool nomip = options.mip_mapping && d;
        if (nomip)
            for (uint32_t s = 0; s < 2; ++s) {
                mip[s] = d->get_sampler_state(s, gfx::samp_mipfilter);
                d->set_sampler_state(s, gfx::samp_mipfilter, gfx::texf_none);
            }
        far_model->render();
        if (nomip)
            for (uint32_t s = 0; s < 2; ++s)
                d->set_sampler_state(s, gfx::samp_mipfilter, mip[s]);
        far_model->enabled = false;
        // Copies the far model's distance back, so the next frame's threshold test sees a current
        // value.
        body_frame->camera_distance = far_model->camera_distance;
        return;
    }

    // 5. and 6. The full model, the hull reflective when asked.
    if (hull_mesh)
        hull_mesh->reflective = (reflective && options.show_reflections) ? 1 : 0;
    boat_draw_pass = pass;
    body_frame->render();
    boat_draw_pass = 0;
    if (hull_mesh)
        hull_mesh->reflective = 0;
}

void boat::render_extras(int32_t main_pass) {
    gfx::device* d = d3d_device;
    // Needs the device and all three frames; without any of them nothing is drawn.
    if (!d || !body_frame || !model_frame || !eye_frame)
        return;
    const bool attached = main_camera.parent != nullptr;

    // 1. (main pass only) The bow spray above water, the propellers'
    // bubbles under it.
    if (main_pass && options.show_particles) {
        // Spray shows only above water and bubbles only below, never both.
        if (camera_above_water) {
            if (bow_spray)
                bow_spray->render();
        } else {
            for (frame* b : prop_bubbles)
                if (b)
                    b->render();
        }
    }
    // 2. (main pass only) With the boat names shown and the camera free, a
    // small cross marks the eye point.
    if (main_pass && options.show_boat_names && !attached) {
        const uint32_t fvf = d->get_fvf();
        d->set_material(plain_material());
        d->set_texture(0, nullptr);
        d->set_render_state(gfx::rs_lighting, 0);
        d->set_transform(gfx::ts_world, eye_frame->world);
        draw_cross_3d(0.0f, 0.0f, 0.0f, 0.1f, 0xFFFFFF00u);
        // Lighting is switched back on rather than restored; only the fvf is saved.
        d->set_render_state(gfx::rs_lighting, 1);
        d->set_fvf(fvf);
    }

    // 3. Lights.
    const bool night = sun_below_horizon;
    if (light_on || night || options.lights_always_on) {
        if (light_count > 0) {
            const vec3 eye = eye_frame->world_position();
            float bearing;
            // Close to the hull the camera's look direction gives the bearing; farther away it is
            // the direction from the camera to the eye point.
            if (hull_size > body_frame->camera_distance)
                bearing = std::atan2(main_camera.world.m[2][0], main_camera.world.m[2][2]);
            else {
                const vec3 c = main_camera.world_position();
                bearing = std::atan2(eye.x - c.x, eye.z - c.z);
            }
            const float rel = wrap_angle_once(heading + pi - bearing);
            // Sprites grow with the root of distance so far lights stay visible. fov 1 at distance
            // 500 gives f ≈ 3.16; the 0.1 floor keeps f at least 0.316.
            const float f = std::sqrt(std::fmax(0.1f, main_camera.fov * 0.02f * body_frame->camera_distance));
            sprite_states st(d, glow_texture);
            const int32_t n = light_count < boat_max_lights ? light_count : boat_max_lights;
            for (int32_t i = 0; i < n; ++i) {
                if (!light_arc_visible(rel, light_dir[i], light_arc[i]))
                    continue;
                if (light_strobe[i] && !strobe_step(&light_timer[i], tick_ms))
                    continue;
                // Light positions are in the model frame and go to world space through the model
                // frame's world matrix.
                draw_sprite(d, transform_point(light_pos[i], model_frame->world), 2.5f * light_size[i] * f,
                            light_colour[i]);
            }
        }
        // The glow at the eye point, only with the lights switched on and
        // the camera free.
        if (light_on && !attached) {
            sprite_states st(d, glow_texture);
            draw_sprite(d, eye_frame->world_position(), 0.25f, 0xFFFFFF00u);
        }
    }

    // 4. The weapons: a burning flame, else a flying shell and its trail;
    // then an impact that still shows. (Base, turret and barrel hang under
    // the boat's frames and are drawn with the body.)
    const int32_t stores = std::clamp(store_count, 0, boat_max_stations);
    for (int32_t i = 0; i < stores; ++i) {
        weapon* w = stations[i];
        if (!w)
            continue;
        // A flaming weapon shows only its trail, a launched one shows shell and trail, and a shown
        // impact draws in either case.
        if (w->flaming) {
            if (w->trail)
                w->trail->render();
        } else if (w->launched) {
            if (w->shell)
                w->shell->render();
            if (w->trail)
                w->trail->render();
        }
        if (w->impact_shown && w->impact)
            w->impact->render();
    }

    // 5. Ropes.
    if (tow_number != 0 || anchored || docked) {
        // Thickness 4 gives w = 0.4 and ribbon offsets of 0.04 along the camera's right and up; a
        // thickness of 0 or less gives w = 0, so no rope is drawn.
        const float w = std::sqrt(std::fmax(0.0f, rope_thickness)) * 0.2f;
        if (w > 0) {
            const mat4& cw = main_camera.world;
            const vec3 r = vec3(cw.m[0][0], cw.m[0][1], cw.m[0][2]) * (0.1f * w);
            const vec3 u = vec3(cw.m[1][0], cw.m[1][1], cw.m[1][2]) * (0.1f * w);
            const uint32_t cull = d->get_render_state(gfx::rs_cullmode);
            const uint32_t ambient = d->get_render_state(gfx::rs_ambient);
            const uint32_t fvf = d->get_fvf();
            // Rope points are passed as they stand under an identity world, so they are world
            // coordinates.
            d->set_transform(gfx::ts_world, mat4_identity());
            d->set_material(plain_material());
            d->set_texture(0, rope_texture);
            // No culling, so each flat ribbon shows from both sides; the sky light colour sets its
            // ambient tone.
            d->set_render_state(gfx::rs_cullmode, gfx::cull_none);
            d->set_render_state(gfx::rs_ambient, sky_light_color);
            d->set_fvf(gfx::fvf_xyz | gfx::fvf_tex1);
            if (tow_number != 0)
                draw_rope(d, tow_points[0], tow_points[1], u, r, w);
            // A docked boat draws every mooring rope and no anchor rope; the tow rope draws
            // independently.
            if (docked)
                for (const auto& m : mooring_points)
                    draw_rope(d, m[0], m[1], u, r, w);
            else if (anchored)
                draw_rope(d, anchor_points[0], anchor_points[1], u, r, w);
            // Cull mode, ambient and fvf are restored and the texture cleared; the material stays
            // plain.
            d->set_render_state(gfx::rs_cullmode, cull);
            d->set_render_state(gfx::rs_ambient, ambient);
            d->set_fvf(fvf);
            d->set_texture(0, nullptr);
        }
    }
}
