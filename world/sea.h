#pragma once
#include <algorithm>
#include <cstdint>
#include <vector>

#include <fftw3.h>

#include "platform/math3d.h"

namespace gfx {
class texture;
class vertex_buffer;
class index_buffer;
class shader_program;
}  // namespace gfx

// The sea: one square patch of animated waves tiled without seams over the
// whole world. A random wave field is built from a wind-driven directional
// spectrum, each wave is advanced with the deep-water dispersion relation and
// the field is transformed back to heights (and to horizontal choppy
// displacements) every frame with inverse 2-D FFTs. Everything that floats or
// touches the water asks it for the water height at a point.
//
// Units are metres, seconds and radians; x grows east, y up, z north. The
// height grid is indexed [row][column], rows along z, columns along x; grid
// cell (column c, row r) stands at (origin x + c * cell size, origin z + r *
// cell size).
//
// Exactly one sea exists, owned by the scene; it is large (about 0.3 MB), so
// build it in static storage or on the heap.
class sea {
public:
    static constexpr int grid = 64;           // N: heights per side of the patch
    static constexpr int spectrum_side = 65;  // spectrum entries per side (index 32 = zero wave number)
    static constexpr int fft_stride = 66;     // doubles per row of an in-place transform buffer

    struct complex_value {
        double re = 0, im = 0;
    };

    sea();
    ~sea();
    sea(const sea&) = delete;
    sea& operator=(const sea&) = delete;

    // Builds the dispersion table, the initial spectrum and (once) the
    // transform plan from the wave height and the wind direction, at once
    // (every wave starts from the wave time again).
    void init_spectrum();
    // The same for a given height and direction the waves run to; with
    // keep_phases each wave goes on from the phase it has reached.
    void build_spectrum(float height, float direction, bool keep_phases);
    // The directional spectrum at wave vector (kx, kz).
    float spectrum(float kx, float kz) const;
    // Per-frame step: advances the wave time and evaluates the field, unless
    // the simulation is frozen.
    void update();
    // The frozen frame's step: the adaptive mesh follows the camera over the
    // unchanged waves; a mesh built since the last refresh is filled from
    // the field of the current wave time.
    void update_frozen();
    // The transforms of the current wave time: heights, then (with a positive
    // swelling) the two displacement fields, then the normals.
    void evaluate();
    // Fills the height grid and the normal grids from the height buffer.
    void compute_normals();
    // Water height (sea level included) at world x, z; written to *out, which
    // is returned.
    float* get_height(float x, float z, float* out) const;
    // The same height plus the interpolated surface normal (not renormalised).
    void get_height_normal(float x, float z, float* height, float* nx, float* ny, float* nz) const;
    // Moves the patch origin with the world when the map origin shifts.
    void scroll(float dx, float dz);
    // The highest water (sea level included) within radius metres of world
    // x, z: the largest height of the grid points whose vertices, displaced,
    // may stand there, and of the cell the height query reads. The query
    // reads the grid a cell ahead of the drawn vertices and without their
    // displacement, so it can lie below a drawn crest; a view that must stay
    // above the water asks this.
    float surface_top(float x, float z, float radius) const;

    // Transform buffer access: element (row r, column c) of a buffer.
    double height_at(int r, int c) const { return height_buffer[r * fft_stride + c]; }
    double x_displacement_at(int r, int c) const { return x_buffer[r * fft_stride + c]; }
    double z_displacement_at(int r, int c) const { return z_buffer[r * fft_stride + c]; }
    // Number of inverse transforms run since construction.
    uint64_t transform_count() const { return transforms_run; }
    bool has_plan() const { return plan != nullptr; }

    // Random amplitude factors in [0, 2] and phases in [0, 2 pi], read at
    // [i][j] for spectrum entry (i, j). The first 64 x 64 are the classic
    // tables; row 64 and column 64 extend them (see the constructor).
    float amplitude[spectrum_side][spectrum_side];
    float phase[spectrum_side][spectrum_side];

    int n = grid;
    int fft_row_stride = fft_stride;
    float cell_size = 5.0f;            // delta, metres per grid cell
    float patch_size = 320.0f;         // P = N x delta
    float wave_swelling = 0.5f;        // strength of the horizontal displacement
    float wave_bump = 1.0f;            // strength of the foam term of the mesh
    float spectrum_amplitude = 0.0f;   // A
    float wind_per_cell = 0.0f;        // wind speed / delta
    uint8_t maximal_sea = 1;           // selects the tiled-patch mesh

