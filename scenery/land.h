#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/zeroed_table.h"
#include "graphics/visual.h"
#include "platform/gfx.h"
#include "platform/math3d.h"
#include "scenery/radio_file.h"
#include "scenery/terrain.h"

class frame;
class blinker;
class array;
class visual;
class mesh;

// The land: the 1024 x 1024 cell grid of the current scenery and everything
// derived from it (heights, sea-bed depths, normals, geometry), the scenery
// folder's configuration, and the switch between sceneries as the viewer
// moves.
//
// World axes: x grows east, z grows north, y up. Grid column =
// x / land_size + centre_column, grid row = z / land_size + centre_row.
// Row 0 is the southern edge, row 1023 the northern one; the first pixel row
// stored in a map picture is grid row 0.

constexpr int land_grid_size = 1024;
constexpr int land_grid_cells = land_grid_size * land_grid_size;
// Metres in one degree of latitude (60 nautical miles).
constexpr float metres_per_degree = 111120.0f;
constexpr float default_land_size = 1852.0f;

// The gust noise: 1024 smoothed random values made by the land's
// constructor, read by the boats' environment with the three values below
// (all 0 at start: no gusts; the land settings window sets them).
constexpr int gust_noise_size = 1024;
extern float gust_noise_table[gust_noise_size];
extern float gust_rate;                 // table entries a second
extern float gust_direction_amplitude;  // radians
extern float gust_speed_amplitude;      // metres a second
void fill_gust_noise_table();

// The scenery being sailed: its folder name under "scenery\" (empty: the open
// sea), whether it was found in the scenery catalogue, and its catalogue
// index (-1 none).
constexpr size_t scenery_name_capacity = 40;
extern char current_scenery[scenery_name_capacity];
extern uint8_t scenery_found;
extern int32_t current_scenery_index;

// The positional values of a scenery.cfg and the description after its "@"
// line.
struct scenery_config {
    int32_t waves_num = 0;   // read, not used by the simulator
    int32_t lands_num = 4;   // land textures "land%d"
    float land_size = default_land_size;
    float k_alt = 1.0f;
    float east_coord = 0.0f;   // longitude of grid column 0
    float south_coord = 0.0f;  // chart y of grid row 1023 (minus its latitude)
    std::string description;
};
constexpr int32_t max_land_textures = 15;  // land0 .. land14
constexpr size_t scenery_description_capacity = 4096;

// Parses the text of a scenery.cfg: six pairs of tokens (value, word) taken
// by position, the key words ignored, then the text after a line holding
// only "@". False when a value is missing or not a number, or the geometry
// is outside the limits of scenery_geometry_fault (scenery/elevation.h).
bool parse_scenery_config(std::string_view text, scenery_config& out);
// Reads "scenery\<name>\scenery.cfg". A missing file is false without a log
// line (the caller treats it as "no scenery"); a malformed one is logged.
bool read_scenery_config(std::string_view name, scenery_config& out);

// Reads an 8-bit BMP into a grid of 1024 rows of 1024 bytes: the first row
// stored in the file becomes grid row 0. Pixels outside the picture are left
// as they were. Rejects (logged, grid untouched) anything that is not an
// uncompressed 8-bit picture of 1..1024 x 1..1024 pixels, or whose pixel
// data runs past the end of the file. A file that does not open is false
// with no log line.
bool read_bmp8(const char* path, uint8_t* grid);
bool decode_bmp8(std::string_view data, uint8_t* grid, std::string& error);

// Resolves a model or sound file name in place. Tries "scenery\<current
// scenery>\<name>", "scenery\<current scenery>\<name>x", "models\<name>",
// "models\<name>x" (the "x" forms find scrambled ".xx" models); sounds try
// the scenery folder, then "sounds\<name>". The first path that exists
// replaces name. False, and name unchanged, when none exists or the path
// does not fit in the buffer.
bool find_model_file(char* name, size_t capacity);
bool find_sound_file(char* name, size_t capacity);
template <size_t N>
bool find_model_file(char (&name)[N]) { return find_model_file(name, N); }
template <size_t N>
bool find_sound_file(char (&name)[N]) { return find_sound_file(name, N); }

