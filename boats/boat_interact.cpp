#include <algorithm>
#include <cmath>

#include "scenery/land_access.h"
#include "state/program_state.h"
#include "state/weather_state.h"
#include "boats/boat.h"
#include "boats/weapon.h"
#include "core/clock.h"
#include "core/options.h"
#include "graphics/frame.h"
#include "platform/text.h"
#include "world/floater.h"

// How boats meet one another and the world: the wind shadow of a boat
// upwind, the collision-course horn, hull contact between two boats, the
// round-robin object rays of the probes, and the lines that hold a boat
// (tow line, anchor, four mooring lines). Every force found here goes into
// the boat's force points (world axes), which the next frame's force sum
// reads.

boat* (*listed_boat)(int32_t number) = nullptr;

namespace {

constexpr float pi = 3.14159265358979f;
constexpr float two_pi = 2.0f * pi;
constexpr float gravity = 9.81f;

// Lines part and contact stops counting beyond these (m).
constexpr float line_break_stretch = 50.0f;
constexpr float max_contact_depth = 5.0f;
constexpr float tow_reach = 1000.0f;
// Object rays: at least 50 ms and at most 500 ms apart.
constexpr uint32_t object_test_min_ms = 50;
constexpr uint32_t object_test_max_ms = 500;
// A move this long (m) between two collision steps is a new placement, not
// motion.
constexpr float placement_jump = 100.0f;

float wrap_angle(float a) {
    if (!std::isfinite(a))
        return 0.0f;
    a = std::fmod(a + pi, two_pi);
    if (a < 0.0f)
        a += two_pi;
    return a - pi;
}

vec3 row(const mat4& m, int r) { return {m.m[r][0], m.m[r][1], m.m[r][2]}; }

// A point of the model frame's axes in world axes.
vec3 model_to_world(const frame* f, const vec3& p) { return f ? vec3_transform_coord(p, f->world) : p; }

// The ground (or sea bed) under a world point: the scene's surroundings
// answer with the land's height there; without them a sea bed far down.
float ground_under(float x, float z) {
    float h = 0.0f;
    if (get_elevation(x, z, &h))
        return h;
    if (floater_surroundings* s = floater::surroundings)
        return s->ground_height(x, z);
    return -1000.0f;
}

void status(const char* text) { plat::copy_bounded(status_text, text); }

// The velocity (world axes, m/s) of a world point carried by a boat's body:
// the body's own velocity, the current it drifts with and its turn about its
// origin.
vec3 carried_velocity(const floater* f, const vec3& p) {
    if (!f)
        return {};
    const mat4& w = f->world;
    vec3 v = vec3_normalize(row(w, 0)) * f->velocity.x + vec3_normalize(row(w, 1)) * f->velocity.y +
             vec3_normalize(row(w, 2)) * f->velocity.z;
    if (f->drift && f->in_water && !f->ground_contact && floater::surroundings) {
        float cx = 0.0f, cz = 0.0f;
        floater::surroundings->current(&cx, &cz);
        v.x += cx;
        v.z += cz;
    }
    const vec3 r = p - f->world_position();
    v.x += f->yaw_rate * r.z;
    v.z -= f->yaw_rate * r.x;
    return v;
}

// The pull (N) of a taut line: the spring of the line, stiffness (N per m of
// stretch) times its stretch up to the breaking stretch, and a damper on the
// stretch rate (m/s) along the line, critical for the mass (kg) the line
// holds. The damper works against the motion along the line both ways, so
// a line that is coming back pulls less, but a line never pushes. At long
// steps (large time scales) an explicit spring would throw the boat beyond
// its length and back, further each time: the pull is held to what brings
// the line back to its length within the next two steps.
float line_pull(float stretch, float rate, float stiffness, float held_mass, float step) {
    if (!(stretch > 0.0f) || !(stiffness > 0.0f))
        return 0.0f;  // slack
    const float m = std::max(held_mass, 1.0f);
    const float damping = 2.0f * std::sqrt(stiffness * m);
    float pull = stiffness * std::min(stretch, line_break_stretch) + damping * (std::isfinite(rate) ? rate : 0.0f);
    if (step > 0.0f && std::isfinite(rate))
        pull = std::min(pull, m * (stretch + 2.0f * step * rate) / (step * step));
    return std::isfinite(pull) ? std::max(pull, 0.0f) : 0.0f;
}

}  // namespace

