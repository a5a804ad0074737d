// libFuzzer target of the cockpit panel's instrument.cfg reader: the first
// byte picks the instrument kind (a dial, a control or a digital readout),
// the rest is the file. Any input gives 0 to 8 needles with finite numbers
// and a bold flag of 0 or 1.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "instruments/panel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    static const int32_t kinds[] = {0, 1, 2, 7, 10, 11, 13, 34, 41, 101, 108, 114, 202};
    panel_item it;
    it.kind = kinds[data[0] % (sizeof kinds / sizeof kinds[0])];
    panel_file_report r;
    it.parse_instrument(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1), &r);
    if (it.needle_count < 0 || it.needle_count > panel_max_needles || r.read < 0)
        __builtin_trap();
    if (it.kind > 100 && it.needle_count != 0)
        __builtin_trap();
    for (const panel_needle& n : it.needles)
        for (float v : {n.x, n.y, n.z, n.scale, n.in_min, n.in_max, n.out_min, n.out_max})
            if (!std::isfinite(v))
                __builtin_trap();
    for (float v : {it.readout_x, it.readout_y, it.reserved, it.text_size})
        if (!std::isfinite(v))
            __builtin_trap();
    if (it.bold > 1)
        __builtin_trap();
    return 0;
}
