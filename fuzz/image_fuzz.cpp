// libFuzzer target of the picture readers: any input must be decoded or
// refused cleanly by the JPEG, bitmap and TGA decoder and the DDS reader,
// with the program's size limit.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/gfx.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    gfx::image img;
    if (gfx::decode_image(bytes, img, "fuzz") &&
        (img.width <= 0 || img.height <= 0 || img.argb.size() != static_cast<size_t>(img.width) * img.height))
        __builtin_trap();
    gfx::dds_image dds;
    if (gfx::read_dds(bytes, dds, "fuzz")) {
        for (size_t l = 0; l < dds.levels.size(); ++l) {
            int w = dds.width >> l, h = dds.height >> l;
            if (dds.levels[l].size() != gfx::level_size(dds.format, w > 0 ? w : 1, h > 0 ? h : 1))
                __builtin_trap();
        }
    }
    return 0;
}
