#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/math3d.h"

class frame;
struct gui_window;

// The hand-held GPS unit's navigation computer: one program-wide record,
// gps_state, that update_gps keeps current once a frame (position, speed
// and course over ground, trip, track, the active waypoint) and that the
// GPS window, the cockpit panel and the radar read.
//
// Positions are metres from the map grid's origin (column 0, row 0): x
// grows east with the column, z north with the row, y is the height.
// Angles are radians as atan2(east, north).

// ---- The track ----
constexpr int32_t gps_track_capacity = 1024;
constexpr int32_t gps_track_keep = 924;   // fixed points kept after an update
constexpr int32_t gps_track_drop = 100;   // the oldest dropped at once
constexpr int32_t gps_track_max_loaded = gps_track_capacity - 1;  // the live point keeps its entry
constexpr uint32_t gps_track_colour = 0xFF00BF00u;

// One track point, laid out as a line vertex (position and colour) so the
// Map page draws the track straight from the array.
struct gps_track_point {
    float x = 0, z = 0, y = 0;
    uint32_t colour = 0;
};
static_assert(sizeof(gps_track_point) == 16, "a track point is one 16-byte line vertex");

// ---- The Map page's scales (nautical miles per 0.2 window units) ----
constexpr int32_t gps_zoom_count = 14;
constexpr float gps_zoom_table[gps_zoom_count] = {0.1f, 0.2f, 0.5f, 0.8f, 1.0f, 2.0f, 5.0f,
                                                  8.0f, 10.0f, 20.0f, 50.0f, 80.0f, 100.0f, 200.0f};
constexpr int32_t gps_zoom_start_index = 4;

// ---- The page area of the unit's display, window units ----
constexpr float gps_page_x1 = -0.69f, gps_page_y1 = -0.65f, gps_page_x2 = 0.30f, gps_page_y2 = 0.57f;
constexpr float gps_page_mid_x = -0.195f, gps_page_mid_y = -0.04f;
// Window units per metre across at a chart zoom, and up.
inline float gps_chart_k(float zoom) { return 0.2f / (1852.0f * zoom); }
inline float gps_chart_ky(float zoom) {
    return gps_chart_k(zoom) * (gps_page_y2 - gps_page_y1) / (gps_page_x2 - gps_page_x1);
}

struct gps_state_record {
    float x = 0, y = 0, z = 0;
    // The world position of the followed frame (the own boat's, else the
    // camera's) at the last update: the pages and the radar draw from it.
    // The record keeps no pointer to the frame, whose boat may go between
    // two updates (a peer's boat list, a removal, a new cruise) and stays
    // gone while the simulation is frozen.
    vec3 previous_position{};
    vec3 velocity{};
    float speed = 0;   // m/s over ground
    float trip = 0;    // m
    float heading = 0;
    float course = 0;  // over ground
    int32_t next_waypoint = 0;  // 1-based route index, 0 = no target
    char waypoint_name[2] = {};
    char previous_waypoint_name[2] = {};
    float bearing = 0;
    float distance = 0;
    float last_distance = 0;
    float elapsed = 0;  // s on the current target
    int32_t track_count = 0;  // fixed points; track[track_count] is the live point
    gps_track_point track[gps_track_capacity];
    vec3 last_fixed{};  // x, y, z of the newest fixed point
    float chart_zoom = gps_zoom_table[gps_zoom_start_index];
    int32_t chart_zoom_index = gps_zoom_start_index;
    float pan_x = 0, pan_z = 0;
    uint8_t chart_refresh_request = 0;
    float chart_last_x = 0, chart_last_z = 0, chart_last_zoom = 0;
};
extern gps_state_record gps_state;

