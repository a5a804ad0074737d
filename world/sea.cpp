#include "world/sea.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <iterator>

#include "state/weather_state.h"
#include "core/clock.h"
#include "platform/crand.h"

namespace {

constexpr int half = 32;  // spectrum index of the zero wave number
constexpr double two_pi = 6.283185307179586;

// Cell, fractions and the two-triangle weights of a query point, shared by
// the height and the height-and-normal queries.
struct cell_sample {
    int c0, c1, r0, r1;
    double fu, fv;
};

// 1 / |(i - 32, j - 32)| for the half i < 32 (never zero there), in index
// units, for the displacement directions.
struct inverse_norm_table {
    double v[32][sea::grid];
};

const inverse_norm_table& inverse_norms() {
    static const inverse_norm_table table = [] {
        inverse_norm_table t{};
        for (int i = 0; i < 32; ++i)
            for (int j = 0; j < sea::grid; ++j) {
                const double ki = i - 32, kj = j - 32;
                t.v[i][j] = 1.0 / std::sqrt(ki * ki + kj * kj);
            }
        return t;
    }();
    return table;
}

int wrap_index(int64_t i) {
    int64_t m = i % sea::grid;
    return static_cast<int>(m < 0 ? m + sea::grid : m);
}

cell_sample locate(const sea& s, float x, float z) {
    // The + 1 reads the grid one cell ahead of the rendered vertex that
    // stands at the same world point (the mesh places cell c at origin +
    // c x delta); the query is sampled this way on purpose.
    double u = (static_cast<double>(x) - s.origin_x) / s.cell_size + 1.0;
    double v = (static_cast<double>(z) - s.origin_z) / s.cell_size + 1.0;
    if (!std::isfinite(u)) u = 0.0;
    if (!std::isfinite(v)) v = 0.0;
    double fu_floor = std::floor(u), fv_floor = std::floor(v);
    cell_sample c;
    c.fu = u - fu_floor;
    c.fv = v - fv_floor;
    // Reduce before converting so that far-away points cannot overflow.
    c.c0 = wrap_index(static_cast<int64_t>(std::fmod(fu_floor, static_cast<double>(sea::grid))));
    c.r0 = wrap_index(static_cast<int64_t>(std::fmod(fv_floor, static_cast<double>(sea::grid))));
    c.c1 = (c.c0 + 1) % sea::grid;
    c.r1 = (c.r0 + 1) % sea::grid;
    return c;
}

// Linear interpolation over the two triangles of the cell, split along the
// diagonal from (c1, r0) to (c0, r1). Rows closer than 0.01 to an edge are
// read along that edge so that nothing divides by nearly zero.
double interpolate(const float (&g)[sea::grid][sea::grid], const cell_sample& s) {
    const double h00 = g[s.r0][s.c0], h01 = g[s.r0][s.c1];
    const double h10 = g[s.r1][s.c0], h11 = g[s.r1][s.c1];
    const double fu = s.fu, fv = s.fv;
    if (fv < 0.01)
        return h00 + (h01 - h00) * fu;
    if (fv > 0.99)
        return h10 + (h11 - h10) * fu;
    const double b = h01 + (h10 - h01) * fv;  // on the diagonal
    if (fu + fv < 1.0) {
        const double a = h00 + (h10 - h00) * fv;
        return a + (b - a) * fu / (1.0 - fv);
    }
    const double e = h01 + (h11 - h01) * fv;
    return b + (e - b) * (fu + fv - 1.0) / fv;
}

// Sine and cosine of n angles in one loop the compiler vectorises: the angle
// is reduced by multiples of pi/2 (three-part constant, exact for the
// angles of any run), then the Taylor series to the 14th power on
// [-pi/4, pi/4] (error below 1e-14); the quadrant, read from the low bits of
// the rounded multiple, swaps and signs the results.
__attribute__((target_clones("avx2", "default"))) void sin_cos(const double* angle, double* sine, double* cosine,
                                                                  int n) {
    constexpr double two_over_pi = 0.63661977236758134308;
    constexpr double pio2_1 = 1.57079632673412561417e+00;
    constexpr double pio2_2 = 6.07710050630396597660e-11;
    constexpr double pio2_3 = 2.02226624879595063154e-21;
    constexpr double round_magic = 6755399441055744.0;  // 1.5 x 2^52: rounds to a whole number
    for (int k = 0; k < n; ++k) {
        const double x = angle[k];
        const double shifted = x * two_over_pi + round_magic;
        const uint64_t quadrant = std::bit_cast<uint64_t>(shifted);  // low bits: the multiple
        const double q = shifted - round_magic;
        const double r = ((x - q * pio2_1) - q * pio2_2) - q * pio2_3;
        const double r2 = r * r;
        const double s = r * (1.0 + r2 * (-1.0 / 6 + r2 * (1.0 / 120 + r2 * (-1.0 / 5040 + r2 * (1.0 / 362880 +
                             r2 * (-1.0 / 39916800 + r2 * (1.0 / 6227020800.0)))))));
        const double c = 1.0 + r2 * (-0.5 + r2 * (1.0 / 24 + r2 * (-1.0 / 720 + r2 * (1.0 / 40320 +
                             r2 * (-1.0 / 3628800 + r2 * (1.0 / 479001600.0 + r2 * (-1.0 / 87178291200.0)))))));
        // Odd quadrants swap sine and cosine; the sine is negative in
        // quadrants 2 and 3, the cosine in 1 and 2.
        const uint64_t swap = 0 - (quadrant & 1);
        const uint64_t sb = std::bit_cast<uint64_t>(s), cb = std::bit_cast<uint64_t>(c);
        const uint64_t sv = (sb & ~swap) | (cb & swap), cv = (cb & ~swap) | (sb & swap);
        sine[k] = std::bit_cast<double>(sv ^ ((quadrant & 2) << 62));
        cosine[k] = std::bit_cast<double>(cv ^ (((quadrant + 1) & 2) << 62));
    }
}

}  // namespace

