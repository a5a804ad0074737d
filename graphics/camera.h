#pragma once
#include <cstdint>

#include "graphics/frame.h"
#include "platform/gfx.h"
#include "platform/messages.h"

class light;

// The eye of every view. Riding on a parent (a boat's view point) it turns
// with the view angles and the keys move it along its own axes; without a
// parent it flies free, or with a target it either faces the target or
// orbits behind it, following the target's attitude. It keeps itself above
// the ground, sets the view and projection of each drawing pass, answers
// the frustum test every renderer asks, turns screen pixels into picking
// rays, and can carry a point light.
//
// The camera ignores the scale of a parent it rides on (no_scale).

// ---- Shared render state ----
// True while the eye is strictly above the sea surface under it; set by
// camera::update every frame (the refraction pass flips it for its pass).
extern uint8_t camera_above_water;
// While set every frame passes the frustum test (top-view map and radar
// renders, the boat drawing's special passes).
extern uint8_t culling_disabled;
// The camera's field of view, copied on every update (the mouse scales its
// drag by it).
extern float camera_fov;
// The eye's height above the water or the ground, whichever is higher;
// set by each set_view_for_pass.
extern float eye_height;
// Set while a window takes the keyboard: the camera then ignores every key
// and the mouse wheel. The windows set it while text entry or key focus is
// active.
extern uint8_t gui_keyboard_capture;
// Set while a window uses Z and X itself: the camera does not zoom with them.
extern uint8_t gui_zoom_block;

// The passes of set_view_for_pass.
enum : int32_t { view_pass_normal = 0, view_pass_reflection = 1, view_pass_refraction = 2 };

// The surfaces under the camera, asked of the world above the device
// set-up: the ground and the water height at world x, z (into *out; null
// when there is no land, no sea) and the sea level (null without a sea).
// The program installs get_elevation, get_sea_height and get_sea_level_ptr
// at start-up; unset, the camera has no ground under it and calm water at
// level 0. water_top gives the highest drawn water within a radius of x, z
// (get_sea_surface_top); the chase view keeps above it.
struct camera_surfaces {
    float* (*ground_height)(float x, float z, float* out) = nullptr;
    float* (*water_height)(float x, float z, float* out) = nullptr;
    float* (*sea_level)() = nullptr;
    float* (*water_top)(float x, float z, float radius, float* out) = nullptr;
};
extern camera_surfaces camera_surface_link;

class camera : public frame {
public:
    camera();
    ~camera() override;

    // Releases the children; the camera's light is one of them and goes too.
    void release() override;
    // Draws the camera's own children with the near projection.
    void render() override;

    // The per-frame step with the view angles of the mouse (radians).
    void update(float view_pitch, float view_yaw);
    // View and projection transforms of a pass: 0 normal, 1 mirrored in
    // the sea surface (reflection), 2 refraction.
    void set_view_for_pass(int32_t mode);
    // The frustum test of a frame.
    bool sphere_visible(const frame* f);
    // Whether a world point lies in front of the eye within the view cone.
    bool within_view_radius(float x, float y, float z);
    // The ray through a back-buffer pixel: direction (not normalised) and
    // origin (the eye). Always true.
    bool pick_ray(vec3* direction, vec3* origin, int32_t px, int32_t py);
    // A back-buffer pixel in -1..1 view units, y up. Always true.
    bool screen_to_ndc(float* x, float* y, int32_t px, int32_t py);
    // Keys and the mouse wheel that move the camera and zoom.
    void on_key(plat::window* w, uint32_t message, uintptr_t wparam, intptr_t lparam);
    // Switches the camera's point light; always true.
    bool toggle_light();

    // ---- Fields ----
    gfx::viewport viewport;     // read from the device each pass
    mat4 projection;            // of the scene
    mat4 near_projection;       // the same with the world scale as near plane (the camera's children)
    mat4 pitch_matrix;          // the eye's pitch without roll
    mat4 heading_matrix;        // the eye's heading
    mat4 orientation_matrix;    // pitch x heading
    uint8_t light_on = 0;
    // With a target and no parent: 1 faces the target, 0 orbits behind it.
    uint8_t look_at_target = 0;
    // The remote view (the own boat seen from a free camera) is on.
    uint8_t remote_view = 0;
    float smoothed_view_pitch = 0;
    float smoothed_view_yaw = 0;
    float tracked_pitch = 0;    // the orbited target's attitude, followed smoothly
    float tracked_heading = 0;
    // Decaying move steps: sideways, vertical, forward, orbit distance change.
    float move_steps[4] = {0, 0, 0, 0};
    float near_plane = 1.0f;    // metres
    float far_plane = 100000.0f;
    float fov = 1.0f;           // vertical field of view, radians
    float aspect = 1.0f;
    float view_cone = 1.0f;     // fov x 0.78 x max(1, aspect): the slope the visibility tests use
    float base_fov = 1.0f;      // the field of view of magnification 1
    // Scratch: the lowest allowed height in update, the eye height in
    // set_view_for_pass.
    float clearance = 0;
    // Ground and water heights under the eye (update). Without a land the
    // ground lies at the lowest float (there is none).
    float ground_height;
    float water_height = 0;
    float orbit_distance = 10.0f;
    frame* target = nullptr;    // not owned
    light* own_light = nullptr;  // owned, a child of the camera
};

// The one camera of the program.
extern camera main_camera;
