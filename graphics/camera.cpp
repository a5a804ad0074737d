/*
 * Moves and aims the program's camera and answers its view questions. Each frame, update smooths
 * the mouse angles, decays the key-driven move steps that on_key adds to, and reads ground and
 * water heights through the camera_surface_link function pointers. It then places the eye as a
 * rider on a parent, a free flyer, a target watcher or an orbiter, keeps it above a clearance, and
 * rebuilds the inverse view and the roll-free pitch and heading matrices. set_view_for_pass then
 * uses the heights and camera_above_water from update to build the projections and view_cone,
 * which sphere_visible, within_view_radius and pick_ray rely on.
 */
#include "graphics/camera.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/clock.h"
#include "core/key_table.h"
#include "core/log.h"
#include "core/options.h"
#include "graphics/d3d_app.h"
#include "graphics/light.h"
#include "graphics/release_frame.h"
#include "platform/window.h"

uint8_t camera_above_water = 1;
uint8_t culling_disabled = 0;
float camera_fov = 1.0f;
float eye_height = 0.0f;
uint8_t gui_keyboard_capture = 0;
uint8_t gui_zoom_block = 0;

camera_surfaces camera_surface_link;
camera main_camera;

namespace {

constexpr float two_pi_f = 6.28318530717959f;
// The ground height while no land exists: there is no ground to keep above.
constexpr float no_ground = std::numeric_limits<float>::lowest();

// An angle brought into -pi..pi.
float wrap_pi(float a) {
    if (!std::isfinite(a))
        return 0.0f;
    // std::remainder subtracts the nearest whole multiple of two pi, so the result lies in
    // -pi..pi: 4 gives 4 - 6.283 = -2.283. A non-finite angle gives 0 so a NaN never enters the
    // tracked angles.
    a = std::remainder(a, two_pi_f);
    return a;
}

// The tide, or the calm level 0 while no sea exists.
float current_sea_level() {
    // An unset callback and a callback that returns null both give the calm level 0.
    const float* level = camera_surface_link.sea_level ? camera_surface_link.sea_level() : nullptr;
    return level ? *level : 0.0f;
}

// Rows 0 to 2 are the frame's x, y and z axes in world space; row 3 is the position, read as
// world.m[3][1] for height below.
vec3 row(const mat4& m, int r) { return {m.m[r][0], m.m[r][1], m.m[r][2]}; }

// The clamp keeps a value rounded just past ±1 from turning into NaN.
float safe_asin(float v) { return std::asin(std::clamp(v, -1.0f, 1.0f)); }

}  // namespace

camera::camera() : ground_height(no_ground) { no_scale = true; }

camera::~camera() { camera::release(); }

void camera::release() {
    // The light is an owned child: frame::release deletes it.
    frame::release();
    // Cleared after frame::release has deleted the light, so toggle_light never sees a pointer to
    // a freed light.
    own_light = nullptr;
    light_on = 0;
}

void camera::render() {
    // Children are drawn with the near projection, and the scene projection is then put back so
    // later drawing does not keep the world-scale near plane.
    if (d3d_device)
        check_hresult(d3d_device->set_transform(gfx::ts_projection, near_projection), "camera", __LINE__);
    frame::render();
    if (d3d_device)
        check_hresult(d3d_device->set_transform(gfx::ts_projection, projection), "camera", __LINE__);
}