sea::sea() {
    std::memset(omega, 0, sizeof omega);
    std::memset(normal_table, 0, sizeof normal_table);
    std::memset(heights, 0, sizeof heights);
    std::memset(normal_x, 0, sizeof normal_x);
    std::memset(normal_y, 0, sizeof normal_y);
    std::memset(normal_z, 0, sizeof normal_z);
    height_buffer = fftw_alloc_real(grid * fft_stride);
    x_buffer = fftw_alloc_real(grid * fft_stride);
    z_buffer = fftw_alloc_real(grid * fft_stride);
    for (double* b : {height_buffer, x_buffer, z_buffer})
        std::fill(b, b + grid * fft_stride, 0.0);
    // One zero frequency for every entry until init_spectrum fills it.
    slot_count = 1;
    // A flat sea until init_spectrum fills it.
    for (auto& row : normal_y)
        std::fill(std::begin(row), std::end(row), 1.0f);

    // The same waves in every run: the C-runtime generator seeded with 1,
    // two draws per cell (amplitude first), row by row.
    crt::srand(1);
    for (int r = 0; r < grid; ++r)
        for (int c = 0; c < grid; ++c) {
            amplitude[r][c] = static_cast<float>(crt::rand() / 32767.0 * 2.0);
            phase[r][c] = static_cast<float>(crt::rand() / 32767.0 * 6.2831855);
        }
    // The spectrum has 65 x 65 entries (index 32 is the zero wave number, so
    // both -32 and +32 appear), but the classic tables hold 64 x 64. Column
    // 64 and row 64 only serve as the mirror partners of row 0 and column 0
    // in the time step. They are drawn here, after the 64 x 64 draws and from
    // the same sequence, in the same two-draws-per-cell order: first column
    // 64 of rows 0..63, then row 64, columns 0..64. Reading past the tables
    // instead would take neighbouring rows (or memory beyond them).
    auto draw = [](float& a, float& p) {
        a = static_cast<float>(crt::rand() / 32767.0 * 2.0);
        p = static_cast<float>(crt::rand() / 32767.0 * 6.2831855);
    };
    for (int r = 0; r < grid; ++r)
        draw(amplitude[r][grid], phase[r][grid]);
    for (int c = 0; c <= grid; ++c)
        draw(amplitude[grid][c], phase[grid][c]);
}

sea::~sea() {
    release();
    if (plan)
        fftw_destroy_plan(plan);
    fftw_free(height_buffer);
    fftw_free(x_buffer);
    fftw_free(z_buffer);
}

float sea::spectrum(float kx, float kz) const {
    const double k2 = static_cast<double>(kx) * kx + static_cast<double>(kz) * kz;
    if (k2 <= 0.0)
        return 0.0f;  // no wave without a wave number
    const double a = spectrum_direction;  // where the waves run to
    const double d = std::sin(a) * kx + std::cos(a) * kz;
    if (d < 0.0)
        return 0.0f;  // no wave runs against the wind
    const double l = 10.0 * cell_size;  // the largest-wave length scale
    const double ls = l / 5.0;
    return static_cast<float>(spectrum_amplitude * std::exp(-1.0 / (k2 * l * l)) * d * d / (k2 * k2) *
                              std::exp(-k2 * ls * ls));
}