// ---------------------------------------------------------------- points

namespace {
// The deck's height held within the hull box: a box that holds a mast or a
// cabin roof must not lift the lines to its top.
float line_height(float deck, float lo, float hi) { return std::max(lo, std::min(deck, hi)); }
}  // namespace

vec3 boat::bow_point() const { return {0.0f, line_height(deck_height, hull_min.y, hull_max.y), hull_max.z}; }
vec3 boat::stern_point() const { return {0.0f, line_height(deck_height, hull_min.y, hull_max.y), hull_min.z}; }

bool boat::add_force_point(const vec3& position, const vec3& force) {
    if (force_point_count < 0)
        force_point_count = 0;
    if (force_point_count >= boat_max_force_points)
        return false;
    if (!std::isfinite(force.x) || !std::isfinite(force.y) || !std::isfinite(force.z))
        return false;
    force_points[force_point_count++] = boat_force_point{position, force};
    return true;
}

// ---------------------------------------------------------------- pairs

void boat::interact_with(boat& other) {
    if (&other == this || !body_frame || !other.body_frame || !model_frame || !other.model_frame)
        return;
    const vec3 here = body_frame->world_position();
    const vec3 there = other.body_frame->world_position();
    const vec3 offset = there - here;
    const float d = vec3_length(offset);

    // 1. Wind shadow: the other boat upwind shelters this one. The wind
    // comes from wind_direction_opposite (wind_direction is where it blows
    // to); the sheltered sector narrows with the distance.
    if (body_frame->free && other.body_frame->free) {
        const float bearing = std::atan2(offset.x, offset.z);
        const float a = wrap_angle(bearing - wind_direction_opposite);
        const float width = 100.0f / (d + 100.0f);
        if (std::fabs(a) < width)
            wind_shadow += std::cos(a * (pi / 2.0f) / width) * width;
    }

    // 2. Collision-course horn: closing fast on a course that meets the
    // other boat.
    if (options.collision_course_horn) {
        const vec3 own_ahead = vec3_normalize(row(model_frame->world, 2));
        const vec3 other_ahead = vec3_normalize(row(other.model_frame->world, 2));
        const vec3 r = own_ahead * speed - other_ahead * other.speed;
        const float closing = vec3_length(r);
        if (d < closing * 30.0f && closing > 5.0f && d > 0.0f) {
            const float c = std::clamp(vec3_dot(offset, r) / (d * closing), -1.0f, 1.0f);
            const float size = std::max(hull_size, 1e-3f);
            if (std::acos(c) < size / std::max(d, size))
                sound_horn();
        }
    }

    // 3. Hull contact: this boat's probes inside the other hull's box.
    if (!(d < body_frame->world_radius + other.body_frame->world_radius))
        return;
    const float m = std::min(mass, other.mass);
    const float step = std::max(0.01f, sim_step);
    const int n = std::clamp(probe_count, 0, boat_max_probes);
    const mat4& to_other = other.model_frame->inverse_world();
    for (int i = 0; i < n; ++i) {
        const vec3 q = vec3_transform_coord(probe_world_point[i], to_other);
        const vec3& lo = other.hull_min;
        const vec3& hi = other.hull_max;
        const float p = std::min({q.x - lo.x, hi.x - q.x, q.y - lo.y, hi.y - q.y, q.z - lo.z, hi.z - q.z});
        if (!(p > 0.0f && p < max_contact_depth))
            continue;
        // The depth's growth since the last frame damps the contact; a probe
        // that was not in contact the frame before starts from its depth
        // now, and the effective depth never turns into a pull.
        const float p0 = contact_before[i] ? contact_depth[i] : p;
        contact_depth[i] = p;
        contact_now[i] = 1;
        const float e = std::max(0.0f, p + (p - p0) * 0.5f / step);
        const float f = m * e * gravity;
        if (!(f > 0.0f))
            continue;
        const vec3 push = probe_world_normal[i] * f;
        other.add_force_point(probe_world_point[i], push);
        if (options.sink_when_collided && f > 5.0f * other.righting_weight)
            other.start_sinking();
        add_force_point(probe_world_point[i], -push);
    }
}