    // Angular frequency of entry (i, j), rad/s; wave vector
    // ((i - 32) 2 pi / P, (j - 32) 2 pi / P); entry (64 - i, 64 - j) is -k.
    float omega[spectrum_side][spectrum_side];
    complex_value h0[spectrum_side][spectrum_side];  // initial spectrum
    complex_value ht[spectrum_side][spectrum_side];  // spectrum at the wave time (rows 0..31)

    // (dx/len, dz/len, delta/len) per grid point, indexed like the buffers.
    float normal_table[grid * fft_stride][3];

    float sea_level = 0.0f;    // the tide, metres
    float wave_height = 0.5f;  // H, metres
    float wave_time = 0.0f;    // seconds since construction
    float origin_x = 0.0f;     // where grid cell (0, 0) lies in the world
    float origin_z = 0.0f;

    float heights[grid][grid];   // metres relative to the sea level
    float normal_x[grid][grid];
    float normal_y[grid][grid];
    float normal_z[grid][grid];

    // Read by the colour accessors; set by the sea's colour update.
    float water_color[3] = {0.0f, 0.0f, 0.0f};  // r, g, b in 0..255
    float brightness = 1.0f;                    // "Sea Brightness"

    // ---- Surface mesh (sea_mesh.cpp) ----
    static constexpr int max_mesh_vertices = 24000;
    static constexpr int max_mesh_indices = 64000;
    static constexpr int patch_side = 65;                  // vertices a side of the patch and the far grid
    static constexpr int far_buffer_vertices = 66 * 66;    // far vertex buffer capacity
    static constexpr int far_buffer_indices = 24576;       // far index buffer capacity
    static constexpr uint32_t vertex_format = 0x252;       // position, normal, diffuse, two coordinate pairs
    static constexpr float max_mesh_detail = 4200.0f;

    // One sea vertex (44 bytes): position relative to the sea origin and
    // level, normal, diffuse, surface coordinates, foam term (tex1 u).
    struct vertex {
        float x, y, z;
        float nx, ny, nz;
        uint32_t diffuse;
        float u0, v0;
        float u1, v1;
    };

    // Builds the mesh of the current mode from sea_mesh_detail (clamped to
    // 0..4200 and written back, with its root and the node count).
    void build_mesh();
    // Appends one adaptive-mesh vertex at grid cell (x, z); its number, or
    // -1 when the mesh is full.
    int add_vertex(float x, float y, float z);
    // Refines the edge a-c of triangle (a, b, c) by the distance rule and
    // emits the triangles.
    void split_triangle(int a, int b, int c);
    // The static far grid of the maximal sea (spacing F x P).
    void build_far_grid();
    // The far grid's indices (with the hole for the tiles) and the four
    // detail levels of the patch.
    void build_grid_indices();
    // Refreshes the adaptive mesh's vertices around the main camera.
    void update_vertices();
    // The same for a camera with world matrix `eye` (forward axis in its third
    // row) whose height above the water is `eye_above_water`.
    void update_vertices(const mat4& eye, float eye_above_water);
    // Refreshes the 65 x 65 patch of the maximal sea.
    void update_patch_vertices();
    // How far (metres) the patch's edge vertices stand out beyond the
    // patch, so that neighbouring tiles overlap at their seams: well above
    // the rounding of the tiles' coordinates (a few patches from the
    // anchor), well below anything seen.
    float seam_overlap() const { return std::max(0.01f, patch_size * (1.0f / 16384.0f)); }
    // The vertex refresh of the current mode (sea::update and sea::scroll).
    void refresh_vertices();
    // Set by build_mesh: the mesh buffer does not yet hold the current
    // mode's vertices (sea::update_frozen fills it while time stands still).
    bool vertices_stale = true;
    // The adaptive mesh centre for a camera (grid cells, multiples of 16).
    void mesh_centre(const mat4& eye, int* cx, int* cz) const;