// find_model_file for many names at once (the chart's 200 object groups):
// the current scenery's folder and "models" are listed when it is made, and
// each lookup answers from the listings, with the same candidates in the
// same order, instead of searching the folders again. Names with a folder
// part are looked up as find_model_file does.
class model_file_index {
public:
    model_file_index();
    bool find(char* name, size_t capacity) const;
    template <size_t N>
    bool find(char (&name)[N]) const {
        return find(name, N);
    }

private:
    std::string scenery_folder_;            // "scenery\<current scenery>\", empty without one
    std::vector<std::string> scenery_names_;  // lower case, sorted
    std::vector<std::string> model_names_;
};

// The busy display the land shows over its long rebuilds (a night change,
// a long jump, a change of scenery); the program installs it. Without one
// the rebuilds run unseen.
class land_busy_display {
public:
    virtual ~land_busy_display() = default;
    // Arms the display to show at once; false when it was armed already,
    // and the one that armed it ends it.
    virtual bool begin() = 0;
    // One line of progress (drawn when the display is due).
    virtual void progress(const char* text) = 0;
    virtual void end() = 0;
};
extern land_busy_display* land_busy;

// A line of progress on the installed busy display.
void land_progress(const char* text);

// Holds the busy display armed over one of the land's rebuilds.
struct land_busy_scope {
    land_busy_scope() : began(land_busy && land_busy->begin()) {}
    ~land_busy_scope() {
        if (began && land_busy)
            land_busy->end();
    }
    land_busy_scope(const land_busy_scope&) = delete;
    land_busy_scope& operator=(const land_busy_scope&) = delete;
    bool began;
};

class land {
public:
    land();
    virtual ~land();
    land(const land&) = delete;
    land& operator=(const land&) = delete;

    // The adaptive terrain mesh: with the "Use terrain mesh" option it
    // answers the height queries and draws the land.
    terrain terrain_mesh;

    // While loading: map.bmp; afterwards obj.bmp (object group 1..200 of
    // each cell, 0 none).
    zeroed_table<uint8_t> object_grid;
    // While loading: depth.bmp; afterwards the marks of the object list.
    zeroed_table<uint8_t> mark_grid;
    // txt.bmp: custom texture number of each cell, 0 none.
    zeroed_table<uint8_t> texture_grid;
    // Ground height of each grid point in metres, index row * 1024 + column.
    zeroed_table<float> heights;
    // Unit normal of each grid point: component k of point p at
    // k * land_grid_cells + p.
    zeroed_table<float> normals;

    float land_size = default_land_size;
    float lod_half_width = 0.0f;
    float min_height = -255.0f;
    float max_height = 255.0f;
    float k_alt = 1.0f;
    float east_coord = 0.0f;
    float south_coord = 0.0f;
    float cos_mid_latitude = 1.0f;
    float deg_per_column = default_land_size / metres_per_degree;
    float deg_per_row = default_land_size / metres_per_degree;
    // Position of the window centre cell: longitude and chart y (positive to
    // the south), in degrees.
    float centre_longitude = 0.0f;
    float centre_latitude = 0.0f;
    int32_t centre_column = 512;
    int32_t centre_row = 512;
    int32_t mesh_step = 2;
    int32_t lod_window = 40;
    int32_t lands_num = 4;
    uint8_t tiles_night = 0;
    int32_t model_extent = 1;

    float height(int row, int column) const { return heights[static_cast<size_t>(row) * land_grid_size + column]; }
    float normal(int row, int column, int component) const {
        return normals[static_cast<size_t>(component) * land_grid_cells + static_cast<size_t>(row) * land_grid_size + column];
    }

    // ---- Land textures and the detail window (land_textures.cpp).
    static constexpr int land_texture_slots = 16;
    static constexpr int cell_texture_slots = 256;
    static constexpr int max_window = 256;
    static constexpr size_t blend_key_capacity = 20;
    // Slots 0 .. lands_num - 1: "land%d"; lands_num: cliffs; lands_num + 1:
    // sand (the sea bed seen from under water).
    gfx::texture* land_textures[land_texture_slots] = {};
    // Slot 0 stays empty; 1..255 hold custom texture "txt%03d.bmp" number k
    // (kind 2, key "*****") or a blend (kind 1 in use, 0 no longer in use).
    gfx::texture* cell_textures[cell_texture_slots] = {};
    int32_t slot_kinds[cell_texture_slots] = {};
    char slot_keys[cell_texture_slots][blend_key_capacity] = {};
    // The five numbers of each blend's key packed for a quick search (0
    // for a free or custom slot).
    uint64_t slot_codes[cell_texture_slots] = {};
    // Texture coordinate of offset i inside a drawn patch: i / mesh_step.
    float texcoords_u[max_window] = {};
    float texcoords_v[max_window] = {};
    // Per window cell (row a, column b at a * max_window + b): land
    // texture slot, and custom texture number or blend slot (0 none).
    std::vector<uint8_t> window_land_index;
    std::vector<uint8_t> window_cell_texture;
    uint8_t& window_land(int a, int b) { return window_land_index[static_cast<size_t>(a) * max_window + b]; }
    uint8_t& window_cell(int a, int b) { return window_cell_texture[static_cast<size_t>(a) * max_window + b]; }
    // Blend textures built by the last update_textures (for the tests and
    // the benchmark).
    int32_t blends_built = 0;

