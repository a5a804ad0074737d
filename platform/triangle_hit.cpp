/*
 * Ray and point tests against one triangle: intersect_triangle uses barycentric coordinates left
 * scaled by det, and point_hits_triangle uses a bounding-box reject followed by an angle sum.
 */
#include "platform/triangle_hit.h"

#include <algorithm>
#include <cmath>

namespace {
bool within(float v, float lo, float hi, float tol) { return v >= lo - tol && v <= hi + tol; }
}  // namespace

bool intersect_triangle(const vec3& origin, const vec3& direction, const vec3& a, const vec3& b, const vec3& c,
                        float& out) {
    vec3 e1 = b - a, e2 = c - a;
    vec3 p = vec3_cross(direction, e2);
    float det = vec3_dot(e1, p);
    // A negative det, where the winding faces away from the ray, is rejected too; det equals -(D .
    // n), so an accepted triangle always has D . n below zero and the division below never divides
    // by zero.
    if (det < 0.00001f) return false;
    vec3 t = origin - a;
    float u = vec3_dot(t, p);
    // u and v are barycentric coordinates scaled by det, so u in [0, det], v >= 0 and u + v <= det
    // place the crossing inside the triangle.
    if (u < 0 || u > det) return false;
    vec3 q = vec3_cross(t, e1);
    float v = vec3_dot(direction, q);
    if (v < 0 || u + v > det) return false;
    vec3 n = vec3_cross(e1, e2);
    out = vec3_dot(t, n) / vec3_dot(direction, n);
    return true;
}

bool point_hits_triangle(const vec3& p, const vec3& a, const vec3& b, const vec3& c, float tol) {
    if (!within(p.x, std::min({a.x, b.x, c.x}), std::max({a.x, b.x, c.x}), tol) ||
        !within(p.y, std::min({a.y, b.y, c.y}), std::max({a.y, b.y, c.y}), tol) ||
        !within(p.z, std::min({a.z, b.z, c.z}), std::max({a.z, b.z, c.z}), tol))
        return false;
    vec3 pa = a - p, pb = b - p, pc = c - p;
    float da = vec3_length(pa), db = vec3_length(pb), dc = vec3_length(pc);
    // A corner within tol, or a zero-length vector to a corner, counts as a hit before any angle
    // is computed, which keeps lx * ly away from zero.
    if (da < tol || db < tol || dc < tol || da == 0 || db == 0 || dc == 0) return true;
    auto angle = [](const vec3& x, const vec3& y, float lx, float ly) {
        float cosv = vec3_dot(x, y) / (lx * ly);
        return std::acos(std::clamp(cosv, -1.0f, 1.0f));
    };
    float sum = angle(pa, pb, da, db) + angle(pb, pc, db, dc) + angle(pc, pa, dc, da);
    return sum > 6.0f;
}