    int far_scale = 8;                   // F
    float reference_height = 0.0f;       // camera height the adaptive mesh was built for, metres
    float reference_height_cells = 0.0f; // the same in grid cells
    float texture_repeat = 5.0f;
    uint16_t mesh_vertex_count = 0, mesh_index_count = 0;
    uint16_t far_vertex_count = 0, far_index_count = 0;
    uint16_t patch_vertex_count = 0;
    // The patch's detail levels: level L joins every 2^L-th vertex (1 to 64).
    static constexpr int patch_levels = 7;
    uint16_t level_start[patch_levels] = {};
    uint16_t level_count[patch_levels] = {};
    // The finer levels (0 to block_levels - 1) are stored block by block, a
    // block being a square of 16 x 16 cells of the patch (4 x 4 blocks, block
    // b at cells 16 (b / 4) in x and 16 (b % 4) in z), so that the parts of a
    // tile out of view are not drawn: the first index and the number of
    // indices of each block (the edge triangles with the block they lie in).
    static constexpr int blocks_per_side = 4;
    static constexpr int blocks_per_tile = blocks_per_side * blocks_per_side;
    static constexpr int block_levels = 4;
    uint16_t block_start[block_levels][blocks_per_tile] = {};
    uint16_t block_count[block_levels][blocks_per_tile] = {};
    // Per adaptive-mesh vertex: grid column, row and detail weight.
    // Allocated by sea::init (24,000 entries each), freed by sea::release.
    std::vector<int32_t> vertex_column;
    std::vector<int32_t> vertex_row;
    std::vector<float> vertex_weight;
    float split_constant = 5.0f;         // K
    float look_ahead = 40.0f;            // grid cells

    gfx::vertex_buffer* mesh_vertices = nullptr;
    gfx::index_buffer* mesh_indices = nullptr;
    gfx::vertex_buffer* far_vertices = nullptr;
    gfx::index_buffer* far_indices = nullptr;

    // ---- Device objects and drawing (sea_render.cpp) ----
    // The shader pairs by the two pass options: index (reflection ? 0 : 2) +
    // (refraction ? 0 : 1): "Reflect+Refract", "Reflection", "Refraction",
    // "Shaded".
    struct shader_pair {
        int vertex_id, pixel_id;
    };
    static constexpr shader_pair shader_pairs[4] = {{253, 254}, {265, 259}, {272, 269}, {267, 268}};
    static constexpr int lookup_size = 1024;

    // Loads the textures, makes the lookup textures and the buffers, then the
    // colour, the shaders, the mesh and the spectrum; false at the first
    // buffer that cannot be made (logged with "sea").
    bool init();
    // Releases every device object and the vertex lists.
    void release();
    // (Re)creates the shader pair of the current pass options for the
    // current drawing state; a pair that does not compile leaves the program
    // null (the sea is then drawn by the fixed-function pipeline).
    void load_shaders();
    // The program of the current pair for a drawing state (the camera under
    // the surface, the fog on, the wake image read), compiled at its first
    // use; null when it does not compile (logged once).
    gfx::shader_program* program_for(bool under, bool fog, bool wake = true);
    void fill_lookup_textures();
    // The water colour from the colour settings and the brightness.
    void update_color();
    // The same rule for any settings (red, green, blue 0..255).
    static void water_colour(const float setting[3], float brightness, float out[3]);
    // Draws the sea for the current view and projection of the device.
    void render(int32_t mode = 1);
    // The flat one-colour sea of the map and radar views.
    void render_simple(uint32_t argb);
    // The caustic frame and texture matrix (the last step of update).
    void update_caustics();
    // The index into shader_pairs of the current pass options.
    static int shader_pair_index();
    // Draws the tiles one call each instead of instanced (tests, benchmarks).
    bool tiles_per_call = false;
    // Draw calls issued by the last render, and the tiles it drew (tiles
    // wholly outside the view are skipped).
    int last_draw_calls = 0;
    int last_tiles_drawn = 0;
    // The largest height and horizontal displacement of the patch vertices
    // (metres), for the tiles' view test and the passes' band of rows; the
    // adaptive mesh sets the height from its own vertices.
    float patch_height_extent = 0.0f;
    float patch_shift_extent = 0.0f;

