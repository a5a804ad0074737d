/*
 * Turns an elevation header's text into a checked grid shape and scenery geometry, and resamples
 * the little-endian int16 grid into the 1024 x 1024 height array. parse_elevation_header comes
 * first: resample_elevation takes its header for the rows, columns, nodata value and latitude
 * band, and checks the raw data's size against grid_bytes. Both entry points share
 * scenery_geometry_fault's limits with the scenery.cfg reader, so a header accepted here gives a
 * geometry that reader also accepts. Failures come back as text in error; nothing is logged, read
 * from disk or kept between calls.
 */
#include "scenery/elevation.h"

#include <algorithm>
#include <cmath>

#include "platform/text.h"

namespace {

// Converts the band's mid-latitude from degrees to radians before std::cos.
constexpr double degrees_per_radian = 57.29578;
// Sixty nautical miles of 1852 m: metres in one degree of latitude.
constexpr double metres_per_degree = 111120.0;
// Side of the resampled heights; resample_elevation requires heights to hold exactly grid_size *
// grid_size floats.
constexpr int grid_size = 1024;

}  // namespace

// Each test is written as !(in range), so NaN fails it as well as zero and negative values. For
// example, a land_size of 1e-300 passes the double test, but its float is 0 and it is refused.
const char* scenery_geometry_fault(double land_size, double k_alt, double east_coord, double south_coord) {
    // The bounds are checked on the doubles, then the stored floats must
    // stay positive (1e-300 becomes 0 as a float).
    if (!(land_size > 0.0) || land_size > 1e7 || !(static_cast<float>(land_size) > 0.0f))
        return "bad cell size";
    if (!(k_alt > 0.0) || k_alt > 1e6 || !(static_cast<float>(k_alt) > 0.0f))
        return "bad height unit";
    // A NaN coordinate fails the fabs comparison and is refused here.
    if (!(std::fabs(east_coord) <= 1e6) || !(std::fabs(south_coord) <= 1e6))
        return "coordinates out of range";
    return nullptr;
}

bool parse_elevation_header(std::string_view text, elevation_header& out, std::string& error) {
    // The header is reset first, so a failed parse never leaves fields from an earlier call.
    out = elevation_header{};
    std::vector<std::string> t;
    plat::token_reader tr(text);
    std::string tok;
    // Only the first 39 tokens are read; anything after them is never looked at.
    while (t.size() < 39 && tr.next(tok))
        t.push_back(tok);
    if (t.size() < 39) {
        error = "incomplete";
        return false;
    }
    if (t[5] != "int16") {
        error = "values are not int16";
        return false;
    }
    double a, b, d, e, f, rows_value, cols_value, nodata_value;
    // Indexes are zero-based: t[11] is the 12th token, the west coordinate, and so on down to
    // t[38], the nodata value.
    if (!plat::parse_f64(t[11], a) || !plat::parse_f64(t[14], b) || !plat::parse_f64(t[20], d) ||
        !plat::parse_f64(t[23], rows_value) || !plat::parse_f64(t[26], cols_value) || !plat::parse_f64(t[32], e) ||
        !plat::parse_f64(t[35], f) || !plat::parse_f64(t[38], nodata_value)) {
        error = "a value is not a number";
        return false;
    }
    // Requiring upper above lower keeps land_size positive; the !(fabs <= limit) forms also refuse
    // NaN.
    if (!(d > b) || !(std::fabs(a) <= 1e6) || !(std::fabs(b) <= 1e6) || !(std::fabs(d) <= 1e6) ||
        !(std::fabs(e) <= 1e9) || !(std::fabs(f) <= 1e9)) {
        error = "coordinates or elevations out of range";
        return false;
    }
    // The counts are parsed as doubles, so a fraction such as 100.7 passes this range check and
    // the cast below truncates it to 100.
    if (!(rows_value >= 2 && rows_value <= max_import_rows && cols_value >= 2 && cols_value <= max_import_columns)) {
        error = "grid of " + plat::format_g(rows_value) + " x " + plat::format_g(cols_value) +
                " values is out of range";
        return false;
    }
    out.rows = static_cast<int64_t>(rows_value);
    out.cols = static_cast<int64_t>(cols_value);
    // 16384 x 16384 is 256 Mi values, four times max_import_values (64 Mi), so the row and column
    // limits alone do not bound the grid. The product of two values of at most 16384 cannot
    // overflow int64.
    if (out.rows * out.cols > max_import_values) {
        error = "grid too large";
        return false;
    }
    // Any value an int16 grid can hold, or none; anything else is a fault.
    if (!(nodata_value >= -32768.0 && nodata_value <= 32767.0)) {
        error = "nodata value " + plat::format_g(nodata_value) + " out of range";
        return false;
    }
    out.nodata = static_cast<int32_t>(nodata_value);
    out.west = a;
    out.lower = b;
    out.upper = d;
    // The geometry the scenery.cfg will hold: refused here when its reader
    // would refuse it, so that nothing unreadable is written.
    out.k_alt = std::max(f - std::min(e, 0.0), 255.0) / 255.0;
    // The latitude span in metres spread over 1024 cells (0.0009765625 is 1/1024). A 0.5 degree
    // band gives 55560 / 1024, about 54.3 m per cell.
    out.land_size = (d - b) * metres_per_degree * 0.0009765625;
    out.east_coord = a;
    out.south_coord = -d;
    if (const char* fault = scenery_geometry_fault(out.land_size, out.k_alt, out.east_coord, out.south_coord)) {
        error = fault;
        return false;
    }
    return true;
}