void camera::update(float view_pitch, float view_yaw) {
    // Each update keeps 90% of a step, so a key press of 1 moves 0.9, then 0.81 and so on, gliding
    // out per call rather than per second.
    for (float& s : move_steps)
        s *= 0.9f;
    // Each update moves 20% of the way to the new angle, and values under 0.001 snap to zero so
    // the view stops drifting.
    smoothed_view_pitch = 0.2f * view_pitch + 0.8f * smoothed_view_pitch;
    if (std::fabs(smoothed_view_pitch) < 0.001f)
        smoothed_view_pitch = 0.0f;
    smoothed_view_yaw = 0.2f * view_yaw + 0.8f * smoothed_view_yaw;
    if (std::fabs(smoothed_view_yaw) < 0.001f)
        smoothed_view_yaw = 0.0f;

    const vec3 at = world_position();
    // A null return from the callback means no land here, so the ground becomes no_ground and
    // never pushes the eye up.
    if (!camera_surface_link.ground_height || !camera_surface_link.ground_height(at.x, at.z, &ground_height))
        ground_height = no_ground;
    if (!camera_surface_link.water_height || !camera_surface_link.water_height(at.x, at.z, &water_height))
        water_height = current_sea_level();
    camera_above_water = at.y > water_height ? 1 : 0;

    const float s0 = move_steps[0], s1 = move_steps[1], s2 = move_steps[2], s3 = move_steps[3];
    if (parent) {
        // Riding on a view point: a move along the camera's own axes, then
        // the view angles (heading and pitch together, as the free camera).
        translate_local(s0, s1, s2);
        set_orientation(-smoothed_view_yaw, -smoothed_view_pitch, 0.0f);
    } else {
        float forward_step = s2;
        if (!target) {
            set_orientation(-smoothed_view_yaw, -smoothed_view_pitch, 0.0f);
        } else if (look_at_target) {
            look_at(target);
        } else {
            // Orbit: follow the target's pitch and heading smoothly, the
            // short way round. Its forward axis is normalised first, so a
            // scaled target gives its true attitude.
            const vec3 f = vec3_normalize(row(target->world, 2));
            // Heading comes from atan2(x, z), so facing +z is heading 0.
            const float p = safe_asin(f.y);
            const float h = std::atan2(f.x, f.z);
            // The short-way difference is used, e.g. tracked 3.0 and target -3.0 differ by -6.0,
            // which wraps to 0.283, so the camera turns 0.283 the short way instead of 6 radians
            // back.
            tracked_pitch += wrap_pi(p - tracked_pitch) * 2.0f * smoothed_step;
            tracked_heading += wrap_pi(h - tracked_heading) * 2.0f * smoothed_step;
            tracked_pitch = wrap_pi(tracked_pitch);
            tracked_heading = wrap_pi(tracked_heading);
            set_orientation(smoothed_view_yaw + tracked_heading, tracked_pitch + smoothed_view_pitch, 0.0f);
            // While orbiting, step 2 changes the distance, with a floor of 2, and step 3 becomes
            // the slide along the forward axis.
            orbit_distance = std::max(2.0f, orbit_distance - s2);
            const vec3 eye = target->world_position() - row(world, 2) * orbit_distance;
            set_position(eye.x, eye.y, eye.z);
            forward_step = s3;
        }
        translate_local(s0, s1, forward_step);
        // With no_ground the clearance stays at the lowest float, so the height limit never
        // applies.
        clearance = 2.0f * near_plane + ground_height;
        if (target && !look_at_target) {
            // The chase view rides above the waves as well: in a high sea a
            // crest between the camera and its boat would otherwise put the
            // view under the surface, looking up at the hull. Only a camera
            // the user moves freely dives.
            const vec3 eye = world_position();
            float top = 0.0f;
            if (camera_surface_link.water_top && camera_surface_link.water_top(eye.x, eye.z, near_plane * 4.0f, &top))
                clearance = std::max(clearance, top + 2.0f * near_plane);
        }
        // Without a parent this is the world height; the eye is only ever raised, never lowered.
        const float y = world.m[3][1];
        if (y < clearance)
            move_by(0.0f, clearance - y, 0.0f);
    }

    // The view matrix, and the eye's pitch and heading without roll.
    mat4_inverse(world, &world_inverse);
    inverse_stale = false;
    const vec3 forward = row(world, 2);
    pitch_matrix = mat4_rotation_x(-safe_asin(forward.y));
    heading_matrix = mat4_rotation_y(std::atan2(forward.x, forward.z));
    orientation_matrix = pitch_matrix * heading_matrix;
    eye_position = world_position();
    camera_fov = fov;
}

void camera::set_view_for_pass(int32_t mode) {
    const float sea_level = current_sea_level();
    // The higher of ground and sea; without land this is the sea level.
    const float level = std::max(ground_height, sea_level);
    clearance = root()->world.m[3][1] - level;
    eye_height = clearance;
    // The near plane is 1% of the eye height but at least world_scale: 500 m up gives 5 m.
    near_plane = std::max(world_scale, clearance / 100.0f);

    if (d3d_device)
        viewport = d3d_device->get_viewport();
    if (viewport.height > 0)
        aspect = static_cast<float>(viewport.width) / static_cast<float>(viewport.height);
    // fov 1 and aspect 1.6 give 1 × 0.78 × 1.6 = 1.248; an aspect below 1 counts as 1.
    view_cone = fov * 0.78f * std::max(1.0f, aspect);

    // An unknown mode keeps the previous projections and sets no view transform, but the
    // projection is still applied below.
    const bool known_mode = mode >= view_pass_normal && mode <= view_pass_refraction;
    if (known_mode) {
        projection = mat4_perspective_fov_lh(fov, aspect, near_plane, far_plane);
        near_projection = mat4_perspective_fov_lh(fov, aspect, world_scale, far_plane);
    }
    if (!d3d_device)
        return;
    const mat4& view = inverse_world();
    if (mode == view_pass_normal) {
        check_hresult(d3d_device->set_transform(gfx::ts_view, view), "camera", __LINE__);
    } else if (mode == view_pass_refraction) {
        check_hresult(d3d_device->set_transform(gfx::ts_view, view * mat4_scaling(1.0f, 1.0f, 1.0f)), "camera",
                      __LINE__);
    } else if (mode == view_pass_reflection) {
        // Mirrored in the sea surface, the reflection first.
        const plane surface = camera_above_water ? plane{0.0f, 1.0f, 0.0f, -sea_level}
                                                 : plane{0.0f, -1.0f, 0.0f, sea_level};
        check_hresult(d3d_device->set_transform(gfx::ts_view, mat4_reflect(surface) * view), "camera", __LINE__);
    }
    check_hresult(d3d_device->set_transform(gfx::ts_projection, projection), "camera", __LINE__);
}

