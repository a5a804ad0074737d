#include "platform/triangle_hit.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(IntersectTriangle, FrontFaceAheadGivesTheNegatedDistance) {
    float t = 0;
    EXPECT_TRUE(intersect_triangle({0, 0, 0}, {0, 0, 1}, {-1, -1, 5}, {0, 1, 5}, {1, -1, 5}, t));
    EXPECT_FLOAT_EQ(t, -5.0f);
    // The same triangle wound the other way is seen from behind.
    t = 123;
    EXPECT_FALSE(intersect_triangle({0, 0, 0}, {0, 0, 1}, {-1, -1, 5}, {1, -1, 5}, {0, 1, 5}, t));
    EXPECT_EQ(t, 123);
}

TEST(IntersectTriangle, BehindTheOriginEdgeOnAndOutside) {
    float t = 0;
    // On the ray's line but behind the origin: still a hit, with a positive value.
    EXPECT_TRUE(intersect_triangle({0, 0, 10}, {0, 0, 1}, {-1, -1, 5}, {0, 1, 5}, {1, -1, 5}, t));
    EXPECT_FLOAT_EQ(t, 5.0f);
    // Edge-on: the ray runs in the triangle's plane.
    EXPECT_FALSE(intersect_triangle({-5, 0, 5}, {1, 0, 0}, {-1, -1, 5}, {0, 1, 5}, {1, -1, 5}, t));
    // Passing beside the triangle.
    EXPECT_FALSE(intersect_triangle({2, 0, 0}, {0, 0, 1}, {-1, -1, 5}, {0, 1, 5}, {1, -1, 5}, t));
    EXPECT_FALSE(intersect_triangle({0, 1.1f, 0}, {0, 0, 1}, {-1, -1, 5}, {0, 1, 5}, {1, -1, 5}, t));
    // Through a corner.
    EXPECT_TRUE(intersect_triangle({-1, -1, 0}, {0, 0, 1}, {-1, -1, 5}, {0, 1, 5}, {1, -1, 5}, t));
    // Slanted: the value is along the direction, not along z.
    vec3 d{0, 0.6f, 0.8f};
    EXPECT_TRUE(intersect_triangle({0, -3, 0}, d, {-10, -10, 4}, {0, 10, 4}, {10, -10, 4}, t));
    EXPECT_NEAR(t, -5.0f, 1e-5);
}

TEST(PointHitsTriangle, ToleranceBoxCornersAndAngleSum) {
    vec3 a{0, 0, 0}, b{0, 0, 10}, c{10, 0, 0};  // horizontal
    EXPECT_TRUE(point_hits_triangle({-1.9f, 0, 0}, a, b, c, 2.0f));   // 1.9 from a corner
    EXPECT_FALSE(point_hits_triangle({3, 2.1f, 3}, a, b, c, 2.0f));   // above, outside the grown box
    EXPECT_TRUE(point_hits_triangle({3, 0, 3}, a, b, c, 2.0f));       // in the face: angle sum 2 pi
    EXPECT_TRUE(point_hits_triangle({3, 0, 3}, a, b, c, 0.0f));
    EXPECT_FALSE(point_hits_triangle({8, 0, 8}, a, b, c, 0.5f));      // in the box, outside the face
    EXPECT_TRUE(point_hits_triangle({0, 0, 0}, a, b, c, 0.0f));       // on a corner
    // A large slanted triangle, corners 50 from its centre: a point 2.1 off
    // the centre along the normal still hits (angle sum about 6.27).
    vec3 p{-50, -50, 0}, q{50, 0, 50}, r{0, 50, -50};
    vec3 centre = (p + q + r) / 3.0f;
    vec3 e1 = q - p, e2 = r - p;
    vec3 n{e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x};
    n = n / std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    EXPECT_TRUE(point_hits_triangle(centre + n * 2.1f, p, q, r, 2.0f));
    EXPECT_FALSE(point_hits_triangle(centre + n * 30.0f, p, q, r, 2.0f));
}
