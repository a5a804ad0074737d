#include "devices/view_angles.h"

#include "devices/mouse.h"
#include "graphics/camera.h"

namespace {
constexpr float pi_f = 3.1415927f;
constexpr float two_pi_f = 6.2831855f;
}  // namespace

void wrap_view_angle(float& smoothed, float& input, float& companion, float divisor) {
    const float step = divisor != 0.0f ? two_pi_f / divisor : 0.0f;
    if (smoothed > pi_f) {
        smoothed -= two_pi_f;
        input -= two_pi_f;
        companion -= step;
    } else if (smoothed < -pi_f) {
        smoothed += two_pi_f;
        input += two_pi_f;
        companion += step;
    }
}

void wrap_angles() {
    // The camera's smoothed angles with the mouse's view angles as inputs and
    // its accumulated drag as companions (drag x gain = angle).
    wrap_view_angle(main_camera.smoothed_view_yaw, mouse.view_yaw, mouse.committed_yaw, mouse.yaw_gain);
    wrap_view_angle(main_camera.smoothed_view_pitch, mouse.view_pitch, mouse.committed_pitch, mouse.pitch_gain);
}
