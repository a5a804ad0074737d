#pragma once
#include <cstdint>

#include <fftw3.h>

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
    // transform plan from the wave height and the wind direction.
    void init_spectrum();
    // The directional spectrum at wave vector (kx, kz).
    float spectrum(float kx, float kz) const;
    // Per-frame step: advances the wave time and evaluates the field, unless
    // the simulation is frozen.
    void update();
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

private:
    void run_transform(double* buffer);

    double* height_buffer = nullptr;  // each grid x fft_stride doubles
    double* x_buffer = nullptr;
    double* z_buffer = nullptr;
    fftw_plan plan = nullptr;
    uint64_t transforms_run = 0;
};
