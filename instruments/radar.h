#pragma once
#include <cstddef>
#include <cstdint>

struct gui_window;
struct gui_rect;
struct track_point;

// The radar unit: a top view of the scenery around the own position,
// rendered by the scene into the radar texture and turned to the chosen
// orientation, with range rings, heading line, EBL, VRM, the boats as
// targets with course vectors and tracks, an acquired target's data and a
// man-overboard mark.
//
// One program-wide record, radar_state, serves the floating window and a
// radar mounted on a cockpit panel. radar_update (once a frame, after
// update_gps) turns the display and asks for a new top view only when the
// picture would change; draw_radar draws the screen inside the window's
// custom drawing.
//
// Distances on the screen are window units (y up); the range is nautical
// miles; positions are metres (the GPS's on the whole map grid, the boats'
// and the followed frame's in the world).

constexpr int32_t radar_range_count = 10;
constexpr float radar_range_table[radar_range_count] = {0.1f, 0.2f, 0.5f, 0.8f, 1.0f,
                                                        2.0f, 5.0f, 8.0f, 10.0f, 20.0f};
constexpr float radar_ring_table[radar_range_count] = {0.02f, 0.05f, 0.1f, 0.2f, 0.2f,
                                                       0.5f, 1.0f, 2.0f, 2.0f, 5.0f};
constexpr int32_t radar_start_range_index = 4;
constexpr int32_t radar_max_targets = 24;
constexpr float radar_metres_per_nm = 1852.0f;
constexpr float radar_knots_per_ms = 1.945f;

// Colours (ARGB).
constexpr uint32_t radar_text_colour = 0xFFFFFFFFu;
constexpr uint32_t radar_ring_colour = 0xA5FFFFFFu;   // rings and the centre cross
constexpr uint32_t radar_marker_colour = 0xFFFFFF7Fu; // EBL, VRM and MOB
constexpr uint32_t radar_target_colour = 0xFFFFFFFFu; // targets, north tick, course vectors
constexpr uint32_t radar_label_fill = 0x3F3F7FFFu;
constexpr uint32_t radar_label_outline = 0xFFFFFFFFu;
constexpr uint32_t radar_border_colour = 0xFF000000u;

enum radar_mode : int32_t {
    radar_north_up = 0, radar_head_up = 1, radar_course_up = 2, radar_true_motion = 3,
};
// What the knob sets.
enum radar_knob_mode : int32_t {
    radar_knob_zoom = 0, radar_knob_ebl = 1, radar_knob_vrm = 2, radar_knob_track = 3,
};

struct radar_state_record {
    int32_t mode = radar_north_up;
    int32_t range_index = radar_start_range_index;
    float range = radar_range_table[radar_start_range_index];  // nm: table value x knob zoom
    float ring_spacing = radar_ring_table[radar_start_range_index];
    float offset_x = 0, offset_z = 0;  // metres from the own position to the screen centre
    float rotation = 0;                // display rotation, radians
    uint8_t ebl_on = 0;
    float ebl_bearing = 0;
    uint8_t vrm_on = 0;
    float vrm_radius = 1.5f;  // nm
    uint8_t mob_on = 0;
    float mob_x = 0, mob_z = 0;  // GPS position when MOB was pressed
    float track_time = 300.0f;   // s of track shown behind each boat
    int32_t acquired = 0;        // 1-based boat number, 0 none
    int32_t knob_mode = radar_knob_zoom;
    uint8_t drawn = 0;           // set by draw_radar, cleared by a render
    float last_gps_x = 0, last_gps_z = 0;
    float last_render_x = 0, last_render_z = 0;
    float last_render_range = 0;
    uint32_t next_render_time = 0;  // tick (ms)
    int32_t render_interval = 250;  // ms
    // The screen inside the window, window units, and its centre.
    float x1 = -0.7875f, y1 = -0.8f, x2 = 0.3f, y2 = 0.65f;
    float centre_x = -0.24375f, centre_y = -0.075f;
};
extern radar_state_record radar_state;

// What the radar needs of the world: the boats, the map grid and the
// scene's top view. The program installs its own (app/radar_world.h);
// tests install theirs. Without one, radar_update does nothing and the
// screen shows no targets.
class radar_world {
public:
    virtual ~radar_world() = default;
    virtual int32_t boat_count() = 0;
    // World position (x, y, z in metres) of boat i (0-based); false for a
    // bad slot.
    virtual bool boat_position(int32_t i, float out[3]) = 0;
    virtual float boat_heading(int32_t i) = 0;
    virtual const char* boat_name(int32_t i) = 0;  // null for a bad slot
    virtual float boat_speed(int32_t i) = 0;        // m/s
    // The boat's stored track points (map columns and rows) and their count.
    virtual const track_point* boat_track(int32_t i, int32_t* count) = 0;
    // Closest approach of boat i to the own boat: false when not closing.
    virtual bool closest_approach(int32_t i, float* distance, float* time) = 0;
    virtual float cell_size() = 0;
    // Chart longitude of a map column; chart y (minus the latitude) of a row.
    virtual float chart_x(float column) = 0;
    virtual float chart_y(float row) = 0;
    // The scene from above around world (x, z), half size in metres, north
    // up, into the radar texture (world/scene_textures.h), which the screen
    // shows.
    virtual void render_view(float x, float z, float half) = 0;
};
extern radar_world* radar_link;

// Window units of a world offset (dx east, dz north; metres from the screen
// centre's world point) on the screen as the state shows it.
void screen_point(const radar_state_record& s, float dx, float dz, float* x, float* y);

// The per-frame update (the scene calls it after update_gps); reads tick_ms.
void radar_update();
// Draws the screen (the window's custom drawing).
void draw_radar();

// The number of track points drawn behind a boat: the whole part of
// track time x 10 x speed / cell size, limited to 0 .. stored.
int32_t radar_track_points(float track_time, float speed, float cell_size, int32_t stored);
// The acquired target after boats were removed: 0 when beyond the count.
int32_t radar_clamp_target(int32_t acquired, int32_t boat_count);

// The data column's texts of the acquired boat i (0-based), eight lines of
// at most 48 characters: number and name, RNG, BRG, CSE, SPD, TRK, CPA,
// TCPA. False when there is no such boat.
constexpr int32_t radar_data_lines = 8;
constexpr size_t radar_line_size = 48;
bool radar_target_texts(int32_t i, char lines[radar_data_lines][radar_line_size]);

// ---- The window ----
// The handler of the radar window and of a radar screen on a cockpit panel.
int32_t radar_dialog(gui_window* window, int32_t message);
// The button logic by the button's text; on is the button's toggle state.
// The knob's caption follows the knob mode when a knob is given.
void radar_press_button(const char* text, bool on, gui_rect* knob);
// The knob at value v (0..1) in the current knob mode.
void radar_turn_knob(float v);
// The knob's caption for a knob mode: "Zoom", "EBL", "VRM", "Track".
const char* radar_knob_caption(int32_t knob_mode);
// Toggles the radar window under the window root (the R key and the menu).
void toggle_radar_window();
