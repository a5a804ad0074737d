// libFuzzer target of the cockpit panel's panel.cfg reader: any input gives
// 0 to 64 items, every name terminated within 63 characters, every
// placement finite, and the items past the count left fresh.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "instruments/panel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static panel_item items[panel_max_items];
    panel_file_report r;
    const int32_t n = panel_parse_config(std::string_view(reinterpret_cast<const char*>(data), size), items,
                                         panel_max_items, &r);
    if (n < 0 || n > panel_max_items || r.read < 0 || r.read > n)
        __builtin_trap();
    for (int32_t i = 0; i < panel_max_items; ++i) {
        const panel_item& it = items[i];
        if (strnlen(it.name, sizeof it.name) >= sizeof it.name)
            __builtin_trap();
        for (float v : {it.x, it.y, it.z, it.alfa, it.beta, it.gama, it.scale})
            if (!std::isfinite(v))
                __builtin_trap();
        if (i >= r.read && it.name[0] != '\0')
            __builtin_trap();
    }
    return 0;
}