void sea::init_spectrum() {
    change.active = false;
    build_spectrum(wave_height, wind_direction_opposite, false);
}

void sea::build_spectrum(float height, float direction, bool keep_phases) {
    // The frequencies the waves ran at so far, for the phases they keep.
    float old_omega[half][half + 1];
    if (keep_phases)
        for (int i = 0; i < half; ++i)
            for (int j = 0; j <= half; ++j)
                old_omega[i][j] = omega[i][j];
    std::memset(omega, 0, sizeof omega);
    std::memset(h0, 0, sizeof h0);
    if (!keep_phases) {
        std::memset(ht, 0, sizeof ht);
        std::memset(normal_table, 0, sizeof normal_table);
        for (double* b : {height_buffer, x_buffer, z_buffer})
            std::fill(b, b + grid * fft_stride, 0.0);
    }

    spectrum_height = std::max(0.0f, height);
    spectrum_direction = direction;
    cell_size = std::max(0.2f, spectrum_height);
    spectrum_amplitude = 0.0005f * std::sqrt(spectrum_height);
    fft_row_stride = fft_stride;
    wind_per_cell = wind_speed / cell_size;
    patch_size = grid * cell_size;

    const double dk = two_pi / patch_size;
    for (int i = 0; i < spectrum_side; ++i)
        for (int j = 0; j < spectrum_side; ++j) {
            const double kx = (i - half) * dk, kz = (j - half) * dk;
            const double k = std::sqrt(kx * kx + kz * kz);
            omega[i][j] = static_cast<float>(std::sqrt(9.81 * k));
            const double s = (i == half && j == half)
                                 ? 0.0
                                 : std::sqrt(static_cast<double>(spectrum(static_cast<float>(kx), static_cast<float>(kz))));
            const double xi = amplitude[i][j], phi = phase[i][j];
            h0[i][j].re = xi * s * std::sin(phi);
            h0[i][j].im = xi * s * std::cos(phi);
        }

    // Each wave keeps the phase it has reached when its frequency changes:
    // from now on it turns at the new rate from where it stands, so the sea
    // does not jump. A plain rebuild starts every wave from the wave time.
    const double t = wave_time;
    for (int i = 0; i < half; ++i)
        for (int j = 0; j <= half; ++j) {
            double& offset = phase_offset[i][j];
            if (!keep_phases) {
                offset = 0.0;
                continue;
            }
            offset += (static_cast<double>(old_omega[i][j]) - static_cast<double>(omega[i][j])) * t;
            offset -= two_pi * std::floor(offset / two_pi);
            if (!std::isfinite(offset))
                offset = 0.0;
        }

    // Entries with the same frequency (and phase offset) share one rotation
    // per frame. The slot of an integer |k|^2 is found directly; a frequency
    // that rounded differently from the slot's, or a phase kept from an
    // earlier frequency, gets a slot of its own.
    slot_count = 0;
    int16_t slot_of_key[2 * half * half + 1];
    std::fill(std::begin(slot_of_key), std::end(slot_of_key), int16_t{-1});
    for (int i = 0; i < half; ++i)
        for (int j = 0; j <= half; ++j) {
            const float w = omega[i][j];
            const double offset = phase_offset[i][j];
            const int key = (i - half) * (i - half) + (j - half) * (j - half);
            int k = slot_of_key[key];
            if (k < 0 || slot_omega[k] != w || slot_offset[k] != offset) {
                k = 0;
                while (k < slot_count && (slot_omega[k] != w || slot_offset[k] != offset))
                    ++k;
                if (k == slot_count) {
                    slot_omega[slot_count] = w;
                    slot_offset[slot_count++] = offset;
                }
                if (slot_of_key[key] < 0)
                    slot_of_key[key] = static_cast<int16_t>(k);
            }
            rotation_slot[i][j] = static_cast<uint16_t>(k);
        }

    // One 64 x 64 complex-to-real plan, in place, serves every transform of
    // the run: the three buffers share its layout and alignment.
    if (!plan)
        plan = fftw_plan_dft_c2r_2d(grid, grid, reinterpret_cast<fftw_complex*>(height_buffer), height_buffer,
                                    FFTW_ESTIMATE);
    // The maximal sea's far grid: its spacing follows P.
    if (far_vertices)
        build_far_grid();
}