// ---------------------------------------------------------------- collisions

void boat::check_collisions() {
    if (!body_frame || !model_frame)
        return;
    // 1. A new frame of contacts: the shadow and the force points start
    // again, the probes go to world axes.
    wind_shadow = 0.0f;
    force_point_count = 0;
    const int n = std::clamp(probe_count, 0, boat_max_probes);
    const mat4& w = model_frame->world;
    for (int i = 0; i < boat_max_probes; ++i) {
        contact_before[i] = contact_now[i];
        contact_now[i] = 0;
    }
    for (int i = 0; i < n; ++i) {
        probe_world_point[i] = vec3_transform_coord(probe_point[i], w);
        probe_world_normal[i] = vec3_normalize(vec3_transform_normal(probe_normal[i], w));
    }
    const vec3 body = body_frame->world_position();
    vec3 moved = last_body_valid ? body - last_body_position : vec3{};
    last_body_position = body;
    last_body_valid = 1;
    if (vec3_length_sq(moved) > placement_jump * placement_jump) {
        // The boat was put somewhere else: what the probes saw is gone;
        // they look again from the next ray on.
        for (int i = 0; i < boat_max_probes; ++i)
            probe_depth[i] = 1000000.0f;
        next_object_test_ms = tick_ms;
        moved = vec3{};
    }

    // 2. Object clearances: they shrink with the motion towards each probe's
    // direction and with the turn; one probe at a time casts a ray.
    if (options.check_object_collision && n > 0) {
        float smallest = 1.0e30f;
        for (int i = 0; i < n; ++i) {
            const float lever = std::sqrt((probe_point[i].x - hull_centre_x) * (probe_point[i].x - hull_centre_x) +
                                          (probe_point[i].z - hull_centre_z) * (probe_point[i].z - hull_centre_z));
            float c = probe_depth[i] - vec3_dot(moved, probe_world_normal[i]) - std::fabs(yaw_rate * lever * sim_step);
            if (!std::isfinite(c))
                c = 0.0f;
            probe_depth[i] = c;
            smallest = std::min(smallest, c);
        }
        if (static_cast<int32_t>(tick_ms - next_object_test_ms) >= 0) {
            const int k = (next_probe >= 0 && next_probe < n) ? next_probe : 0;
            float hit = 1.0e8f;
            pick_scenery_ray(probe_world_normal[k], probe_world_point[k], &hit);
            probe_depth[k] = hit;
            // The ray reports a distance only: the surface it met faces the probe.
            probe_hit_normal[k] = -probe_world_normal[k];
            next_probe = (k + 1) % n;
            smallest = 1.0e30f;
            for (int i = 0; i < n; ++i)
                smallest = std::min(smallest, probe_depth[i]);
            const float ms = std::clamp(smallest, static_cast<float>(object_test_min_ms),
                                        static_cast<float>(object_test_max_ms));
            next_object_test_ms = tick_ms + static_cast<uint32_t>(ms);
        }

        // 3.1 Object contact: a probe whose clearance ran out pushes off the
        // surface, and the speed into it is lost.
        for (int i = 0; i < n; ++i) {
            if (probe_depth[i] > 0.0f)
                continue;
            const vec3 normal = probe_hit_normal[i];
            add_force_point(probe_world_point[i], normal * righting_weight);
            vec3 local = normal;
            model_frame->world_to_local_dir(local);
            local = vec3_normalize(local);
            float removed = 0.0f;
            const float into_ahead = speed * local.z;
            if (into_ahead < 0.0f) {
                speed -= into_ahead * local.z;
                removed = std::max(removed, -into_ahead);
            }
            const float into_side = lateral_speed * local.x;
            if (into_side < 0.0f) {
                lateral_speed -= into_side * local.x;
                removed = std::max(removed, -into_side);
            }
            if (options.sink_when_collided && removed > 5.0f)
                start_sinking();
        }
    }

    // 3.2 Tow line, while the towed boat still exists in the scene's list.
    if (tow_number != 0) {
        boat* towed = listed_boat ? listed_boat(tow_number) : nullptr;
        if (!towed || towed == this || !towed->model_frame) {
            toggle_tow_line(nullptr);  // a number that names no other boat lets go
        } else {
            const vec3 a = model_to_world(model_frame, stern_point());
            const vec3 b = model_to_world(towed->model_frame, tow_attachment);
            tow_points[0] = a;
            tow_points[1] = b;
            const vec3 span = b - a;
            const float length = vec3_length(span);
            const float stretch = length - tow_length;
            if (stretch > line_break_stretch || capsized || submerged || towed->capsized || towed->submerged) {
                toggle_tow_line(nullptr);
            } else if (stretch > 0.0f && length > 0.0f) {
                // The line holds the two boats against each other: the damper
                // is critical for their combined (reduced) mass.
                const vec3 along = span * (1.0f / length);
                const float rate =
                    vec3_dot(along, carried_velocity(towed->body_frame, b) - carried_velocity(body_frame, a));
                const float m1 = std::max(mass, 1.0f), m2 = std::max(towed->mass, 1.0f);
                const vec3 pull = along * line_pull(stretch, rate, std::min(mass, towed->mass), m1 * m2 / (m1 + m2),
                                                    sim_step);
                add_force_point(a, pull);
                towed->add_force_point(b, -pull);
            }
        }
    }

    // 3.3 Anchor.
    if (anchored && !docked) {
        const vec3 a = model_to_world(model_frame, bow_point());
        anchor_point.y = ground_under(anchor_point.x, anchor_point.z);
        anchor_points[0] = a;
        anchor_points[1] = anchor_point;
        const vec3 span = anchor_point - a;
        const float length = vec3_length(span);
        const float stretch = length - (a.y - anchor_point.y);
        if (stretch > line_break_stretch) {
            anchored = 0;  // the anchor breaks loose
        } else if (length > 0.0f) {
            // The stretch grows as the bow moves away from the anchor and
            // rises above it.
            const vec3 along = span * (1.0f / length);
            const vec3 v = carried_velocity(body_frame, a);
            const float rate = -vec3_dot(along, v) - v.y;
            add_force_point(a, along * line_pull(stretch, rate, mass, mass, sim_step));
        }
    }

    // 3.4 Mooring lines.
    if (docked) {
        const vec3 ends[4] = {bow_point(), bow_point(), stern_point(), stern_point()};
        const float slack = 1.5f * engine_lever;
        vec3 from[4];
        float stretch[4] = {};
        bool parted = false;
        for (int i = 0; i < 4; ++i) {
            from[i] = model_to_world(model_frame, ends[i]);
            mooring_points[i][0] = from[i];
            mooring_points[i][1] = mooring_fixed[i];
            stretch[i] = vec3_length(mooring_fixed[i] - from[i]) - slack;
            parted = parted || stretch[i] > line_break_stretch;
        }
        if (parted) {
            docked = 0;  // the boat breaks free
        } else {
            // The taut lines share the boat's mass between them.
            int taut = 0;
            for (int i = 0; i < 4; ++i)
                taut += stretch[i] > 0.0f ? 1 : 0;
            const float held = mass / static_cast<float>(std::max(taut, 1));
            for (int i = 0; i < 4; ++i) {
                const vec3 span = mooring_fixed[i] - from[i];
                const float length = vec3_length(span);
                if (length > 0.0f) {
                    const vec3 along = span * (1.0f / length);
                    const float rate = -vec3_dot(along, carried_velocity(body_frame, from[i]));
                    add_force_point(from[i], along * line_pull(stretch[i], rate, mass, held, sim_step));
                }
            }
        }
    }
}