bool camera::sphere_visible(const frame* f) {
    if (!f)
        return false;
    if (culling_disabled || f->never_cull)
        return true;
    // The eye inside or close to the sphere.
    if (f->world_radius * 1.5f > f->camera_distance)
        return true;
    const vec3 v = vec3_transform_coord(f->world_position(), inverse_world());
    // Points behind or almost level with the eye are culled before the slope tests divide by
    // depth.
    if (v.z < 0.01f)
        return false;
    const float r = f->world_radius;
    // The sphere's nearest horizontal edge over depth is compared with the cone slope: v = (10, 0,
    // 20), r = 2 gives 8 / 20 = 0.4, inside a cone of 1.
    if ((std::fabs(v.x) - r) / v.z > view_cone)
        return false;
    if ((std::fabs(v.y) - r) * (4.0f / 3.0f) / v.z > view_cone)
        return false;
    return true;
}

bool camera::within_view_radius(float x, float y, float z) {
    const vec3 v = vec3_transform_coord({x, y, z}, inverse_world());
    // A point level with or behind the eye lies in no view cone.
    if (!(v.z > 0.0f))
        return false;
    // This tests a round cone around the view axis and gives the point no radius.
    return std::sqrt(v.x * v.x + v.y * v.y) / v.z < view_cone;
}

bool camera::screen_to_ndc(float* x, float* y, int32_t px, int32_t py) {
    const float w = static_cast<float>(present_parameters.back_buffer_width);
    const float h = static_cast<float>(present_parameters.back_buffer_height);
    // With no back buffer yet every pixel maps to the centre.
    if (x)
        *x = w > 0.0f ? 2.0f * static_cast<float>(px) / w - 1.0f : 0.0f;
    if (y)
        *y = h > 0.0f ? -(2.0f * static_cast<float>(py) / h - 1.0f) : 0.0f;
    return true;
}

bool camera::pick_ray(vec3* direction, vec3* origin, int32_t px, int32_t py) {
    float sx = 0.0f, sy = 0.0f;
    screen_to_ndc(&sx, &sy, px, py);
    // Dividing by the projection's x and y scales turns view units into slopes at depth 1, so the
    // ray is forward plus nx right plus ny up; it uses the projection from the last
    // set_view_for_pass.
    const float nx = sx / projection.m[0][0];
    const float ny = sy / projection.m[1][1];
    if (direction)
        *direction = row(world, 0) * nx + row(world, 1) * ny + row(world, 2);
    if (origin)
        *origin = world_position();
    return true;
}

void camera::on_key(plat::window* w, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    if (gui_keyboard_capture)
        return;
    // Steps on a parent are a tenth of those of a free camera.
    const float step = smoothed_step * (parent ? 0.25f : 2.5f);
    const bool orbiting = !parent && target && !look_at_target;
    if (message == plat::wm::keydown) {
        const bool shift = plat::key_is_down(plat::vk::shift), ctrl = plat::key_is_down(plat::vk::control);
        switch (find_key_command(key_handler::camera, static_cast<int32_t>(wparam), shift, ctrl)) {
        case key_command::move_back:
            // While orbiting, the move keys slide the eye through step 3, but End and Home use
            // step 2, which changes the orbit distance in update.
            if (orbiting && wparam != static_cast<uintptr_t>(plat::vk::end))
                move_steps[3] -= step;
            else
                move_steps[2] -= step;
            break;
        case key_command::move_forward:
            if (orbiting && wparam != static_cast<uintptr_t>(plat::vk::home))
                move_steps[3] += step;
            else
                move_steps[2] += step;
            break;
        case key_command::zoom_out:
            if (!gui_zoom_block)
                fov = std::min(fov + 0.01f, 2.0f);
            break;
        case key_command::zoom_in:
            if (!gui_zoom_block)
                fov = std::max(0.01f, fov - 0.01f);
            break;
        case key_command::move_down: move_steps[1] -= step; break;
        case key_command::move_left: move_steps[0] -= step; break;
        case key_command::move_right: move_steps[0] += step; break;
        case key_command::move_up: move_steps[1] += step; break;
        default: break;
        }
    } else if (message == plat::wm::mousewheel) {
        // The signed high word is the wheel delta: one notch of 120 adds 6 × step, or 2.4 × step
        // with Ctrl. With Shift it narrows fov by 0.12 within 0.1..1, a tighter range than the
        // keys' 0.01..2.
        const float d = static_cast<float>(static_cast<int16_t>((wparam >> 16) & 0xFFFF));
        if (!(wparam & plat::mk::shift))
            move_steps[2] += d * step * ((wparam & plat::mk::control) ? 0.02f : 0.05f);
        else
            fov = std::clamp(fov - d * 0.001f, 0.1f, 1.0f);
    }
}

bool camera::toggle_light() {
    // Any light is released first, so each call either removes it or makes a fresh one; if
    // creation fails, light_on stays 1 with no light.
    release_frame(&own_light);
    light_on = light_on ? 0 : 1;
    if (light_on && create_light(this, &own_light) == plat::ok && own_light)
        own_light->set_range(5000.0f, 2.0f);
    return true;
}
