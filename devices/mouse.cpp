#include "devices/mouse.h"

#include "devices/view_angles.h"
#include "core/clock.h"
#include "core/key_table.h"
#include "graphics/camera.h"
#include "platform/window.h"

class mouse mouse;
mouse_hand_off mouse_forward;

namespace {
constexpr float view_step = 0.1f;
}  // namespace

void mouse::copy_state() {
    anchor_x = cursor_x;
    anchor_y = cursor_y;
    steering_x = 0.0f;
    steering_y = 0.0f;
}

void mouse::handle_message(plat::window*, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    // The cursor comes with every message in client pixels; SDL gives the
    // same in full screen, so no screen query is needed there.
    const bool mouse_message = message >= plat::wm::mousemove && message <= plat::wm::mousewheel;
    if (mouse_message) {
        cursor_x = plat::lparam_x(lparam);
        cursor_y = plat::lparam_y(lparam);
        buttons = static_cast<uint32_t>(wparam) & (plat::mk::lbutton | plat::mk::rbutton);
    }
    last_wparam = static_cast<uint32_t>(wparam);

    switch (message) {
    case plat::wm::keydown: {
        const bool shift = plat::key_is_down(plat::vk::shift), ctrl = plat::key_is_down(plat::vk::control);
        switch (find_key_command(key_handler::view, static_cast<int32_t>(wparam), shift, ctrl)) {
        case key_command::look_down: view_pitch -= view_step; break;
        case key_command::look_left: view_yaw += view_step; break;
        case key_command::look_ahead:
            view_pitch = view_yaw = 0.0f;
            committed_yaw = committed_pitch = 0.0f;
            break;
        case key_command::look_right: view_yaw -= view_step; break;
        case key_command::look_up: view_pitch += view_step; break;
        default: return;
        }
        wrap_angles();
        return;
    }
    case plat::wm::mousemove: {
        // Without a button the anchor follows the pointer first, so that
        // the drag is nothing until a button is held: a press after the
        // pointer jumped reads no drag.
        if (!(wparam & (plat::mk::rbutton | plat::mk::lbutton))) {
            anchor_x = cursor_x;
            anchor_y = cursor_y;
        }
        drag_dx = static_cast<float>(cursor_x - anchor_x);
        drag_dy = static_cast<float>(cursor_y - anchor_y);
        const float fov = camera_fov;
        if (wparam & plat::mk::rbutton) {
            view_pitch = (committed_pitch - drag_dy * fov) * pitch_gain;
            view_yaw = (committed_yaw - drag_dx * fov) * yaw_gain;
        } else if (wparam & plat::mk::lbutton) {
            steering_y = steering_y_gain * drag_dy;
            steering_x = steering_x_gain * drag_dx;
        }
        if (mouse_forward.move)
            mouse_forward.move(cursor_x, cursor_y, static_cast<uint32_t>(wparam));
        event_tick = tick_ms;
        return;
    }
    case plat::wm::lbuttondown:
    case plat::wm::rbuttondown: {
        // A drag starts where its button went down, wherever the pointer
        // was last seen moving (unless the other button's drag goes on).
        const uint32_t other = message == plat::wm::lbuttondown ? plat::mk::rbutton : plat::mk::lbutton;
        if (!(static_cast<uint32_t>(wparam) & other)) {
            anchor_x = cursor_x;
            anchor_y = cursor_y;
            drag_dx = drag_dy = 0.0f;
        }
        if (mouse_forward.down)
            mouse_forward.down(cursor_x, cursor_y, static_cast<int32_t>(wparam));
        event_tick = tick_ms;
        return;
    }
    case plat::wm::lbuttonup:
        if (mouse_forward.up)
            mouse_forward.up();
        steering_x = steering_y = 0.0f;
        return;
    case plat::wm::rbuttonup:
        if (mouse_forward.up)
            mouse_forward.up();
        committed_yaw -= drag_dx * camera_fov;
        committed_pitch -= drag_dy * camera_fov;
        wrap_angles();
        return;
    default: return;
    }
}