    // Sets lod_window and lod_half_width for the option and the "Active
    // Land Area", and fills the texture-coordinate tables.
    void setup_lod();
    // Loads the land, cliff, sand and custom textures of the current
    // scenery, then the elevation (and the terrain with its option).
    void load_textures();
    // Chooses each window cell's texture and builds the blend textures of
    // the drawn patches ("Smooth textures").
    void update_textures();
    // Releases every land and cell texture and clears the slots.
    void release_textures();
    // Rebuilds the land for the current value of "Use terrain mesh".
    void load();
    // The land's per-frame step: re-centres the world on the camera by
    // whole cells (streaming the window's tile objects), rebuilds the tiles
    // when day turns to night, lets the terrain mesh follow, animates the
    // tile and light sets and the registered frames, and every 3 seconds
    // checks the radio triggers and the current cell's events.
    void update();

    // ---- Land drawing (land_draw.cpp).
    // The scene's land material (passes 0 and 2) and its second material
    // (pass 1); white until the scene sets them.
    gfx::material land_material;
    gfx::material second_material;
    struct patch_vertex {
        float x, y, z;
        float nx, ny, nz;
        float u, v;
    };
    struct patch {
        gfx::texture* texture;
        uint32_t first_vertex;
        uint32_t triangles;
    };
    // The patches of the last build_patches, in drawing order: one draw a
    // texture.
    std::vector<patch_vertex> patch_vertices;
    std::vector<patch> patches;
    // build_patches' scratch: the patches in view (window row and column of
    // their first cell) with their textures and draw groups.
    struct patch_cell {
        gfx::texture* texture;
        int a, b;
        size_t group;
    };
    std::vector<patch_cell> patch_cells;
    std::vector<gfx::texture*> patch_textures;
    // The frame's drawing distance: the fog end, doubled with both
    // "Exponential fog" and "See objects in fog".
    static float view_limit();
    // What a pass can show: its view x projection (world space to clip
    // space, row vectors) and the user clip planes it has enabled (points p
    // with plane . (p, 1) >= 0 are kept).
    struct patch_view {
        mat4 view_projection;
        float planes[6][4] = {};
        int plane_count = 0;
    };
    // Builds the window's patches within the view limit (mode 0 chooses
    // each patch's texture), those of one texture together; with a view,
    // only the patches whose box (its cells and the heights of their
    // corners) can reach a pixel of it; returns the number of draws.
    int32_t build_patches(int32_t mode, float limit, const patch_view* view = nullptr);
    // The main pass: sand projection under water, caustics.
    void render();
    // Draws the window's patches (or the terrain mesh with its option) in
    // a pass mode: 0 land, 1 the second material with the wave texture,
    // 2 the sand texture.
    void render_tiles(int32_t mode);

    // Reads the current scenery's scenery.cfg and sets the geometry. True
    // when it was read and the scenery is in the catalogue; otherwise the
    // defaults apply, and problem (when given) gets what was wrong for the
    // user (empty with no scenery named).
    bool read_config(std::string* problem = nullptr);
    // The geometry of "no scenery" (lands_num is kept).
    void apply_defaults();
    // Hands the scenery's map geometry (cell size, chart origin and scales,
    // longitude scale) to the world state's map accessors.
    void publish_map_geometry() const;
    // Loads map.bmp, depth.bmp, txt.bmp and obj.bmp and derives heights and
    // normals.
    void load_elevation();
    void compute_normals();
    // The scenery's object list (scenery/object_list.h). Without a name:
    // empties the table and reads "objects.txt" of the current scenery,
    // marking the cells of its records in mark_grid. With a name: reads that
    // list of the scenery folder as a nested list of the record in the
    // table's next free slot.
    void load_objects_list(const char* name = nullptr);

