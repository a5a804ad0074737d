// libFuzzer target of the elevation import: the input is a .hdr text and,
// after the first NUL byte, the .bin grid. Any input must be imported or
// refused cleanly; what is accepted gives a geometry scenery.cfg can hold.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "scenery/elevation.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view in(reinterpret_cast<const char*>(data), size);
    size_t split = in.find('\0');
    std::string_view hdr = in.substr(0, split);
    std::string_view grid = split == std::string_view::npos ? std::string_view() : in.substr(split + 1);
    elevation_header h;
    std::string error;
    if (!parse_elevation_header(hdr, h, error))
        return 0;
    if (scenery_geometry_fault(static_cast<float>(h.land_size), static_cast<float>(h.k_alt),
                               static_cast<float>(h.east_coord), static_cast<float>(h.south_coord)))
        __builtin_trap();
    static std::vector<float> heights(1024 * 1024);
    float max_height = 0;
    if (resample_elevation(h, grid, heights, max_height, error) && !std::isfinite(max_height))
        __builtin_trap();
    return 0;
}
