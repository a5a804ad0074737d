/*
 * Tests for the sea surface: a spectrum is built from the wave height and the wind, evaluated at a
 * wave time into heights, displacements and normals, and then read back through the point queries.
 * Most tests go through built_sea, which sets the wind, builds the spectrum and evaluates in the
 * order the sea needs. The wind, smoothed_step and time_scale are shared globals that outlive a
 * test, so tests that change time_scale put it back to 1 before they end. The checks cover
 * repeatable builds, the shape of the spectrum, agreement with a direct Fourier sum, interpolation
 * and periodic wrapping, scrolling, time stepping and the gradual move to new weather.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <vector>

#include "app/world_state.h"
#include "core/clock.h"
#include "platform/crand.h"
#include "world/sea.h"

namespace {

// Double precision so that dk = two_pi / patch_size and the reference sums carry no float rounding
// of their own.
constexpr double two_pi = 6.283185307179586;

// The wind is set before init_spectrum so the spectrum is built for it; wave_time is set after
// init_spectrum and before evaluate, so the returned sea already holds the field at time t. The
// wind speed is always 8.
std::unique_ptr<sea> built_sea(float wave_height, float wind_dir, float t, float swelling = 0.5f) {
    set_wind(8.0f, wind_dir);
    auto s = std::make_unique<sea>();
    s->wave_height = wave_height;
    s->wave_swelling = swelling;
    s->init_spectrum();
    s->wave_time = t;
    s->evaluate();
    return s;
}

// Each cell is weighted by 1 + its flat index (r * 64 + c), so swapped or shifted cells change the
// sum even when the set of values is the same.
double checksum(const sea& s) {
    double sum = 0;
    for (int r = 0; r < sea::grid; ++r)
        for (int c = 0; c < sea::grid; ++c)
            sum += s.heights[r][c] * (1.0 + r * 64 + c);
    return sum;
}

}  // namespace

// The sea's random tables must not depend on the shared generator's state at build time, so a
// reseeded and advanced crt::rand must leave the second build bit-identical to the first.
TEST(Sea, TwoRunsGiveIdenticalHeights) {
    auto a = built_sea(1.5f, 0.7f, 12.5f);
    crt::srand(12345);  // whatever else used the generator in between
    for (int i = 0; i < 100; ++i) crt::rand();
    auto b = built_sea(1.5f, 0.7f, 12.5f);
    // A finite, nonzero checksum rules out a NaN or flat field before the two builds are compared.
    const double ca = checksum(*a), cb = checksum(*b);
    EXPECT_TRUE(std::isfinite(ca));
    EXPECT_NE(ca, 0.0);
    EXPECT_EQ(ca, cb);
    for (int r = 0; r < sea::grid; ++r)
        for (int c = 0; c < sea::grid; ++c)
            ASSERT_EQ(a->heights[r][c], b->heights[r][c]);
}

// The tables are filled at construction by a generator seeded with 1, drawing an amplitude and
// then a phase for each entry, row by row over 64 x 64 and then along the extra column and row.
// Each draw is divided by 32767 and scaled by 2 for the amplitude or by 6.2831855 for the phase.
TEST(Sea, RandomTablesComeFromSeedOneAndExtendFromTheSameSequence) {
    auto s = std::make_unique<sea>();
    crt::generator g;
    g.seed(1);
    for (int r = 0; r < 64; ++r)
        for (int c = 0; c < 64; ++c) {
            ASSERT_FLOAT_EQ(s->amplitude[r][c], static_cast<float>(g.next() / 32767.0 * 2.0));
            ASSERT_FLOAT_EQ(s->phase[r][c], static_cast<float>(g.next() / 32767.0 * 6.2831855));
        }
    // Extension: column 64 of rows 0..63, then row 64.
    for (int r = 0; r < 64; ++r) {
        ASSERT_FLOAT_EQ(s->amplitude[r][64], static_cast<float>(g.next() / 32767.0 * 2.0));
        ASSERT_FLOAT_EQ(s->phase[r][64], static_cast<float>(g.next() / 32767.0 * 6.2831855));
    }
    for (int c = 0; c <= 64; ++c) {
        ASSERT_FLOAT_EQ(s->amplitude[64][c], static_cast<float>(g.next() / 32767.0 * 2.0));
        ASSERT_FLOAT_EQ(s->phase[64][c], static_cast<float>(g.next() / 32767.0 * 6.2831855));
    }
    // Before the first build: 5 m cells, a 320 m patch and a flat sea.
    EXPECT_FLOAT_EQ(s->cell_size, 5.0f);
    EXPECT_FLOAT_EQ(s->patch_size, 320.0f);
    // get_height returns a pointer, dereferenced here; with no spectrum built it must report just
    // the sea level.
    float h = -1;
    s->sea_level = 0.25f;
    EXPECT_FLOAT_EQ(*s->get_height(17.0f, -3.0f, &h), 0.25f);
}

// a is the direction the waves run, opposite the wind direction. The spectrum must vanish at k = 0
// and for every wave vector pointing against a.
TEST(Sea, NoWaveAgainstTheWindNorAtZeroWaveNumber) {
    const float dir = 1.1f;
    auto s = built_sea(2.0f, dir, 0.0f);
    const double a = dir - 3.1415927;  // where the waves run
    EXPECT_EQ(s->spectrum(0.0f, 0.0f), 0.0f);
    EXPECT_GT(s->spectrum(static_cast<float>(0.3 * std::sin(a)), static_cast<float>(0.3 * std::cos(a))), 0.0f);
    EXPECT_EQ(s->spectrum(static_cast<float>(-0.3 * std::sin(a)), static_cast<float>(-0.3 * std::cos(a))), 0.0f);
    EXPECT_EQ(s->h0[32][32].re, 0.0);
    EXPECT_EQ(s->h0[32][32].im, 0.0);
    // h0 is indexed with an offset of 32, so entry [i][j] is the wave vector ((i - 32) dk, (j -
    // 32) dk) and [32][32] is k = 0.
    const double dk = two_pi / s->patch_size;
    int with_wind = 0;
    for (int i = 0; i < 65; ++i)
        for (int j = 0; j < 65; ++j) {
            // d is the component of k along a. Entries with d close to zero on either side lie on
            // the perpendicular line and are not checked, so rounding cannot flip their expected
            // sign.
            const double d = std::sin(a) * (i - 32) * dk + std::cos(a) * (j - 32) * dk;
            if (d < -1e-9) {
                ASSERT_EQ(s->h0[i][j].re, 0.0) << i << "," << j;
                ASSERT_EQ(s->h0[i][j].im, 0.0) << i << "," << j;
            } else if (d > 1e-3 && s->h0[i][j].re != 0.0) {
                ++with_wind;
            }
        }
    // Of the 4225 entries about half lie downwind, so more than 1000 nonzero ones show that
    // half-plane is actually filled.
    EXPECT_GT(with_wind, 1000);
}

TEST(Sea, CellAndPatchFollowTheWaveHeight) {
    // The cell size follows the wave height with a floor of 0.2 (h = 0.1 gives 0.2), the patch is
    // always 64 cells (0.5 gives 32), and the amplitude is 0.0005 times the square root of the
    // height.
    struct { float h, cell, patch, amp; } cases[] = {
        {0.1f, 0.2f, 12.8f, 0.0005f * std::sqrt(0.1f)},
        {0.5f, 0.5f, 32.0f, 0.0005f * std::sqrt(0.5f)},
        {3.0f, 3.0f, 192.0f, 0.0005f * std::sqrt(3.0f)},
    };
    for (auto& c : cases) {
        set_wind(10.0f, 0.0f);
        auto s = std::make_unique<sea>();
        s->wave_height = c.h;
        s->init_spectrum();
        EXPECT_FLOAT_EQ(s->cell_size, c.cell) << c.h;
        EXPECT_FLOAT_EQ(s->patch_size, c.patch) << c.h;
        EXPECT_FLOAT_EQ(s->spectrum_amplitude, c.amp) << c.h;
        EXPECT_FLOAT_EQ(s->wind_per_cell, 10.0f / c.cell) << c.h;
        EXPECT_TRUE(s->has_plan());
        // The dispersion relation.
        const double k = two_pi / c.patch * 5.0;  // entry (37, 32)
        EXPECT_NEAR(s->omega[37][32], std::sqrt(9.81 * k), 1e-5);
    }
}

// The heights and the displacements against a direct inverse discrete
// Fourier sum over the wave vectors, with no FFT: h(r, c) is the real part of
// the sum over kx < 0 (twice for the interior columns, whose conjugates with
// kx > 0 are implied) of ht(k) exp(i k.x).
TEST(Sea, FieldMatchesDirectFourierSum) {
    const float t = 7.25f;
    const float h = 2.0f;
    const float swelling = 0.8f;
    auto s = built_sea(h, 2.3f, t, swelling);
    // The displacement scale: with swelling 0.8 and height 2 it is 4 / sqrt(2), about 2.83;
    // heights below 1 are not scaled up.
    const double lambda = 5.0 * swelling / std::max(1.0, std::sqrt(static_cast<double>(h)));
    const double dk = two_pi / s->patch_size;

    // The time step straight from its definition.
    std::complex<double> ht[32][64];
    // Only the rows with kx < 0 are needed. h0 at -k sits at [64 - i][64 - j], and ht = h0(k)
    // e^(iωt) + conj(h0(-k)) e^(-iωt).
    for (int i = 0; i < 32; ++i)
        for (int j = 0; j < 64; ++j) {
            const double kx = (i - 32) * dk, kz = (j - 32) * dk;
            const double w = std::sqrt(9.81 * std::sqrt(kx * kx + kz * kz)) * t;
            const std::complex<double> a(s->h0[i][j].re, s->h0[i][j].im);
            const std::complex<double> m(s->h0[64 - i][64 - j].re, s->h0[64 - i][64 - j].im);
            ht[i][j] = a * std::polar(1.0, w) + std::conj(m) * std::polar(1.0, -w);
        }

    double max_h = 0, max_err = 0, max_d = 0, max_derr = 0;
    // The direct sum costs 2048 terms per point, so only every third row and every fifth column
    // (286 points) are checked.
    for (int r = 0; r < 64; r += 3)
        for (int c = 0; c < 64; c += 5) {
            double height = 0, dx = 0, dz = 0;
            for (int i = 0; i < 32; ++i)
                for (int j = 0; j < 64; ++j) {
                    // Row i = 0 is the Nyquist row (kx = -32 dk), which over 64 samples is its own
                    // conjugate, so it counts once; the other rows stand for their mirror too and
                    // count twice.
                    const double weight = i == 0 ? 1.0 : 2.0;
                    // Columns run along x and rows along z, so the column index multiplies kx and
                    // the row index multiplies kz.
                    const double phase = two_pi * ((i - 32) * c + (j - 32) * r) / 64.0;
                    const std::complex<double> e = ht[i][j] * std::polar(1.0, phase);
                    // n is |k| in grid steps; i stays below 32, so n is never zero.
                    const double n = std::sqrt(double((i - 32) * (i - 32) + (j - 32) * (j - 32)));
                    height += weight * e.real();
                    // Displacement: i (k / |k|) ht, scaled by lambda.
                    dx += weight * ((i - 32) / n) * -e.imag();
                    dz += weight * ((j - 32) / n) * -e.imag();
                }
            dx *= lambda;
            dz *= lambda;
            max_h = std::max(max_h, std::fabs(height));
            max_err = std::max(max_err, std::fabs(height - s->heights[r][c]));
            max_d = std::max(max_d, std::fabs(dx));
            max_derr = std::max({max_derr, std::fabs(dx - s->x_displacement_at(r, c)),
                                 std::fabs(dz - s->z_displacement_at(r, c))});
        }
    // The error bounds only mean something if the field and the displacements are clearly above
    // zero.
    EXPECT_GT(max_h, 0.05);  // a real sea, not a flat one
    EXPECT_LT(max_err, 1e-4);
    EXPECT_GT(max_d, 0.05);
    EXPECT_LT(max_derr, 1e-4);
}

TEST(Sea, NormalsComeFromNeighbourDifferences) {
    auto s = built_sea(1.0f, 0.3f, 3.0f);
    for (int r : {0, 17, 63})
        for (int c : {0, 40, 63}) {
            // Differences go to the next column and the next row, wrapping at 63 (so c = 63 uses
            // column 0), and the unnormalised normal is (dx, 1, dz).
            const double hh = s->height_at(r, c);
            const double dx = hh - s->height_at(r, (c + 1) % 64);
            const double dz = hh - s->height_at((r + 1) % 64, c);
            const double len = std::sqrt(dx * dx + dz * dz + 1.0);
            EXPECT_NEAR(s->normal_x[r][c], dx / len, 1e-6);
            EXPECT_NEAR(s->normal_y[r][c], 1.0 / len, 1e-6);
            EXPECT_NEAR(s->normal_z[r][c], dz / len, 1e-6);
            // normal_table has a row stride of 66 and stores x, z, y in that order, which differs
            // from the field order.
            const float* nt = s->normal_table[r * 66 + c];
            EXPECT_EQ(nt[0], s->normal_x[r][c]);
            EXPECT_EQ(nt[1], s->normal_z[r][c]);
            EXPECT_EQ(nt[2], s->normal_y[r][c]);
        }
}

// Whole-patch shifts in either axis and in either sign must give the same height, so the wrapping
// must also hold for negative coordinates such as -0.01.
TEST(Sea, PeriodicInThePatchAlsoAtNegativeCoordinates) {
    auto s = built_sea(0.8f, 0.0f, 5.0f);
    const float p = s->patch_size;
    const float pts[][2] = {{0.3f, 0.7f}, {-3.31f, 11.2f}, {-20.05f, -40.6f}, {7.9f, -0.2f}, {-0.01f, -0.01f}};
    for (auto& q : pts) {
        float h0 = 0, h1 = 0, h2 = 0, h3 = 0;
        s->get_height(q[0], q[1], &h0);
        s->get_height(q[0] + p, q[1], &h1);
        s->get_height(q[0] - p, q[1] - 2 * p, &h2);
        s->get_height(q[0] - 5 * p, q[1] + p, &h3);
        EXPECT_NEAR(h0, h1, 1e-5) << q[0] << "," << q[1];
        EXPECT_NEAR(h0, h2, 1e-5) << q[0] << "," << q[1];
        EXPECT_NEAR(h0, h3, 1e-5) << q[0] << "," << q[1];
    }
}

TEST(Sea, GridPointReadsTheCellOneAheadPlusSeaLevel) {
    auto s = built_sea(1.0f, 0.5f, 2.0f);  // delta = 1 m
    s->sea_level = 0.75f;
    const struct { int c, r; } pts[] = {{0, 0}, {5, 9}, {62, 10}, {63, 63}, {-1, -1}, {-64, 3}};
    for (auto& p : pts) {
        float h = 0;
        s->get_height(p.c * s->cell_size, p.r * s->cell_size, &h);
        // A grid point reads the cell one ahead in both axes, wrapped into 0..63: for (-64, 3), c1
        // = (-63 + 64) % 64 = 1 and r1 = 4, so the height comes from heights[4][1].
        const int c1 = ((p.c + 1) % 64 + 64) % 64, r1 = ((p.r + 1) % 64 + 64) % 64;
        EXPECT_FLOAT_EQ(h, s->heights[r1][c1] + 0.75f) << p.c << "," << p.r;
    }
}

// Row cases near the cell edges and the two triangles, on a known grid.
TEST(Sea, TwoTriangleInterpolation) {
    // Cell size and patch are set by hand with no spectrum, so the heights below are the only
    // field. The small term that repeats every 5 makes the result depend on which triangle is
    // used.
    auto s = std::make_unique<sea>();
    s->cell_size = 1.0f;
    s->patch_size = 64.0f;
    for (int r = 0; r < 64; ++r)
        for (int c = 0; c < 64; ++c)
            s->heights[r][c] = 0.1f * c + 0.2f * r + 0.01f * ((r * 7 + c * 3) % 5);
    const auto H = [&](int r, int c) { return static_cast<double>(s->heights[r][c]); };
    // Cell (c0, r0) = (10, 20) is read for x in [9, 10), z in [19, 20).
    const int c0 = 10, r0 = 20, c1 = 11, r1 = 21;
    // The first two cases sit just inside the bottom and top row edges of the cell; the third is
    // the corner itself.
    struct { double fu, fv, expected; } cases[] = {
        {0.3, 0.005, H(r0, c0) + (H(r0, c1) - H(r0, c0)) * 0.3},
        {0.3, 0.995, H(r1, c0) + (H(r1, c1) - H(r1, c0)) * 0.3},
        {0.0, 0.0, H(r0, c0)},
    };
    for (auto& k : cases) {
        float h = 0;
        s->get_height(static_cast<float>(c0 - 1 + k.fu), static_cast<float>(r0 - 1 + k.fv), &h);
        EXPECT_NEAR(h, k.expected, 1e-5) << k.fu << "," << k.fv;
    }
    // The two triangles meet on the diagonal.
    float below = 0, above = 0;
    // The two points straddle fu + fv = 1 at (0.6, 0.4), where the triangles meet, so the heights
    // must agree up to the small step between them.
    s->get_height(c0 - 1 + 0.6f - 1e-4f, r0 - 1 + 0.4f, &below);
    s->get_height(c0 - 1 + 0.6f + 1e-4f, r0 - 1 + 0.4f, &above);
    EXPECT_NEAR(below, above, 1e-3);
    // Inside the cell a plane is reproduced exactly by both triangles.
    for (int r = 0; r < 64; ++r)
        for (int c = 0; c < 64; ++c)
            s->heights[r][c] = 0.1f * c + 0.2f * r;
    const double pts[][2] = {{0.2, 0.3}, {0.7, 0.6}, {0.5, 0.5}, {0.05, 0.9}, {0.95, 0.2}};
    for (auto& p : pts) {
        float h = 0;
        s->get_height(static_cast<float>(c0 - 1 + p[0]), static_cast<float>(r0 - 1 + p[1]), &h);
        // The query at x = c0 - 1 + fu reads column c0 + fu because of the one-ahead offset; for
        // (0.5, 0.5) the expected value is 0.1 * 10.5 + 0.2 * 20.5 = 5.15.
        EXPECT_NEAR(h, 0.1 * (c0 + p[0]) + 0.2 * (r0 + p[1]), 1e-4) << p[0] << "," << p[1];
    }
}

TEST(Sea, HeightNormalQueryMatchesHeightQuery) {
    auto s = built_sea(1.2f, 0.9f, 4.0f);
    s->sea_level = -0.5f;
    for (float x : {-13.1f, 0.0f, 2.45f, 55.5f})
        for (float z : {-7.7f, 0.3f, 31.0f}) {
            float h = 0, hn = 0, nx = 0, ny = 0, nz = 0;
            s->get_height(x, z, &h);
            s->get_height_normal(x, z, &hn, &nx, &ny, &nz);
            // The height from the combined query must match get_height exactly. The normal must
            // point up and be of near-unit length, not exactly unit, since it is interpolated.
            EXPECT_EQ(h, hn);
            EXPECT_GT(ny, 0.5f);
            EXPECT_NEAR(std::sqrt(nx * nx + ny * ny + nz * nz), 1.0, 0.05);
        }
    // At a grid point the normal is that of the cell one ahead.
    float hn = 0, nx = 0, ny = 0, nz = 0;
    // At (3, 4) cells the normal comes from row 5 and column 4, that is, z index 4 + 1 and x index
    // 3 + 1.
    s->get_height_normal(3 * s->cell_size, 4 * s->cell_size, &hn, &nx, &ny, &nz);
    EXPECT_EQ(nx, s->normal_x[5][4]);
    EXPECT_EQ(ny, s->normal_y[5][4]);
    EXPECT_EQ(nz, s->normal_z[5][4]);
}

TEST(Sea, ZeroSwellingSkipsTheDisplacementTransforms) {
    auto s = built_sea(1.0f, 0.4f, 1.0f, 0.5f);
    // One evaluate with positive swelling counts three transforms, one for the heights and one for
    // each displacement.
    EXPECT_EQ(s->transform_count(), 3u);
    double any = 0;
    for (int r = 0; r < 64; ++r)
        for (int c = 0; c < 64; ++c) any += std::fabs(s->x_displacement_at(r, c));
    EXPECT_GT(any, 0.0);
    // With zero or negative swelling an evaluate adds only one transform, and it must also zero
    // the displacements left from the earlier evaluate.
    for (float swelling : {0.0f, -1.0f}) {
        s->wave_swelling = swelling;
        const uint64_t before = s->transform_count();
        s->evaluate();
        EXPECT_EQ(s->transform_count(), before + 1);
        for (int r = 0; r < 64; ++r)
            for (int c = 0; c < 64; ++c) {
                ASSERT_EQ(s->x_displacement_at(r, c), 0.0);
                ASSERT_EQ(s->z_displacement_at(r, c), 0.0);
            }
    }
}

TEST(Sea, ScrollMovesTheOriginWithinOnePatch) {
    auto s = built_sea(0.6f, 1.3f, 9.0f);
    const float p = s->patch_size;
    float before[4];
    const float xs[4] = {1.1f, -7.3f, 20.2f, -30.0f};
    for (int i = 0; i < 4; ++i) s->get_height(xs[i], xs[3 - i], &before[i]);
    // A scroll by exactly one patch must bring the origin back to zero and leave every height
    // bit-identical.
    s->scroll(p, 0.0f);
    EXPECT_FLOAT_EQ(s->origin_x, 0.0f);
    EXPECT_FLOAT_EQ(s->origin_z, 0.0f);
    for (int i = 0; i < 4; ++i) {
        float h = 0;
        s->get_height(xs[i], xs[3 - i], &h);
        EXPECT_EQ(h, before[i]);
    }
    // A shift of the world by (dx, dz) moves the waves with it.
    s->scroll(2.5f * p + 1.25f, -1.5f * p - 0.5f);
    // After a scroll of several patches plus a remainder, the origin must stay within one patch of
    // zero, while heights read at the shifted points must still match.
    EXPECT_GT(s->origin_x, -p);
    EXPECT_LT(s->origin_x, p);
    EXPECT_GT(s->origin_z, -p);
    EXPECT_LT(s->origin_z, p);
    for (int i = 0; i < 4; ++i) {
        float h = 0;
        s->get_height(xs[i] + 2.5f * p + 1.25f, xs[3 - i] - 1.5f * p - 0.5f, &h);
        EXPECT_NEAR(h, before[i], 1e-4);
    }
}

TEST(Sea, UpdateFollowsTheUnscaledStepAndStopsWhenFrozen) {
    auto s = built_sea(1.0f, 0.0f, 0.0f);
    // With time_scale 0, update must neither advance wave_time nor run a transform.
    smoothed_step = 0.02f;
    time_scale = 0.0f;
    const double c0 = checksum(*s);
    const uint64_t n0 = s->transform_count();
    for (int i = 0; i < 5; ++i) s->update();
    EXPECT_EQ(s->wave_time, 0.0f);
    EXPECT_EQ(checksum(*s), c0);
    EXPECT_EQ(s->transform_count(), n0);

    // With time_scale 4, one update advances wave_time by smoothed_step alone (0.02, not 0.08),
    // and the result equals evaluating at 0.02 directly. time_scale is then reset for later tests.
    time_scale = 4.0f;
    s->update();
    EXPECT_FLOAT_EQ(s->wave_time, 0.02f);
    EXPECT_NE(checksum(*s), c0);
    // The same as evaluating at that time directly.
    auto direct = built_sea(1.0f, 0.0f, 0.02f);
    EXPECT_EQ(checksum(*s), checksum(*direct));
    time_scale = 1.0f;
}

TEST(Sea, RebuildKeepsTheWaveTime) {
    auto s = built_sea(1.0f, 0.0f, 6.0f);
    s->wave_height = 2.0f;
    // init_spectrum keeps wave_time; the new patch is 64 * 2 = 128.
    s->init_spectrum();
    EXPECT_EQ(s->wave_time, 6.0f);
    EXPECT_FLOAT_EQ(s->patch_size, 128.0f);
    s->evaluate();
    auto direct = built_sea(2.0f, 0.0f, 6.0f);
    EXPECT_EQ(checksum(*s), checksum(*direct));
}

// After hours of wave time the shared rotations still give the time step of
// the definition (each entry's own sine and cosine).
TEST(Sea, SharedRotationsMatchTheDefinitionAlsoLate) {
    // Times run up to three hours. ht must match a per-entry double-precision rotation within
    // 1e-12 relative to the largest entry.
    for (float t : {0.0f, 1.7f, 600.5f, 10800.25f}) {
        auto s = built_sea(1.5f, 0.9f, t);
        double max_err = 0, max_v = 0;
        for (int i = 0; i < 32; ++i)
            for (int j = 0; j < 64; ++j) {
                const double w = static_cast<double>(s->omega[i][j]) * static_cast<double>(s->wave_time);
                const std::complex<double> a(s->h0[i][j].re, s->h0[i][j].im);
                const std::complex<double> m(s->h0[64 - i][64 - j].re, s->h0[64 - i][64 - j].im);
                const std::complex<double> want = a * std::polar(1.0, w) + std::conj(m) * std::polar(1.0, -w);
                max_v = std::max(max_v, std::abs(want));
                max_err = std::max(max_err, std::abs(want - std::complex<double>(s->ht[i][j].re, s->ht[i][j].im)));
            }
        EXPECT_GT(max_v, 0.0) << t;
        EXPECT_LT(max_err, 1e-12 * std::max(1.0, max_v)) << t;
    }
}

// A new wave height or wind direction while the sea runs: the sea moves to
// it over sea::change_seconds, each frame a step no larger than the waves'
// own motion near the camera (at the world origin here), and ends as the
// spectrum of the new values. Replaced at once instead, the surface jumps
// by metres.
TEST(Sea, AWeatherChangeMovesTheRunningSeaInSmallSteps) {
    // The cases cover a sea calming to nothing, a calm sea rising to 8.27 and the wind turning by
    // 3 radians at a fixed height.
    struct change {
        float from_height, from_wind, to_height, to_wind;
    };
    for (const change c : {change{8.27f, 0.7f, 0.0f, 0.7f}, change{0.0f, 0.7f, 8.27f, 0.7f},
                           change{2.0f, 0.7f, 2.0f, 0.7f + 3.0f}}) {
        auto s = built_sea(c.from_height, c.from_wind, 100.0f);
        smoothed_step = 0.1f;
        time_scale = 1.0f;
        // The largest move of the surface at points near the camera from one
        // frame to the next.
        auto sample = [&](std::vector<float>& h) {
            h.clear();
            for (float x = -60.0f; x <= 60.0f; x += 7.3f)
                for (float z = -60.0f; z <= 60.0f; z += 6.1f) {
                    float v = 0;
                    s->get_height(x, z, &v);
                    h.push_back(v);
                }
        };
        auto largest_step = [&](int frames) {
            std::vector<float> a, b;
            sample(a);
            float largest = 0.0f;
            for (int f = 0; f < frames; ++f) {
                s->update();
                sample(b);
                for (size_t i = 0; i < a.size(); ++i)
                    largest = std::max(largest, std::fabs(b[i] - a[i]));
                a.swap(b);
            }
            return largest;
        };
        // The per-frame step of the steady sea has a floor of 0.02, so a calm sea does not make
        // the bound zero.
        const float steady = std::max(largest_step(20), 0.02f);
        s->wave_height = c.to_height;
        set_wind(8.0f, c.to_wind);
        // The new height and wind are set first; after follow_weather the change must be active.
        s->follow_weather();
        EXPECT_TRUE(s->change.active);
        // The change's duration at 0.1 s per frame, plus 5 frames of slack, so the change must
        // have ended when they are done.
        const int frames = static_cast<int>(sea::change_seconds / 0.1f) + 5;
        const float changing = largest_step(frames);
        EXPECT_FALSE(s->change.active);
        // Each frame of the change must move the surface by no more than twice the larger steady
        // step, before or after, plus 0.05.
        EXPECT_LT(changing, 2.0f * std::max(steady, largest_step(20)) + 0.05f)
            << c.from_height << " -> " << c.to_height << ", steady " << steady;
        EXPECT_FLOAT_EQ(s->spectrum_height, c.to_height);
        EXPECT_FLOAT_EQ(s->patch_size, 64.0f * std::max(0.2f, c.to_height));
        // The new spectrum itself (each wave from its own phase).
        auto direct = built_sea(c.to_height, c.to_wind, s->wave_time);
        for (int i = 0; i < 65; i += 7)
            for (int j = 0; j < 65; j += 5) {
                EXPECT_DOUBLE_EQ(s->h0[i][j].re, direct->h0[i][j].re);
                EXPECT_FLOAT_EQ(s->omega[i][j], direct->omega[i][j]);
            }
    }
    // Replaced at once, the same change moves the surface by metres.
    auto s = built_sea(8.27f, 0.7f, 100.0f);
    float before = 0, after = 0;
    s->get_height(10.0f, 10.0f, &before);
    s->wave_height = 0.0f;
    s->init_spectrum();
    s->evaluate();
    s->get_height(10.0f, 10.0f, &after);
    // Reset first so the shared time_scale is restored even if the check below fails.
    time_scale = 1.0f;
    EXPECT_GT(std::fabs(before - after), 0.3f);
}

// A rebuild that keeps the phases with the same values changes nothing; one
// that restarts them (init_spectrum) is the spectrum at its wave time.
TEST(Sea, KeptPhasesContinueEachWave) {
    auto s = built_sea(3.0f, 1.2f, 250.0f);
    const double c0 = checksum(*s);
    // The direction passed is the wind direction minus π, matching the wave direction a used
    // above; true keeps the current phases, so a rebuild with the same values must reproduce the
    // field.
    s->build_spectrum(3.0f, 1.2f - 3.1415927f, true);
    s->evaluate();
    EXPECT_NEAR(checksum(*s), c0, 1e-6 * std::fabs(c0));
    // Building for another height and then back again with kept phases must also return the same
    // field.
    s->build_spectrum(4.0f, 1.2f - 3.1415927f, true);
    s->build_spectrum(3.0f, 1.2f - 3.1415927f, true);
    s->evaluate();
    EXPECT_NEAR(checksum(*s), c0, 1e-6 * std::fabs(c0));
}

// The highest drawn water near a point is at least the height there and at
// the drawn vertices around it.
TEST(Sea, SurfaceTopCoversTheDrawnVerticesAround) {
    auto s = built_sea(6.0f, 0.4f, 40.0f);
    s->sea_level = 1.5f;
    for (float x = -200.0f; x < 200.0f; x += 37.0f)
        for (float z = -200.0f; z < 200.0f; z += 41.0f) {
            // The top must cover the height at the point and the four corners of the cell
            // containing it, each with the sea level added.
            const float top = s->surface_top(x, z, 0.5f);
            float h = 0;
            s->get_height(x, z, &h);
            EXPECT_GE(top, h);
            // The vertices of the cell the point lies in.
            const int c = static_cast<int>(std::floor((x - s->origin_x) / s->cell_size));
            const int r = static_cast<int>(std::floor((z - s->origin_z) / s->cell_size));
            for (int dr = 0; dr < 2; ++dr)
                for (int dc = 0; dc < 2; ++dc)
                    EXPECT_GE(top, s->heights[(r + dr) & 63][(c + dc) & 63] + 1.5f);
        }
}
