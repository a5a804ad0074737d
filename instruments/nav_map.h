#pragma once
#include <cstddef>
#include <cstdint>

struct gui_window;
struct scenery_entry;
struct chart_map;

// The navigation map: one view state for the whole run (map_view), shared
// by every instance of the map window; the pure mappings between the grid,
// the world, the window and the chart; and the window's handler map_dialog.
//
// The grid is the scenery's 1024 x 1024 map grid: columns grow east, rows
// north. Window positions are window units, y up.

// ---- The window's layout ----
constexpr float map_area_x1 = -0.87f, map_area_y1 = -0.81f, map_area_x2 = 0.52f, map_area_y2 = 0.81f;
constexpr float map_largest_zoom = 4096.0f;
constexpr float map_zoom_in_factor = 1.25f, map_zoom_out_factor = 0.75f;
constexpr float map_pick_dx = 0.015f, map_pick_dy = 0.02f;
constexpr int32_t map_name_capacity = 40;

struct map_view_state {
    float zoom = 64.0f;
    float origin_column = 0, origin_row = 0;    // grid position at the map area's left and bottom edges
    float pointer_column = 0, pointer_row = 0;  // the cross-hair's offset from the origin, grid cells
    float cell_width = 0, cell_height = 0;      // map area width / 1024 and height / 1024
    float anchor_pointer_column = 0, anchor_pointer_row = 0;
    float anchor_origin_column = 0, anchor_origin_row = 0;
    bool button_down = false;
    bool panning = false;
    bool top_view_valid = false;
    bool show_detail_maps = false;
    bool world_visible = true;
    int32_t selected_boat = 0;      // 1-based, 0 = none
    int32_t selected_waypoint = 0;  // 1-based, 0 = none
    int32_t chosen_area = 0;        // 1-based index into the scenery catalogue
    int32_t chosen_detail_map = 0;  // 1-based index into the chart's detail maps
    char shown_scenery[map_name_capacity] = {};
    float picture_rect[4] = {};     // left, bottom, right, top: fractions of the map picture
};
extern map_view_state map_view;

// ---- Pure mappings ----
// The map grid's geometry in the world: metres per cell and the centre.
struct map_grid {
    float cell_size = 1852.0f;
    float centre_column = 512.0f, centre_row = 512.0f;
};
void map_grid_to_world(const map_grid& g, float column, float row, float* x, float* z);
void map_world_to_grid(const map_grid& g, float x, float z, float* column, float* row);
// Grid to window and back (the map area's bottom-left corner at x1, y1).
void map_grid_to_screen(const map_view_state& v, float x1, float y1, float column, float row, float* sx, float* sy);
void map_screen_to_grid(const map_view_state& v, float x1, float y1, float sx, float sy, float* column, float* row);
// The cross-hair's grid position.
inline float map_cross_column(const map_view_state& v) { return v.pointer_column + v.origin_column; }
inline float map_cross_row(const map_view_state& v) { return v.pointer_row + v.origin_row; }

// The geographic layers: window units per degree of longitude (kx) and
// latitude (ky) for a map area W x H, and the longitude / latitude at the
// origin.
struct map_geo {
    float lon0 = 0, lat0 = 0, kx = 0, ky = 0;
    float x1 = 0, y1 = 0;
};
map_geo map_geo_layer(const map_view_state& v, float cell_size, float longitude_scale, float x1, float y1, float w,
                      float h, float lon0, float lat0);
inline float map_geo_x(const map_geo& g, float longitude) { return g.x1 + (longitude - g.lon0) * g.kx; }
inline float map_geo_y(const map_geo& g, float latitude) { return g.y1 + (latitude - g.lat0) * g.ky; }

// ---- Zoom ----
// The zoom at which the map area spans 180 degrees of latitude.
float map_smallest_zoom(float cell_size);
float map_zoom_in(float zoom);
float map_zoom_out(float zoom, float cell_size);
// Re-centres on the cross-hair at the view's (new) zoom: the cross-hair
// becomes the view's centre.
void map_recentre_on_cross(map_view_state& v);
// The view centred on a grid position.
void map_centre_on(map_view_state& v, float column, float row);
// A drag: the grabbed grid point stays under the pointer.
void map_pan_to_pointer(map_view_state& v);

// ---- Readouts ----
// The scale bar's length in nautical miles for f window units per mile.
float map_scale_bar_nm(float units_per_nm);
// "%3.1f NM" below one mile, else "%d NM".
void map_scale_bar_label(float nm, char* out, size_t capacity);
// The clipboard text of a position: "%08.6f   %08.6f".
void map_clipboard_text(float longitude, float latitude, char* out, size_t capacity);
// Distance (nautical miles) and bearing (whole degrees 0..359, truncated)
// from a grid offset dc, dr (cells) with the cell size.
void map_measure(float dc, float dr, float cell_size, float* nm, int32_t* degrees);
// Measure readouts: "%3.1f NM" and "%d deg".
void map_measure_texts(float nm, int32_t degrees, char* distance, size_t dcap, char* bearing, size_t bcap);

