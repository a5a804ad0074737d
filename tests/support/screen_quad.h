#pragma once
// A rectangle of a drawing's own x-y plane as it lands on the back buffer:
// its four corners through a transform to clip space (world x view x
// projection), in pixels of a width x height view, and how far a pixel
// lies outside it. For tests that check that a clipped drawing stays
// within its box however the box is turned in the world.
#include <algorithm>
#include <cmath>

#include "platform/math3d.h"

namespace testing_support {

struct screen_quad {
    float x[4] = {}, y[4] = {};  // corners in order round the rectangle, pixels

    screen_quad(const mat4& to_clip, float x1, float y1, float x2, float y2, int width, int height) {
        const float ux[4] = {x1, x2, x2, x1}, uy[4] = {y1, y1, y2, y2};
        for (int i = 0; i < 4; ++i) {
            const vec3 c = vec3_transform_coord({ux[i], uy[i], 0.0f}, to_clip);
            x[i] = (c.x + 1.0f) * 0.5f * static_cast<float>(width);
            y[i] = (1.0f - c.y) * 0.5f * static_cast<float>(height);
        }
    }

    // How far the middle of pixel (px, py) lies outside the quad, in
    // pixels; 0 inside.
    float outside(int px, int py) const {
        const float cx = static_cast<float>(px) + 0.5f, cy = static_cast<float>(py) + 0.5f;
        // The winding's sign, so that inside is on the positive side of
        // every edge.
        float area = 0;
        for (int i = 0; i < 4; ++i)
            area += x[i] * y[(i + 1) % 4] - x[(i + 1) % 4] * y[i];
        const float sign = area >= 0 ? 1.0f : -1.0f;
        float worst = 0;
        for (int i = 0; i < 4; ++i) {
            const int j = (i + 1) % 4;
            const float ex = x[j] - x[i], ey = y[j] - y[i];
            const float length = std::sqrt(ex * ex + ey * ey);
            if (length <= 0)
                continue;
            worst = std::max(worst, -sign * (ex * (cy - y[i]) - ey * (cx - x[i])) / length);
        }
        return worst;
    }
};

}  // namespace testing_support
