#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A checked reader of RIFF/WAVE files holding PCM samples: 8-bit (unsigned)
// or 16-bit (signed), mono or stereo. The chunks may come in any order; the
// declared sizes are never trusted beyond the bytes present.
namespace plat {

// Largest data chunk accepted (a header may claim gigabytes).
constexpr uint32_t wave_max_data = 64u << 20;

struct wave_sound {
    uint16_t channels = 0;     // 1 or 2
    uint16_t bits = 0;         // 8 or 16
    uint32_t rate = 0;         // frames a second
    uint16_t block_align = 0;  // bytes a frame
    // The data chunk's declared size in bytes (whole frames); a chunk cut
    // short by the end of the file is filled with silence (128 for 8-bit
    // samples, else 0).
    std::vector<uint8_t> data;
    uint32_t frames() const { return block_align ? static_cast<uint32_t>(data.size() / block_align) : 0; }
};

// Reads a file image; false with a short reason in err.
bool read_wave(std::string_view bytes, wave_sound& out, std::string& err);
// Reads a file (the path resolved through the file layer).
bool load_wave_file(std::string_view path, wave_sound& out, std::string& err);

}  // namespace plat
