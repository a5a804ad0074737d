#include "boats/boat.h"
#include "graphics/frame.h"
#include "world/render_state.h"

void boat::render_hull(int32_t pass) {
    if (!model_frame)
        return;
    boat_draw_pass = pass;
    // The reflective hull flag ("Show reflections") and, for the own boat in
    // the cabin view, the caustics, the camera frame and the near projection
    // are set around the model's drawing here once the boat drawing has them.
    model_frame->render();
    boat_draw_pass = 0;
}

void boat::render_extras(int32_t pass) {
    // With a non-zero pass the particle effects and the light beam come
    // first; then, in every pass, the navigation lights, the weapon station
    // models, the tow line and the anchor rope. None of them is drawn by
    // the boat yet.
    (void)pass;
}