void sea::run_transform(double* buffer) {
    if (!plan)
        return;
    fftw_execute_dft_c2r(plan, reinterpret_cast<fftw_complex*>(buffer), buffer);
    ++transforms_run;
}

void sea::evaluate() {
    const double t = wave_time;
    // 1. The spectrum at time t for the half with kx < 0; the transform's
    //    Hermitian symmetry supplies the other half.
    //    Entries with the same |k| (j and 64 - j, and any other pair with the
    //    same frequency) share one rotation.
    //    Each result also goes straight to its place in the height buffer
    //    (row j, complex column i).
    const auto step = [this](int i, int j, double cw, double sw) {
        const complex_value& h = h0[i][j];
        const complex_value& m = h0[grid - i][grid - j];
        // h0 e^(iw) + conj(m) e^(-iw)
        const double re = cw * (h.re + m.re) - sw * (h.im + m.im);
        const double im = sw * (h.re - m.re) + cw * (h.im - m.im);
        ht[i][j].re = re;
        ht[i][j].im = im;
        double* cell = height_buffer + j * fft_stride + 2 * i;
        cell[0] = re;
        cell[1] = im;
    };
    double angle[half * (half + 1)], cos_w[half * (half + 1)], sin_w[half * (half + 1)];
    const int slots = slot_count;
    for (int k = 0; k < slots; ++k)
        angle[k] = slot_omega[k] * t + slot_offset[k];
    sin_cos(angle, sin_w, cos_w, slots);
    for (int i = 0; i < half; ++i)
        for (int j = 0; j <= half; ++j) {
            const int k = rotation_slot[i][j];
            step(i, j, cos_w[k], sin_w[k]);
            if (j > 0 && j < half)
                step(i, grid - j, cos_w[k], sin_w[k]);
        }

    // 2. The rest of the packing: complex column 32 (kx = 0) stays zero.
    //    Rows run along z, columns along x.
    for (int j = 0; j < grid; ++j) {
        double* row = height_buffer + j * fft_stride;
        row[2 * half] = 0.0;
        row[2 * half + 1] = 0.0;
    }
    // 3. Heights, unnormalised.
    run_transform(height_buffer);
    // 4. The spectrum is stored shifted by 32 in both indices: undo it.
    for (int r = 0; r < grid; ++r) {
        double* row = height_buffer + r * fft_stride;
        for (int c = (r & 1) ? 0 : 1; c < grid; c += 2)
            row[c] = -row[c];
    }

    // 5. Choppy displacements: -i (k / |k|) ht along x and along z.
    if (wave_swelling > 0.0f) {
        // The scale lambda is applied here, to the spectrum (the transform
        // is linear); only the signs are left for after it.
        const double lambda = 5.0 * wave_swelling / std::max(1.0, std::sqrt(static_cast<double>(spectrum_height)));
        const inverse_norm_table& norm = inverse_norms();
        for (int j = 0; j < grid; ++j) {
            double* __restrict xr = x_buffer + j * fft_stride;
            double* __restrict zr = z_buffer + j * fft_stride;
            const double kj = j - half;
            for (int i = 0; i < half; ++i) {
                const double ki = i - half;
                const double n_inv = norm.v[i][j] * lambda;
                const complex_value& h = ht[i][j];
                xr[2 * i] = ki * h.im * n_inv;
                xr[2 * i + 1] = -ki * h.re * n_inv;
                zr[2 * i] = kj * h.im * n_inv;
                zr[2 * i + 1] = -kj * h.re * n_inv;
            }
            xr[2 * half] = xr[2 * half + 1] = 0.0;
            zr[2 * half] = zr[2 * half + 1] = 0.0;
        }
        run_transform(x_buffer);
        run_transform(z_buffer);
        for (int r = 0; r < grid; ++r) {
            double* __restrict xr = x_buffer + r * fft_stride;
            double* __restrict zr = z_buffer + r * fft_stride;
            // The opposite parity to the heights.
            for (int c = r & 1; c < grid; c += 2) {
                xr[c] = -xr[c];
                zr[c] = -zr[c];
            }
        }
    } else {
        std::fill(x_buffer, x_buffer + grid * fft_stride, 0.0);
        std::fill(z_buffer, z_buffer + grid * fft_stride, 0.0);
    }

    // 6. Normals.
    compute_normals();
}

