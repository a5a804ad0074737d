#pragma once
#include <cstddef>
#include <cstdint>

#include "instruments/status_line.h"
#include "platform/math3d.h"

// Help over the 3D view: with "Show boat names" every boat and route
// waypoint in front of the camera carries a yellow label with its name and
// distance; with "Show tool tips" the current boat's states stand as small
// boxes in the top right corner. GUI units as the status line's (x -w..w,
// y -h..h, up).

constexpr uint32_t overlay_yellow = 0xFFFFFF00u;
constexpr uint32_t overlay_box_fill = 0xC0FFFF80u;
constexpr uint32_t overlay_black = 0xFF000000u;
constexpr int overlay_label_size = 128;
constexpr int overlay_max_boxes = 8;

// One labelled boat.
struct overlay_boat {
    vec3 position{};        // world position of its model frame
    char name[40] = {};
    char owner[40] = {};    // the owner's player name, empty for boats of this computer
    float distance = 0;     // metres from the camera
};

// The current boat's states for the boxes.
struct overlay_states {
    uint8_t auto_pilot = 0, auto_sail = 0, sailboat = 0, docked = 0, anchored = 0, capsized = 0, submerged = 0,
            diving = 0, guest = 0;
    // The boat part under the pointer (1-4) and the panel control kind last
    // pressed, which the tool tip names (0: none).
    int32_t pointed_part = 0, clicked_control = 0;
    // The pointer in window units.
    float pointer_x = 0, pointer_y = 0;
};

// What the overlay needs of the world; the program installs its own
// (app/status_world.cpp), tests theirs.
class overlay_world {
public:
    virtual ~overlay_world() = default;
    // The camera's view x projection and its world position.
    virtual mat4 view_projection() = 0;
    virtual vec3 camera_position() = 0;
    virtual int32_t boat_count() = 0;
    virtual bool boat(int32_t index, overlay_boat* out) = 0;
    virtual bool session_active() = 0;
    virtual int32_t waypoint_count() = 0;
    // The waypoint's world point (at the sea level); false outside the route.
    virtual bool waypoint(int32_t index, vec3* out) = 0;
    // The current boat's states; false without a current boat.
    virtual bool own_states(overlay_states* out) = 0;
};
extern overlay_world* overlay_link;

// ---- the pure parts ----
// A world point's label place through view x projection m: x and y of the
// clip point over its w, scaled to the half-extents (w, h). No label (false)
// behind the camera and in the near cut (0.707 x clip z not above 1).
bool overlay_project(const mat4& m, const vec3& p, float half_width, float half_height, float* x, float* y);
// "%s\n%4.2f nm", or in a session "%s %s\n%4.2f nm" with the owner.
void format_boat_label(char* out, size_t capacity, const overlay_boat& b, bool session);
// "Wpt %c\n%4.2f nm" with 'A' + index and the horizontal distance in metres.
void format_waypoint_label(char* out, size_t capacity, int32_t index, float distance);

struct overlay_box {
    const char* word = nullptr;
    float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};
// The state boxes: a row growing leftward from the top right corner
// ("Auto Pilot", "Auto Sail" on a sailboat, "Docked", "Anchored" when not
// docked, "Capsized"), then a column going down under where it ended
// ("Sinking" when submerged and not diving, "Guest", "Joystick" while
// joystick steering is off). Returns the number of boxes (at most max).
int32_t layout_state_boxes(const overlay_states& s, bool joystick_enabled, float half_width, float half_height,
                           overlay_box* out, int32_t max);

// The boxes moved down by whole bands (status_line.h) until none lies
// beside or on the text of a band, whose right ends across are given
// (status_band_max of them), with status_edge_gap between: at a narrow
// screen, beside a long timed line or a message wrapped over several bands
// they stand under the status texts. Returns the bands moved.
int32_t clear_of_bands(overlay_box* boxes, int32_t n, const float ends[status_band_max], float half_height);
// Once a frame in the GUI pass while sailing, when either option is on.
void draw_status_overlay();