// ---------------------------------------------------------------- lines

void boat::toggle_tow_line(boat* other) {
    if (tow_number == 0 && other && other != this && body_frame && model_frame && other->body_frame &&
        other->model_frame) {
        vec3 p;
        body_frame->to_local(other->body_frame, &p);
        if (!(vec3_length(p) < tow_reach))
            return;
        tow_number = other->slot_index + 1;
        const vec3 a = model_to_world(model_frame, stern_point());
        const vec3 bow = model_to_world(other->model_frame, other->bow_point());
        const vec3 stern = model_to_world(other->model_frame, other->stern_point());
        const bool bow_nearer = vec3_length(bow - a) <= vec3_length(stern - a);
        tow_attachment = bow_nearer ? other->bow_point() : other->stern_point();
        tow_points[0] = a;
        tow_points[1] = bow_nearer ? bow : stern;
        tow_length = vec3_length(tow_points[1] - a);
        status("Tow line attached");
        return;
    }
    tow_number = 0;
    tow_length = 0.0f;
    tow_attachment = vec3{};
    tow_points[0] = tow_points[1] = vec3{};
    status("Tow line released");
}

void boat::update_anchor_point() {
    if (!model_frame)
        return;
    if (docked) {
        // The mooring lines' fixed ends, taken now from the model frame.
        const float w = engine_lever;
        const float bow = hull_max.z, stern = hull_min.z;
        vec3 fixed[4];
        if (rudder_lever <= std::min(hull_centre_x, hull_centre_z)) {
            fixed[0] = {-w, 0.0f, bow + w};
            fixed[1] = {w, 0.0f, bow + w};
            fixed[2] = {-w, 0.0f, stern - w};
            fixed[3] = {w, 0.0f, stern - w};
        } else {
            // All four lines go out to one side.
            const float e = hull_centre_z < hull_centre_x ? -w : w;
            fixed[0] = {e, 0.0f, bow + e};
            fixed[1] = {e, 0.0f, bow - e};
            fixed[2] = {e, 0.0f, stern + e};
            fixed[3] = {e, 0.0f, stern - e};
        }
        for (int i = 0; i < 4; ++i)
            mooring_fixed[i] = model_to_world(model_frame, fixed[i]);
    }
    if (anchored) {
        // The anchor goes to the ground under the bow.
        const vec3 a = model_to_world(model_frame, bow_point());
        anchor_point = {a.x, ground_under(a.x, a.z), a.z};
    }
}

void boat::shift_world_points(const vec3& d) {
    if (!std::isfinite(d.x) || !std::isfinite(d.y) || !std::isfinite(d.z))
        return;
    anchor_point += d;
    for (vec3& p : mooring_fixed)
        p += d;
    for (vec3& p : tow_points)
        p += d;
    for (vec3& p : anchor_points)
        p += d;
    for (auto& line : mooring_points)
        for (vec3& p : line)
            p += d;
    const int32_t forces = std::clamp(force_point_count, 0, boat_max_force_points);
    for (int32_t i = 0; i < forces; ++i)
        force_points[i].position += d;
    for (int i = 0; i < boat_max_probes; ++i)
        probe_world_point[i] += d;
    if (last_body_valid)
        last_body_position += d;
    wake_source += d;
    for (weapon* w : stations) {
        if (!w)
            continue;
        w->last_shell_position += d;
        w->impact_point += d;
    }
}
