// libFuzzer target of the RIFF/WAVE reader: any input is read or refused
// cleanly, and what is read holds whole frames within the data bound.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/wave.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    plat::wave_sound w;
    std::string err;
    if (!plat::read_wave(std::string_view(reinterpret_cast<const char*>(data), size), w, err))
        return 0;
    if (w.block_align == 0 || w.data.empty() || w.data.size() % w.block_align != 0 || w.data.size() > plat::wave_max_data)
        __builtin_trap();
    return 0;
}