    // Ground (or sea-bed) height at world x, z in metres.
    float height_at(float x, float z) const;
    // The same at fractional grid coordinates, rows first, without the
    // half-cell shift.
    float grid_height(float row, float column) const;

    // Sets the centre coordinates from the catalogue entry of the current
    // scenery (a cruise names its scenery and centre cell), or from the
    // land's own geometry where the catalogue has none (the open sea).
    void select_scenery();
    // After a re-centring: switches to the smallest catalogued scenery that
    // contains the centre, or to the open sea. True when it switched.
    bool set_origin();
    // Moves the registered frames and the boats by the fractional remainder
    // of a new centre cell at grid (column, row).
    void shift_world(double column, double row);
    // Carries the route's waypoints (map column and row) from the current
    // geometry to one with the given origin and degrees per cell, through
    // their longitude and latitude.
    void carry_waypoints(double east, double south, double per_column, double per_row);

    // The land's part of loading a scenery: the name, its configuration and
    // its elevation, and the overview map.
    void load_scenery(std::string_view name);

    // ---- Radio triggers (land_radio.cpp): "radio.txt" of the scenery, two
    // lines a record (eight numbers, then a text: a ".wav" sound, a ".mid"
    // music file or a message), checked every 3 seconds by update.
    static constexpr int32_t max_radio_records = ::max_radio_records;
    static constexpr size_t radio_text_capacity = ::radio_text_capacity;
    using radio_value = ::radio_value;
    using radio_record = ::radio_record;
    static constexpr radio_value rv_east = ::rv_east, rv_north = ::rv_north, rv_heading_low = ::rv_heading_low,
                                 rv_heading_high = ::rv_heading_high, rv_speed_low = ::rv_speed_low,
                                 rv_speed_high = ::rv_speed_high, rv_radius = ::rv_radius, rv_repeat = ::rv_repeat;
    std::vector<radio_record> radio;  // at most max_radio_records
    int32_t radio_count() const { return static_cast<int32_t>(radio.size()); }
    // What the triggers are checked against.
    struct radio_viewer {
        float longitude = 0.0f;  // degrees east
        float chart_y = 0.0f;    // minus the latitude
        float speed = 0.0f;      // knots
        float heading = 0.0f;    // degrees 0..360
        uint32_t tick = 0;
        bool sound = false;      // sound is available
        bool music = false;      // and "Play music when required" is on
    };
    // Reads "radio.txt" of the current scenery (none: no records).
    void load_radio();
    // Parses the text of a radio file into the records.
    void parse_radio(std::string_view text);
    // One check of every record against the viewer as the world state has
    // it; the form with a viewer fires the records that match and returns
    // how many fired (their indices go to fired when given).
    void run_radio();
    int32_t run_radio(const radio_viewer& v, std::vector<int32_t>* fired = nullptr);

    // ---- Tile objects (land_tiles.cpp: streaming; land_objects.cpp: the
    // object definition files "p%03d.def" and the object kinds).
    // Window cell (a, b) (window row, column) is grid cell (centre_row -
    // lod_window / 2 + a, centre_column - lod_window / 2 + b); its origin is
    // (b x land_size - lod_half_width, a x land_size - lod_half_width).
    // Each cell has at most one group frame in the tile set and one in the
    // light set (lit variants, beacons, smoke); slot 0 stays empty.
    static constexpr int32_t group_slots = 2048;
    static constexpr int32_t max_waypoint_beacons = 64;
    frame* tiles_root = nullptr;
    frame* light_root = nullptr;
    frame* tile_frames[group_slots] = {};
    frame* light_frames[group_slots] = {};
    std::vector<int32_t> tile_ids;   // slot of window cell a * max_window + b; 0 none
    std::vector<int32_t> light_ids;
    blinker* waypoint_beacons[max_waypoint_beacons] = {};
    // Tick of the next radio and event check; the cell where the events
    // last ran.
    uint32_t next_check_time = 0;
    int32_t last_event_row = -1000000, last_event_column = -1000000;
    // Counters for the tests and the benchmark: window cells whose objects
    // were placed, full reloads of the window.
    int32_t cells_loaded = 0;
    int32_t window_reloads = 0;

