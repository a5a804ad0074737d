#pragma once

// The view angles of the camera and the mouse.

// Keeps one smoothed view angle within -pi..pi, moving its input and its
// smoothing companion by the same turn.
void wrap_view_angle(float& smoothed, float& input, float& companion, float divisor);
// The camera's smoothed angles with the mouse's view angles as inputs and
// its accumulated drag as companions.
void wrap_angles();