void sea::compute_normals() {
    for (int r = 0; r < grid; ++r) {
        const double* __restrict row = height_buffer + r * fft_stride;
        float* __restrict out = heights[r];
        for (int c = 0; c < grid; ++c)
            out[c] = static_cast<float>(row[c]);
    }
    // Each normal leans away from the rise toward the next column (x) and
    // the next row (z), over one cell; the patch wraps at its edges. The
    // normal table keeps the same normals as (x, z, y) rows like the buffers,
    // for the vertex updates.
    const float d = cell_size;
    const float d2 = d * d;
    for (int r = 0; r < grid; ++r) {
        const float* __restrict h = heights[r];
        const float* __restrict hn = heights[(r + 1) % grid];
        float* __restrict nx = normal_x[r];
        float* __restrict ny = normal_y[r];
        float* __restrict nz = normal_z[r];
        float hx[grid];
        for (int c = 0; c < grid - 1; ++c)
            hx[c] = h[c + 1];
        hx[grid - 1] = h[0];
        for (int c = 0; c < grid; ++c) {
            const float dx = h[c] - hx[c];
            const float dz = h[c] - hn[c];
            const float inv = 1.0f / std::sqrt(dx * dx + dz * dz + d2);
            nx[c] = dx * inv;
            ny[c] = d * inv;
            nz[c] = dz * inv;
        }
        float (*__restrict nt)[3] = normal_table + r * fft_stride;
        for (int c = 0; c < grid; ++c) {
            nt[c][0] = nx[c];
            nt[c][1] = nz[c];
            nt[c][2] = ny[c];
        }
    }
}

void sea::update() {
    if (time_scale != 0.0f) {
        // Real-time speed whenever the simulation runs: the step is not
        // scaled by the time factor.
        wave_time += smoothed_step;
        // A weather change moves the spectrum on by this step.
        step_change(smoothed_step);
        evaluate();
        refresh_vertices();
    }
    // The caustic projection that the model and land drawing read.
    update_caustics();
}

void sea::update_frozen() {
    // A mesh built while time stands still (a paused start, the sea options
    // changed in a pause) would otherwise stay empty, or hold the other
    // mode's vertices, until time runs again.
    if (vertices_stale)
        evaluate();
    if (vertices_stale || !maximal_sea)
        refresh_vertices();
}

float* sea::get_height(float x, float z, float* out) const {
    if (!out)
        return out;
    const cell_sample s = locate(*this, x, z);
    *out = static_cast<float>(interpolate(heights, s) + sea_level);
    return out;
}

void sea::get_height_normal(float x, float z, float* height, float* nx, float* ny, float* nz) const {
    const cell_sample s = locate(*this, x, z);
    if (height) *height = static_cast<float>(interpolate(heights, s) + sea_level);
    if (nx) *nx = static_cast<float>(interpolate(normal_x, s));
    if (ny) *ny = static_cast<float>(interpolate(normal_y, s));
    if (nz) *nz = static_cast<float>(interpolate(normal_z, s));
}

float sea::surface_top(float x, float z, float radius) const {
    const double d = cell_size;
    const double u = (static_cast<double>(x) - origin_x) / d, v = (static_cast<double>(z) - origin_z) / d;
    if (!std::isfinite(u) || !std::isfinite(v) || !(d > 0.0))
        return sea_level;
    // The corners of the cells around the point, widened by the radius and
    // the largest horizontal displacement of the patch (never more than the
    // patch), and those of the cell one ahead that the height query reads.
    const double reach =
        std::min(static_cast<double>(grid / 2), (std::max(0.0f, radius) + std::max(0.0f, patch_shift_extent)) / d);
    const double cu = std::fmod(u, static_cast<double>(grid)), cv = std::fmod(v, static_cast<double>(grid));
    const int64_t c_lo = static_cast<int64_t>(std::floor(cu - reach)), c_hi = static_cast<int64_t>(std::ceil(cu + reach));
    const int64_t r_lo = static_cast<int64_t>(std::floor(cv - reach)), r_hi = static_cast<int64_t>(std::ceil(cv + reach));
    float top = -1.0e30f;
    for (int64_t r = r_lo; r <= r_hi + 1; ++r)
        for (int64_t c = c_lo; c <= c_hi + 1; ++c)
            top = std::max(top, heights[wrap_index(r)][wrap_index(c)]);
    return top + sea_level;
}

void sea::scroll(float dx, float dz) {
    // The remainder towards zero: the origin stays within (-P, P).
    const float x = origin_x + dx, z = origin_z + dz;
    if (patch_size > 0.0f && std::isfinite(x) && std::isfinite(z)) {
        origin_x = x - std::trunc(x / patch_size) * patch_size;
        origin_z = z - std::trunc(z / patch_size) * patch_size;
    }
    refresh_vertices();
}
