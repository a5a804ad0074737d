/*
 * Parses a RIFF/WAVE image held in memory. One pass over the chunk headers records where the first
 * fmt and data chunks begin; then the format fields are checked and the samples copied into a
 * buffer of the declared size. Little-endian fields are read byte by byte through u16 and u32, so
 * neither alignment nor host byte order matters.
 */
#include "platform/wave.h"

#include <algorithm>
#include <cstring>

#include "platform/files.h"

namespace plat {
namespace {

// Callers keep at + 3 inside b: the chunk loop reads only headers that end before riff_end, and
// fmt fields are read only after fmt_at + 16 <= b.size() holds.
uint32_t u32(std::string_view b, size_t at) {
    return static_cast<uint32_t>(static_cast<uint8_t>(b[at])) | static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(b[at + 2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}
uint16_t u16(std::string_view b, size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8);
}

constexpr uint16_t format_pcm = 1;

}  // namespace

bool read_wave(std::string_view b, wave_sound& out, std::string& err) {
    out = wave_sound{};
    if (b.size() < 12 || b.substr(0, 4) != "RIFF" || b.substr(8, 4) != "WAVE") {
        err = "not a RIFF/WAVE file";
        return false;
    }
    // The chunks end at the RIFF chunk's end or the file's, whichever is first.
    const uint64_t riff_end = std::min<uint64_t>(b.size(), 8ull + u32(b, 4));
    size_t fmt_at = 0, data_at = 0;
    uint32_t fmt_size = 0, data_size = 0;
    uint64_t at = 12;
    while (at + 8 <= riff_end) {
        const std::string_view id = b.substr(at, 4);
        const uint32_t size = u32(b, at + 4);
        // A later duplicate of either chunk is skipped; 0 can mean "not found" because no chunk
        // body starts before byte 20.
        if (id == "fmt " && !fmt_at) {
            fmt_at = at + 8;
            fmt_size = size;
        } else if (id == "data" && !data_at) {
            data_at = at + 8;
            data_size = size;
        }
        // An odd-sized body is followed by one pad byte; the 64-bit at keeps a huge declared size
        // from wrapping, and it simply leaves the loop.
        at += 8ull + size + (size & 1u);
    }
    if (!fmt_at) {
        err = "no fmt chunk";
        return false;
    }
    if (fmt_size < 16 || fmt_at + 16 > b.size()) {
        err = "fmt chunk too short";
        return false;
    }
    const uint16_t tag = u16(b, fmt_at);
    out.channels = u16(b, fmt_at + 2);
    out.rate = u32(b, fmt_at + 4);
    out.block_align = u16(b, fmt_at + 12);
    out.bits = u16(b, fmt_at + 14);
    if (tag != format_pcm) {
        err = "not PCM";
        return false;
    }
    if (out.channels < 1 || out.channels > 2 || (out.bits != 8 && out.bits != 16) || out.rate == 0 ||
        out.block_align != out.channels * out.bits / 8) {
        err = "unsupported sample format";
        return false;
    }
    if (!data_at || data_at > b.size()) {
        err = "no data chunk";
        return false;
    }
    if (data_size > wave_max_data) {
        err = "data chunk too large";
        return false;
    }
    // Drops a trailing partial frame: 16-bit stereo has block_align 4, so a declared 10 bytes keep
    // 8. block_align cannot be 0 here after the checks above.
    const uint32_t bytes = data_size - data_size % out.block_align;
    if (bytes == 0) {
        err = "no samples";
        return false;
    }
    out.data.assign(bytes, out.bits == 8 ? 128 : 0);
    // Copies only the bytes the file really holds; the rest keeps the silence value that assign
    // wrote.
    const size_t present = std::min<size_t>(bytes, b.size() - data_at);
    if (present)
        std::memcpy(out.data.data(), b.data() + data_at, present);
    return true;
}

bool load_wave_file(std::string_view path, wave_sound& out, std::string& err) {
    out = wave_sound{};
    std::string bytes;
    // A file larger than the largest data chunk plus its headers cannot be
    // read whole; its samples beyond the bound would be refused anyway.
    if (!read_file(resolve_path(path), bytes, wave_max_data + (1u << 20))) {
        err = "cannot read the file";
        return false;
    }
    return read_wave(bytes, out, err);
}

}  // namespace plat
