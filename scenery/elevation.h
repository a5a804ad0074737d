#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Elevation grids (a text .hdr header and an int16 .bin grid) as the scenery
// import reads them, and the limits of a scenery's geometry. Pure functions
// of their input: no files, no globals, no log (the caller logs the error).

// The limits of a scenery's geometry, shared by the scenery.cfg reader and
// the elevation import (which writes nothing the reader would refuse): the
// cell size (m) and height unit (m) must be positive as stored (float) and
// at most 1e7 and 1e6; the coordinates at most 1e6 either way. Returns why
// the values are refused, or nullptr.
const char* scenery_geometry_fault(double land_size, double k_alt, double east_coord, double south_coord);

constexpr int32_t max_import_rows = 16384;
constexpr int32_t max_import_columns = 16384;
constexpr int64_t max_import_values = 64ll << 20;

struct elevation_header {
    int64_t rows = 0, cols = 0;
    double west = 0, lower = 0, upper = 0;  // degrees
    int32_t nodata = 0;                      // a value that means "no data"
    // The scenery geometry the grid gives, within scenery_geometry_fault's limits.
    double land_size = 0, k_alt = 0, east_coord = 0, south_coord = 0;
    // Bytes of the .bin grid the header declares.
    size_t grid_bytes() const { return static_cast<size_t>(rows * cols * 2); }
};

// Reads the header's first 39 tokens: token 6 the value type ("int16"),
// 12 west, 15 lower, 21 upper, 24 rows, 27 columns, 33 lowest and 36
// highest elevation, 39 the nodata value. False with the reason in error.
bool parse_elevation_header(std::string_view text, elevation_header& out, std::string& error);

// Resamples the grid (little-endian int16, exactly grid_bytes() long) into
// the 1024 x 1024 heights (row-major; cells past the grid keep their
// values); nodata and values beyond +-8999 read as 0. max_height grows to the
// highest value kept.
bool resample_elevation(const elevation_header& h, std::string_view grid, std::span<float> heights,
                        float& max_height, std::string& error);