// What the GPS needs of the world: the followed position, the map grid,
// the route, the own boat, the beep and the chart pictures. The program
// installs its own (app/gps_world.h); tests install theirs. Without one,
// update_gps does nothing.
class gps_world {
public:
    virtual ~gps_world() = default;
    // The GPS position (grid metres, y the height) and the followed frame.
    virtual void own_position(float* x, float* y, float* z, frame** followed) = 0;
    virtual float cell_size() = 0;
    virtual float centre_column() = 0;
    virtual float centre_row() = 0;
    // Chart longitude of a grid column; chart y (minus the latitude) of a row.
    virtual float chart_x(float column) = 0;
    virtual float chart_y(float row) = 0;
    virtual int32_t route_count() = 0;
    // Column and row of the 0-based route entry; false outside the route.
    virtual bool waypoint(int32_t index, float* column, float* row) = 0;
    // World x and z (metres from the map centre) of the 0-based route
    // entry; false outside the route.
    virtual bool waypoint_position(int32_t index, float* x, float* z) = 0;
    // The own boat's next-waypoint index, null without an own boat.
    virtual int32_t* own_next_waypoint() = 0;
    // The own boat's length, at least 100 m; 100 m without an own boat.
    virtual float own_boat_length() = 0;
    virtual float sim_step() = 0;
    virtual void beep() = 0;
    // The scene from above into the GPS's map picture.
    virtual void render_map_view(float x, float z, float half) = 0;
    // Prepares the chart overlay (set 2) for a screen and grid rectangle.
    virtual void chart_setup(float x1, float y1, float x2, float y2, float gx1, float gz1, float gx2, float gz2,
                             float scale) = 0;
    // ---- the window's edits ----
    // Appends a waypoint with its unlink flag cleared, then the route's
    // change notice; false (nothing changed) when the route is full.
    virtual bool append_waypoint(float column, float row) = 0;
    virtual void remove_last_waypoint() = 0;
    virtual void reverse_route() = 0;
    // Every boat's own track restarts at its position.
    virtual void restart_boat_tracks() = 0;
};
extern gps_world* gps_link;

// The per-frame update (the scene calls it after the panel's needles).
void update_gps();

// gps.pth: the track count, then one fixed point per line, "x   z   y".
// Written to a temporary name and renamed; false when it cannot be written.
bool save_gps_data(const char* path);
// Runs update_gps, then replaces the track with the file's points. A
// missing file changes nothing more; a bad one is logged and as many points
// as were read whole are kept.
void load_gps_data(const char* path);

// The text of gps.pth for the fixed points 0 .. count - 1.
std::string format_gps_track(const gps_track_point* track, int32_t count);
// What parse_gps_track found.
struct gps_track_parse_result {
    bool has_count = false;     // a whole decimal count stood first
    int64_t declared = 0;       // the count as written (clamped to the int64 range)
    int32_t read = 0;           // points read whole and finite
    bool count_clamped = false; // the count lay outside 0..capacity
    bool ended_early = false;   // the numbers ended (or went bad) before the count
};
// Reads gps.pth's text into out (at most capacity points, each coloured
// with the track colour): the count, clamped to 0..capacity, then points up
// to the first missing or non-finite number. Returns the points read.
int32_t parse_gps_track(std::string_view text, gps_track_point* out, int32_t capacity,
                        gps_track_parse_result* result);

// ---- Readout formats shared by the pages ----
// Whole degrees: truncated toward zero, 360 added when negative.
int32_t gps_whole_degrees(float radians);
// "%02d:%02d:%02dN" of a chart value (degrees; negative chart y is north).
void gps_format_latitude(float chart_y, char* out, size_t capacity);
void gps_format_longitude(float chart_x, char* out, size_t capacity);
// Hours split into whole hours, minutes and seconds.
void gps_split_hours(double hours, int32_t* h, int32_t* m, int32_t* s);
// The waypoint letter of a 1-based route index as drawn: code 64 + k, a
// visible mark in place of the code 127 that the fonts leave empty.
char gps_waypoint_letter(int32_t k);

// ---- The unit's window ----
struct gps_page_state {
    int32_t page = 0;         // 0 Position, 1 Compass, 2 Map, 3 Time, 4 Goto, 5 Mark, 6 Menu
    int32_t return_page = 0;  // where ENTER and QUIT go back to
    int32_t cursor = 0;
    char chart_scenery[40] = {};
};
extern gps_page_state gps_pages;
enum gps_page : int32_t {
    gps_page_position = 0, gps_page_compass = 1, gps_page_map = 2, gps_page_time = 3,
    gps_page_goto = 4, gps_page_mark = 5, gps_page_menu = 6,
};

// The window's handler: builds the unit, acts on its buttons, draws a page.
int32_t gps_dialog(gui_window* window, int32_t message);
// The button logic by the button's text (the window's click message).
void gps_press_button(const char* text);
// Toggles the unit's window under the window root (the G key and the menu).
void toggle_gps_window();
// Releases the chart picture (at shut-down).
void release_gps_chart_picture();

// The readout pages (drawn inside the window's custom drawing).
void gps_draw_position_page();
void gps_draw_compass_page();
void gps_draw_compass_rose();
void gps_draw_map_page();
void gps_draw_chart();
void gps_draw_time_page();
// The list pages.
void gps_draw_goto_page();
void gps_draw_mark_page();
void gps_draw_menu_page();
// The first Goto row's base line for a cursor: the list scrolls so the
// highlighted row stays inside the page area.
float gps_goto_first_row(int32_t cursor);