    int32_t& tile_id(int a, int b) { return tile_ids[static_cast<size_t>(a) * max_window + static_cast<size_t>(b)]; }
    int32_t& light_id(int a, int b) { return light_ids[static_cast<size_t>(a) * max_window + static_cast<size_t>(b)]; }
    // The sky's night flag, and night or "Lights always ON".
    static bool night();
    static bool lit();

    // Releases both sets and makes two empty roots; the scene's land hands
    // them to the world state's object-tree pointers.
    void reset_tiles();
    // Clears the world state's object-tree pointers that name this land's
    // roots (before they are released).
    void forget_roots() const;
    // Places the objects of every window cell but the last row and column.
    bool load_tile_objects();
    // After a re-centring by one cell: shifts the window's ids and loads
    // the row or column that came in.
    bool step_tiles(int32_t dc, int32_t dr);
    void shift_columns(int32_t dc);
    void shift_rows(int32_t dr);
    // Places the group file and the listed objects of one window cell.
    void load_cell(int32_t a, int32_t b);
    // Runs the event lines of the camera's cell once when it changes.
    void check_tile_events();
    // A blinker for each route waypoint.
    void create_waypoints();
    // A smoke emitter at a world point (a weapon hit's smoke).
    void add_smoke(float x, float y, float z, uint8_t temporary);
    // A ray against the tile objects near origin; false (distance 0) when
    // none is hit.
    bool query_area(const vec3* direction, const vec3* origin, float* distance, mesh** hit);
    // The textures, both sets and the registered list.
    void release_objects();
    // release_objects, and with "Use terrain mesh" the terrain's buffers
    // made again.
    void release();

    // ---- Object definition files (land_objects.cpp).
    // Places the N object records of a group file into window cell (a, b).
    // True; a missing file places nothing; a bad record ends the file with
    // a log line.
    bool load_object_file(const char* name, int32_t a, int32_t b);
    // Runs the E event records of a group file.
    void run_tile_events(const char* name);
    // Places the object list's records of grid cell (row, column) into
    // window cell (a, b).
    bool load_listed_objects(int32_t a, int32_t b, int32_t row, int32_t column);
    // Builds one object: kind by substring of name (see land_objects.cpp).
    void create_object(int32_t a, int32_t b, const char* name, float x, float z, float height, float s, float p5,
                       float p6, float p7);
    // The ground height under the frame's world position.
    void height_under(frame* f, float* out) const;
    // The group frame of window cell (a, b) in a set, made on first use;
    // null when the set's slots are full or the cell is outside the window.
    frame* group_frame(bool light_set, int32_t a, int32_t b);
    // Road and patch strips from (x, z) (world), heading p5 (radians) turning
    // by p6 in all, width s, height value p7, length in metres; vertices
    // relative to (x, 0, z) as a triangle list.
    std::vector<visual_vertex> road_vertices(float p5, float s, float p7, float length, float p6, float x, float z) const;
    std::vector<visual_vertex> patch_vertices_of(float p5, float s, float p7, float length, float p6, float x,
                                                 float z) const;
    void build_road_mesh(visual* v, const char* name, float p5, float s, float p7, float length, float p6, float x,
                         float z) const;
    void build_patch_mesh(visual* v, const char* name, float p5, float s, float p7, float length, float p6, float x,
                          float z) const;
    // The light rows along a road (8) and around a patch (12): the array's
    // offsets and count.
    void build_road_lights(array* a, float p5, float s, float p7, float length, float p6, float x, float z) const;
    void build_patch_lights(array* a, float p5, float s, float p7, float length, float p6, float x, float z) const;

    // ---- Registered frames: everything that must move with the world when
    // it is re-centred (camera, sky, boats' bodies, effects). A compact list
    // without duplicates or null entries; the land never owns them.
    static constexpr int32_t max_registered_objects = 2048;
    frame* registered_objects[max_registered_objects] = {};
    int32_t registered_count = 0;
    // Appends the frame unless it is null, already listed or the list is full.
    void add_object(frame* f);
    // Drops every entry equal to the frame and compacts the list in order.
    void remove_object(frame* f);
    // Empties the list.
    void clear_objects();
    // The per-frame animation of every registered frame (frame::animate).
    void animate_objects();
    // Moves every registered frame by (dx, dy, dz) (a re-centring).
    void move_objects(float dx, float dy, float dz);
};
