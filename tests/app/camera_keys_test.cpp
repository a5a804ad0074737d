// The window procedure hands every message on to the camera.
#include <gtest/gtest.h>

#include "app/app.h"
#include "core/clock.h"
#include "graphics/camera.h"
#include "gui/gui.h"
#include "platform/messages.h"

TEST(Spine, KeysAndTheWheelReachTheCamera) {
    messages_enabled = true;
    // With keyboard capture and the zoom block cleared, the GUI leaves the key and the wheel to
    // the camera.
    gui_keyboard_capture = 0;
    gui_zoom_block = 0;
    smoothed_step = 0.1f;
    main_camera.fov = 1.0f;
    main_camera.move_steps[2] = 0.0f;
    window_proc(nullptr, plat::wm::keydown, 'Z', 0);
    EXPECT_FLOAT_EQ(main_camera.fov, 0.99f);
    // The wheel delta of 120 travels in the high 16 bits of the message's first parameter.
    window_proc(nullptr, plat::wm::mousewheel, static_cast<uintptr_t>(120) << 16, 0);
    // 120 × 0.25 × 0.05 gives an expected step of 1.5.
    EXPECT_FLOAT_EQ(main_camera.move_steps[2], 120 * 0.25f * 0.05f);
    // Not before the loop has started.
    messages_enabled = false;
    window_proc(nullptr, plat::wm::keydown, 'Z', 0);
    EXPECT_FLOAT_EQ(main_camera.fov, 0.99f);
    // These globals are put back for the tests that run after this one.
    main_camera.fov = 1.0f;
    main_camera.move_steps[2] = 0.0f;
}