    // The maximal sea's tiles of one view: the anchor (world x, z of tile
    // (0, 0)), and per detail level the visible tiles as (x offset, z
    // offset, fade, 0) from the anchor.
    struct tile_plan {
        float x0 = 0.0f, z0 = 0.0f;
        std::vector<float> by_level[patch_levels];
        // For the levels drawn block by block: per block the tiles of the
        // level in which the view reaches that block (the same four values).
        std::vector<float> by_block[block_levels][blocks_per_tile];
        int tiles = 0;
        // Scratch of the planning: each tile's level (0: not drawn) and fade.
        std::vector<uint8_t> level_grid;
        std::vector<float> fade_grid;
    };
    // Anchors the tiles ahead of the eye, skips those wholly outside the
    // view and gives each its level and fade, and lists the blocks of the
    // finer levels that the view reaches. With the viewport's rows, a tile
    // whose triangles would cover less than min_triangle_pixels of the
    // screen takes a coarser level than its distance gives.
    void plan_tiles(const mat4& view_projection, const vec3& eye, const vec3& forward, float daylight,
                    tile_plan& out, int viewport_rows = 0) const;
    // The screen area (pixels) below which a tile's triangles are too small
    // to be worth their setting up: coarser levels are taken. Seen at a
    // grazing angle a triangle of 4 pixels is still many times wider than
    // it is high, so the far waves keep their look, and the starter scene
    // sets up a third fewer triangles than with 1.
    float min_triangle_pixels = 4.0f;
    tile_plan tile_scratch;

    // The water normal map and the spray in one picture (sea_render.cpp).
    gfx::texture* surface_map = nullptr;
    gfx::texture* lookup_a = nullptr;
    gfx::texture* lookup_b = nullptr;
    gfx::texture* water_texture = nullptr;
    gfx::shader_program* program = nullptr;  // the one of the last drawing state
    int program_pair = -1;               // the pair the program was made for
    // The current pair's programs by drawing state (4 x without the wake
    // image + 2 x under + fog), and the states whose program failed to
    // compile.
    static constexpr int program_states = 8;
    gfx::shader_program* programs[program_states] = {};
    bool program_failed[program_states] = {};
    float sun_vector[3] = {0.0f, 1.0f, 0.0f};
    mat4 world_matrix;
    float inverse_patch_size = 1.0f / 320.0f;
    float lookup_exponent = 0.5f;
    float caustic_scroll[2] = {0.0f, 0.0f};

    // The time step rotates each distinct frequency once: the slot of entry
    // (i, j), i < 32, j <= 32, and the frequencies of the slots. A wave whose
    // frequency changed while the sea ran keeps its phase: its angle is
    // omega x t + its offset (0 until then).
    uint16_t rotation_slot[32][33] = {};
    float slot_omega[32 * 33] = {};
    double slot_offset[32 * 33] = {};
    double phase_offset[32][33] = {};
    int slot_count = 0;

    // ---- Weather changes while the sea runs (sea_change.cpp) ----
    // The wave height and the direction the waves run to (the wind's
    // direction - pi) that the spectrum is built for.
    float spectrum_height = 0.5f;
    float spectrum_direction = -3.14159265f;
    // A new wave height or wind direction in a running cruise does not
    // replace the sea at once (the boats would drop into troughs or rise
    // out of crests that appeared under them): the spectrum moves from the
    // values it had to the new ones over change_seconds of wave time, each
    // wave keeping its phase, and the pattern grows or shrinks about the
    // camera.
    static constexpr float change_seconds = 20.0f;
    struct spectrum_change {
        bool active = false;
        float from_height = 0.0f, from_direction = 0.0f;
        float to_height = 0.0f, to_direction = 0.0f;
        float elapsed = 0.0f;
    };
    spectrum_change change;
    // Takes the wave height and the wind direction of the weather now: a
    // sea that has not been built yet is built at once, a running one
    // starts moving towards them (a wind speed alone only sets the foam).
    void follow_weather();
    // The change's part of a step of dt wave seconds.
    void step_change(float dt);

private:
    void set_draw_constants(const mat4& world, const mat4& view, const mat4& projection, const vec3& eye);
    void render_tiles(const mat4& view, const mat4& projection, const vec3& eye, const vec3& forward,
                      float daylight);
    void run_transform(double* buffer);
    // Where build_mesh writes while its buffers are locked.
    vertex* build_vertex_data = nullptr;
    uint16_t* build_index_data = nullptr;

    double* height_buffer = nullptr;  // each grid x fft_stride doubles
    double* x_buffer = nullptr;
    double* z_buffer = nullptr;
    fftw_plan plan = nullptr;
    uint64_t transforms_run = 0;
};
