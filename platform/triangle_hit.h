#pragma once
// Triangle tests of the mesh hit tests and the map windows' picking.
#include "platform/math3d.h"

// Ray O + s D against the triangle A, B, C. Faces seen from behind and
// edge-on faces are never hit (det = e1 . (D x e2) below 0.00001). On a hit,
// out = (T . n) / (D . n), with T = O - A and n = e1 x e2: the distance
// from O along D to the triangle's plane with its sign reversed, so a
// triangle ahead of O gives a negative value. Triangles behind O are hit too.
bool intersect_triangle(const vec3& origin, const vec3& direction, const vec3& a, const vec3& b, const vec3& c,
                        float& out);

// The point test of a mesh face, in model units: p must lie inside the
// face's axis-aligned box grown by tol; then it hits when it lies within tol
// of a corner, or when the angles the three edges make at p add up to more
// than 6.0 radians (2 pi for a point in the triangle's plane inside it).
bool point_hits_triangle(const vec3& p, const vec3& a, const vec3& b, const vec3& c, float tol);
