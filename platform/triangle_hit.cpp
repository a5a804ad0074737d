#include "platform/triangle_hit.h"

#include <algorithm>
#include <cmath>

namespace {
vec3 cross3(const vec3& a, const vec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float dot3(const vec3& a, const vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float len3(const vec3& a) { return std::sqrt(dot3(a, a)); }
bool within(float v, float lo, float hi, float tol) { return v >= lo - tol && v <= hi + tol; }
}  // namespace

bool intersect_triangle(const vec3& origin, const vec3& direction, const vec3& a, const vec3& b, const vec3& c,
                        float& out) {
    vec3 e1 = b - a, e2 = c - a;
    vec3 p = cross3(direction, e2);
    float det = dot3(e1, p);
    if (det < 0.00001f) return false;
    vec3 t = origin - a;
    float u = dot3(t, p);
    if (u < 0 || u > det) return false;
    vec3 q = cross3(t, e1);
    float v = dot3(direction, q);
    if (v < 0 || u + v > det) return false;
    vec3 n = cross3(e1, e2);
    out = dot3(t, n) / dot3(direction, n);
    return true;
}

bool point_hits_triangle(const vec3& p, const vec3& a, const vec3& b, const vec3& c, float tol) {
    if (!within(p.x, std::min({a.x, b.x, c.x}), std::max({a.x, b.x, c.x}), tol) ||
        !within(p.y, std::min({a.y, b.y, c.y}), std::max({a.y, b.y, c.y}), tol) ||
        !within(p.z, std::min({a.z, b.z, c.z}), std::max({a.z, b.z, c.z}), tol))
        return false;
    vec3 pa = a - p, pb = b - p, pc = c - p;
    float da = len3(pa), db = len3(pb), dc = len3(pc);
    if (da < tol || db < tol || dc < tol || da == 0 || db == 0 || dc == 0) return true;
    auto angle = [](const vec3& x, const vec3& y, float lx, float ly) {
        float cosv = dot3(x, y) / (lx * ly);
        return std::acos(std::clamp(cosv, -1.0f, 1.0f));
    };
    float sum = angle(pa, pb, da, db) + angle(pb, pc, db, dc) + angle(pc, pa, dc, da);
    return sum > 6.0f;
}
