/*
 * Checks the view and steering state of the global mouse object, which handle_message changes from
 * window messages. Right drags turn the view, scaled by camera_fov; left drags steer until
 * released; numpad keys step or reset the view. Each test starts from a default-constructed mouse
 * and a field of view of 1, and both are restored afterward.
 */
#include <gtest/gtest.h>

#include "core/clock.h"
#include "devices/mouse.h"
#include "graphics/camera.h"
#include "platform/messages.h"

namespace {

class MouseView : public ::testing::Test {
protected:
    void SetUp() override {
        // The global variable named mouse hides its class, so the type needs the class keyword.
        // Assigning a default-constructed object resets every field.
        class mouse fresh;
        mouse = fresh;
        saved_fov_ = camera_fov;
        // With a field of view of 1, a 100-pixel right drag gives 0.5 rad of yaw; at 0.5, the same
        // drag gives 0.25.
        camera_fov = 1.0f;
    }
    void TearDown() override {
        class mouse fresh;
        mouse = fresh;
        camera_fov = saved_fov_;
    }
    static void send(uint32_t msg, int x, int y, uintptr_t buttons) {
        mouse.handle_message(nullptr, msg, buttons, plat::make_lparam(x, y));
    }
    // A right drag of dx pixels from (100, 100), released.
    static void right_drag(int dx) {
        send(plat::wm::mousemove, 100, 100, 0);
        send(plat::wm::rbuttondown, 100, 100, plat::mk::rbutton);
        send(plat::wm::mousemove, 100 + dx, 100, plat::mk::rbutton);
    }
    float saved_fov_ = 1.0f;
};

TEST_F(MouseView, RightDragsAddUp) {
    right_drag(100);
    EXPECT_FLOAT_EQ(mouse.view_yaw, 0.5f);
    send(plat::wm::rbuttonup, 200, 100, 0);
    right_drag(100);
    EXPECT_FLOAT_EQ(mouse.view_yaw, 1.0f);
    EXPECT_FLOAT_EQ(mouse.view_pitch, 0.0f);
}

TEST_F(MouseView, ZoomedInTheSameDragTurnsLess) {
    camera_fov = 0.5f;
    right_drag(100);
    EXPECT_FLOAT_EQ(mouse.view_yaw, 0.25f);
}

TEST_F(MouseView, LeftDragSteersUntilReleased) {
    send(plat::wm::mousemove, 50, 50, 0);
    send(plat::wm::lbuttondown, 50, 50, plat::mk::lbutton);
    tick_ms = 4321;
    send(plat::wm::mousemove, 80, 30, plat::mk::lbutton);
    // The move is +30, −20 pixels, giving 0.002 per pixel with the y sign turned: 30 × 0.002 =
    // 0.06 and 20 × 0.002 = 0.04.
    EXPECT_FLOAT_EQ(mouse.steering_x, 0.06f);
    EXPECT_FLOAT_EQ(mouse.steering_y, 0.04f);
    // The steering update stamps the current tick_ms into event_tick.
    EXPECT_EQ(mouse.event_tick, 4321u);
    send(plat::wm::lbuttonup, 80, 30, 0);
    EXPECT_EQ(mouse.steering_x, 0.0f);
    EXPECT_EQ(mouse.steering_y, 0.0f);
}

TEST_F(MouseView, NumpadStepsAndLookAhead) {
    struct row {
        int key;
        float pitch, yaw;
    } rows[] = {{plat::vk::numpad0 + 8, 0.1f, 0.0f}, {plat::vk::numpad0 + 2, -0.1f, 0.0f},
                {plat::vk::numpad0 + 4, 0.0f, 0.1f}, {plat::vk::numpad0 + 6, 0.0f, -0.1f}};
    for (const row& r : rows) {
        // Keys 8 and 2 step the pitch by ±0.1, and keys 4 and 6 step the yaw by ±0.1.
        mouse.view_pitch = mouse.view_yaw = 0.0f;
        mouse.handle_message(nullptr, plat::wm::keydown, static_cast<uintptr_t>(r.key), 0);
        EXPECT_FLOAT_EQ(mouse.view_pitch, r.pitch) << r.key;
        EXPECT_FLOAT_EQ(mouse.view_yaw, r.yaw) << r.key;
    }
    right_drag(100);
    send(plat::wm::rbuttonup, 200, 100, 0);
    ASSERT_NE(mouse.committed_yaw, 0.0f);
    // Numpad 5 zeroes both the current and the committed angles.
    mouse.handle_message(nullptr, plat::wm::keydown, plat::vk::numpad0 + 5, 0);
    EXPECT_EQ(mouse.view_yaw, 0.0f);
    EXPECT_EQ(mouse.view_pitch, 0.0f);
    EXPECT_EQ(mouse.committed_yaw, 0.0f);
    EXPECT_EQ(mouse.committed_pitch, 0.0f);
    // The drag is forgotten: the next one starts from straight ahead.
    right_drag(100);
    EXPECT_FLOAT_EQ(mouse.view_yaw, 0.5f);
}

}  // namespace
