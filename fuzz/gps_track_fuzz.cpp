// libFuzzer target of the GPS track reader (gps.pth): any input gives at most
// the capacity in points, every one finite and in the track colour, and the
// written text of those points reads back to the same count.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "instruments/gps.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static gps_track_point points[gps_track_max_loaded + 1];
    points[gps_track_max_loaded] = gps_track_point{1, 2, 3, 0x12345678u};  // a guard entry
    gps_track_parse_result r;
    const int32_t n = parse_gps_track(std::string_view(reinterpret_cast<const char*>(data), size), points,
                                      gps_track_max_loaded, &r);
    if (n < 0 || n > gps_track_max_loaded || n != r.read)
        __builtin_trap();
    if (points[gps_track_max_loaded].colour != 0x12345678u)
        __builtin_trap();
    for (int32_t i = 0; i < n; ++i)
        if (!std::isfinite(points[i].x) || !std::isfinite(points[i].z) || !std::isfinite(points[i].y) ||
            points[i].colour != gps_track_colour)
            __builtin_trap();
    static gps_track_point again[gps_track_max_loaded];
    gps_track_parse_result r2;
    if (parse_gps_track(format_gps_track(points, n), again, gps_track_max_loaded, &r2) != n || r2.ended_early)
        __builtin_trap();
    return 0;
}