// ---- Picks ----
// From the last marker down to the first, the first (1-based) whose window
// position lies within the pick tolerance of (px, py); 0 when none.
int32_t map_pick_marker(const float* xs, const float* ys, int32_t count, float px, float py);
// The scenery area strictly containing (longitude, latitude, north
// positive) with the smallest east-west extent below 360; the chosen one
// (1-based, 0 = none) counts as 0; the first wins a tie. 1-based, 0 = none.
int32_t map_pick_area(const scenery_entry* areas, int32_t count, float longitude, float latitude, int32_t chosen);
// The same for the detail maps, without a preference.
int32_t map_pick_detail_map(const chart_map* maps, int32_t count, float longitude, float latitude);

// ---- The route's legs ----
// The legs drawn in blue: pairs of 0-based waypoint indices (a, a + 1) for
// every waypoint a whose unlink flag is clear (0) and that has
// a successor. Returns the number of legs written (at most capacity).
int32_t map_route_legs(const uint8_t* flags, int32_t count, int32_t* first_of_leg, int32_t capacity);

// Whether the map picture's data part leaves any side of the map area
// uncovered (then the world layer shows from the next frame on).
bool map_data_part_uncovers(const map_view_state& v, float x1, float y1, float x2, float y2);
// The data part of the map picture in window units.
void map_data_part(const map_view_state& v, float x1, float y1, float x2, float y2, float* dx1, float* dy1,
                   float* dx2, float* dy2);

// Selections past the route's or the boat list's end are cleared.
void map_check_selections(map_view_state& v, int32_t waypoint_count, int32_t boat_count);

// ---- The world the map works on ----
// What the map needs of the program: the camera, the map grid and chart,
// the route, the boats, the wind, the top view and the chart preparation.
// The program installs its own (app/map_world.h); tests install theirs.
class map_world {
public:
    virtual ~map_world() = default;
    virtual map_grid grid() = 0;
    virtual float longitude_scale() = 0;
    // Chart longitude of a column; chart y (minus the latitude) of a row.
    virtual float chart_x(float column) = 0;
    virtual float chart_y(float row) = 0;
    virtual int32_t active_land_area() = 0;
    virtual void camera_position(float* x, float* y, float* z) = 0;
    virtual void camera_forward(float* x, float* z) = 0;
    virtual void set_camera_position(float x, float y, float z) = 0;
    virtual float wind_speed() = 0;      // m/s
    virtual float wind_direction() = 0;  // rad, where the wind blows to
    // The scene from above into the map picture.
    virtual void render_top_view(float x, float z, float half) = 0;
    // The chart overlay (set 1) for a window and grid rectangle.
    virtual void chart_setup(float x1, float y1, float x2, float y2, float gx1, float gz1, float gx2, float gz2,
                             float zoom) = 0;
    // ---- the route ----
    virtual int32_t route_count() = 0;
    virtual bool waypoint(int32_t index, float* column, float* row, uint8_t* flags) = 0;
    virtual void move_waypoint(int32_t index, float column, float row) = 0;
    virtual void toggle_unlink(int32_t index) = 0;
    virtual void add_waypoint(float column, float row) = 0;
    virtual void remove_last_waypoint() = 0;
    // ---- the boats (0-based) ----
    virtual int32_t boat_count() = 0;
    virtual bool boat_position(int32_t i, float out[3]) = 0;
    virtual void set_boat_position(int32_t i, const float p[3]) = 0;
    virtual float boat_heading(int32_t i) = 0;
    virtual const char* boat_name(int32_t i) = 0;
    virtual const char* boat_player_name(int32_t i) = 0;
    virtual int32_t own_boat_number() = 0;
    virtual int32_t* next_waypoint(int32_t i) = 0;
    // The boat's track points (16-byte line vertices, grid units) and count.
    virtual const void* track(int32_t i, int32_t* segments) = 0;
    // ---- the scenery ----
    virtual bool set_map_center(float longitude, float latitude) = 0;
    virtual void reload_land() = 0;
    // While the start screen is up the scenery-area map only records the
    // start position.
    virtual bool start_screen_up() = 0;
};
extern map_world* map_link;

// The window's handler (build, press, click, drag, draw, close).
int32_t map_dialog(gui_window* window, int32_t message);
// Toggles the map window under the window root (the menu bar's map button,
// the key M).
void toggle_map_window();
// Counters of the expensive steps, read by tests: top views rendered and
// chart preparations run.
struct map_refresh_counts {
    int32_t top_views = 0;
    int32_t chart_setups = 0;
    int32_t overlays = 0;
};
extern map_refresh_counts map_counts;