bool resample_elevation(const elevation_header& h, std::string_view raw, std::span<float> heights,
                        float& max_height, std::string& error) {
    const int64_t rows = h.rows, cols = h.cols;
    // The checks are repeated because h need not come from parse_elevation_header; they keep rows
    // * cols and the heights index in range.
    if (rows < 2 || cols < 2 || rows * cols > max_import_values ||
        heights.size() != static_cast<size_t>(grid_size) * grid_size) {
        error = "bad grid size";
        return false;
    }
    if (raw.size() != h.grid_bytes()) {
        error = "holds " + std::to_string(raw.size()) + " bytes, its header says " + std::to_string(h.grid_bytes());
        return false;
    }
    std::vector<float> v(static_cast<size_t>(rows * cols));
    for (size_t k = 0; k < v.size(); ++k) {
        // Two bytes per value, low byte first, read as unsigned and then reinterpreted as a signed
        // 16-bit value.
        int16_t x = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint8_t>(raw[2 * k]) |
                                                               static_cast<uint8_t>(raw[2 * k + 1]) << 8));
        // Such values read as 0 and never raise max_height. max_height is not reset, so it only
        // grows from the caller's starting value.
        if (x == h.nodata || x > 8999 || x < -8999) {
            v[k] = 0.0f;
        } else {
            v[k] = x;
            max_height = std::max(max_height, v[k]);
        }
    }
    auto at = [&](int64_t j, int64_t i) { return v[static_cast<size_t>(j * cols + i)]; };
    double aspect = static_cast<double>(cols) / static_cast<double>(rows);
    // The cosine of the band's mid-latitude shrinks the columns' east-west span. Its floor of 0.1
    // keeps s from vanishing near the poles.
    double c = std::cos((h.upper + h.lower) / 2.0 / degrees_per_radian);
    if (c < 0.1)
        c = 0.1;
    // Source columns advance by 1/s per output column. For a square grid at 60 degrees, c = 0.5
    // and s = 0.5, so q past about 511 maps beyond cols - 1 and is skipped.
    double s = c * aspect;
    for (int r = 0; r < grid_size; ++r) {
        // Row r = 1023 maps to y = rows - 1, which the test below skips, so the last output row
        // always keeps its earlier values.
        double y = static_cast<double>(rows - 1) * r / 1023.0;
        int64_t j = static_cast<int64_t>(y);
        double fy = y - j;
        if (j >= rows - 1)
            continue;
        for (int q = 0; q < grid_size; ++q) {
            double x = (static_cast<double>(cols - 1) * q / 1023.0) / s;
            int64_t i = static_cast<int64_t>(x);
            double fx = x - i;
            if (i >= cols - 1)
                continue;
            double z;
            // The cell is split along its diagonal from (j, i) to (j + 1, i + 1); fy <= fx is the
            // triangle above it. For example, fx = 0.5 and fy = 0.25 add half the top edge's rise
            // and a quarter of the right edge's rise to at(j, i).
            if (fy <= fx)
                z = at(j, i) + (at(j, i + 1) - at(j, i)) * fx + (at(j + 1, i + 1) - at(j, i + 1)) * fy;
            else
                z = at(j, i) + (at(j + 1, i + 1) - at(j + 1, i)) * fx + (at(j + 1, i) - at(j, i)) * fy;
            heights[static_cast<size_t>(r) * grid_size + q] = static_cast<float>(z);
        }
    }
    return true;
}
