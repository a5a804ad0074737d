// The hit tests of a mesh against its own triangles: a point (or another
// frame's position) on or near its surface, and a ray's first or nearest
// meeting with it. Every hit publishes the triangle's world normal.
#include <cmath>

#include "graphics/mesh.h"
#include "platform/triangle_hit.h"

uint8_t pick_nearest = 0;
float pick_distance = 0.0f;
float hit_radius = 2.0f;
vec3 hit_normal;

namespace {

// The unit normal of a model-space triangle as it lies in the world (the
// world matrix's 3x3 part turns it; translation plays no part).
vec3 world_normal(const vec3& a, const vec3& b, const vec3& c, const mat4& world) {
    vec3 e1 = vec3_transform_normal(b - a, world), e2 = vec3_transform_normal(c - a, world);
    return vec3_normalize(vec3_cross(e1, e2));
}

}  // namespace

bool mesh::hit_point(float x, float y, float z, mesh** out) {
    if (!enabled)
        return false;
    if (frame::hit_point(x, y, z, out))
        return true;
    if (!model || !hit_test_point(x, y, z))
        return false;
    if (out)
        *out = this;
    return true;
}

bool mesh::hit_frame(frame* other, mesh** out) {
    if (!enabled || !other)
        return false;
    if (frame::hit_frame(other, out))
        return true;
    const vec3 p = other->world_position();
    if (!model || !hit_test_point(p.x, p.y, p.z))
        return false;
    if (out)
        *out = this;
    return true;
}

bool mesh::hit_test_point(float x, float y, float z) {
    if (!model)
        return false;
    if (!(std::fabs(x - world.m[3][0]) < world_radius && std::fabs(z - world.m[3][2]) < world_radius &&
          std::fabs(y - world.m[3][1]) < world_radius))
        return false;
    const mat4& inv = inverse_world();
    const vec3 p = vec3_transform_coord({x, y, z}, inv);
    // The world tolerance in model units; never negative (a negative or
    // non-finite radius would turn every box test around).
    float tol = (std::fabs(inv.m[0][0]) + std::fabs(inv.m[1][1]) + std::fabs(inv.m[2][2])) * hit_radius / 3.0f;
    if (!(tol > 0.0f))
        tol = 0.0f;
    const auto& v = model->vertices;
    const auto& idx = model->indices;
    for (size_t f = 0; f + 2 < idx.size(); f += 3) {
        const vec3& a = v[idx[f]].pos;
        const vec3& b = v[idx[f + 1]].pos;
        const vec3& c = v[idx[f + 2]].pos;
        if (point_hits_triangle(p, a, b, c, tol)) {
            hit_normal = world_normal(a, b, c, world);
            return true;
        }
    }
    return false;
}

bool mesh::hit_ray(const vec3* direction, const vec3* origin, mesh** out, float* t) {
    if (!enabled || !model || !direction || !origin)
        return frame::hit_ray(direction, origin, out, t);
    if (vec3_length(vec3_cross(*direction, world_position() - *origin)) > world_radius)
        return false;
    const auto& v = model->vertices;
    const auto& idx = model->indices;
    for (size_t f = 0; f + 2 < idx.size(); f += 3) {
        const vec3& ma = v[idx[f]].pos;
        const vec3& mb = v[idx[f + 1]].pos;
        const vec3& mc = v[idx[f + 2]].pos;
        const vec3 a = vec3_transform_coord(ma, world), b = vec3_transform_coord(mb, world),
                   c = vec3_transform_coord(mc, world);
        float s = 0.0f;
        if (!intersect_triangle(*origin, *direction, a, b, c, s))
            continue;
        if (!pick_nearest) {
            hit_normal = vec3_normalize(vec3_cross(b - a, c - a));
            if (t)
                *t = s;
            if (out)
                *out = this;
            return true;
        }
        const float d = -s;
        if (d > 0.0f && d < pick_distance) {
            hit_normal = vec3_normalize(vec3_cross(b - a, c - a));
            pick_distance = d;
            if (out)
                *out = this;
        }
    }
    // In nearest-hit mode the children compete through the same globals;
    // the pick's result is read from pick_distance.
    return frame::hit_ray(direction, origin, out, t);
}
