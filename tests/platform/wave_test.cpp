/*
 * Builds WAVE files byte by byte and checks what read_wave accepts and refuses. put writes
 * little-endian integers, chunk wraps a body under a four-letter id and size, fmt_body lays out a
 * PCM format and riff adds the outer header and WAVE tag. The cases cover 8- and 16-bit mono and
 * stereo, chunk order and padding, short or oversized data, damaged headers and every cut of one
 * file.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/wave.h"

namespace {

// Least significant byte first: 0x0102 with bytes 2 gives 0x02, then 0x01.
void put(std::string& s, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        s += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// declared may differ from the body's size, so a chunk can claim more than it holds; an odd body
// gets one zero pad byte that the size does not count.
std::string chunk(const char* id, const std::string& body, uint32_t declared) {
    std::string s = id;
    put(s, declared, 4);
    s += body;
    if (body.size() & 1)
        s += '\0';
    return s;
}
std::string chunk(const char* id, const std::string& body) { return chunk(id, body, static_cast<uint32_t>(body.size())); }

std::string fmt_body(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, int block = -1) {
    std::string f;
    // Block align defaults to one frame's bytes, channels times bits over 8 (2 channels of 16 bits
    // give 4); a block of 0 or more overrides it to build bad formats.
    const uint16_t align = block < 0 ? static_cast<uint16_t>(channels * bits / 8) : static_cast<uint16_t>(block);
    put(f, tag, 2);
    put(f, channels, 2);
    put(f, rate, 4);
    put(f, rate * align, 4);
    put(f, align, 2);
    put(f, bits, 2);
    return f;
}

std::string riff(const std::string& chunks) {
    std::string s = "RIFF";
    // The size counts the WAVE tag's 4 bytes and all chunks, not the 8 bytes of RIFF and the size.
    put(s, static_cast<uint32_t>(4 + chunks.size()), 4);
    return s + "WAVE" + chunks;
}

std::string bytes_of(std::initializer_list<int> v) {
    std::string s;
    for (int b : v)
        s += static_cast<char>(b);
    return s;
}

}  // namespace

TEST(Wave, ReadsTheFormatsItPlays) {
    struct row {
        const char* what;
        uint16_t channels, bits;
        std::string data;
    };
    const row rows[] = {
        {"8-bit mono", 1, 8, bytes_of({0, 128, 255})},
        {"16-bit mono", 1, 16, bytes_of({1, 2, 3, 4})},
        {"8-bit stereo", 2, 8, bytes_of({10, 20, 30, 40})},
        {"16-bit stereo", 2, 16, bytes_of({1, 2, 3, 4, 5, 6, 7, 8})},
    };
    for (const row& r : rows) {
        plat::wave_sound w;
        std::string err;
        ASSERT_TRUE(plat::read_wave(riff(chunk("fmt ", fmt_body(1, r.channels, 11025, r.bits)) + chunk("data", r.data)), w, err))
            << r.what << ": " << err;
        EXPECT_EQ(w.channels, r.channels) << r.what;
        EXPECT_EQ(w.bits, r.bits) << r.what;
        EXPECT_EQ(w.rate, 11025u) << r.what;
        EXPECT_EQ(std::string(w.data.begin(), w.data.end()), r.data) << r.what;
    }
}

TEST(Wave, ChunksInAnyOrderWithOddSizesAndAnExtendedFormat) {
    // data before fmt, an odd-sized chunk (padded) before both, an 18-byte fmt.
    std::string fmt = fmt_body(1, 1, 8000, 8) + bytes_of({0, 0});
    plat::wave_sound w;
    std::string err;
    ASSERT_TRUE(plat::read_wave(riff(chunk("LIST", "abc") + chunk("data", bytes_of({1, 2, 3})) + chunk("fmt ", fmt)), w, err)) << err;
    EXPECT_EQ(w.data, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(w.frames(), 3u);
}

TEST(Wave, AShortDataChunkPlaysItsBytesThenSilence) {
    for (uint16_t bits : {8, 16}) {
        // data declares 8 bytes but the file ends after 2; the rest is filled with silence, 128
        // for unsigned 8-bit samples and 0 for signed 16-bit ones.
        std::string file = riff(chunk("fmt ", fmt_body(1, 1, 8000, bits)) + chunk("data", bytes_of({7, 9}), 8));
        plat::wave_sound w;
        std::string err;
        ASSERT_TRUE(plat::read_wave(file, w, err)) << err;
        const uint8_t silence = bits == 8 ? 128 : 0;
        EXPECT_EQ(w.data, (std::vector<uint8_t>{7, 9, silence, silence, silence, silence, silence, silence})) << bits;
    }
    // A data size that is not a whole number of frames keeps the whole frames.
    plat::wave_sound w;
    std::string err;
    // Stereo 16-bit frames are 4 bytes, so of 6 bytes only 4 are kept.
    ASSERT_TRUE(plat::read_wave(riff(chunk("fmt ", fmt_body(1, 2, 8000, 16)) + chunk("data", bytes_of({1, 2, 3, 4, 5, 6}))), w, err));
    EXPECT_EQ(w.data.size(), 4u);
}

TEST(Wave, RefusesWhatItCannotPlay) {
    const std::string data = chunk("data", bytes_of({1, 2, 3, 4}));
    const std::string good_fmt = chunk("fmt ", fmt_body(1, 1, 8000, 16));
    // The cut drops the bits-per-sample field, and byte 4, the size's low byte, is set to 14 to
    // match.
    std::string short_fmt = good_fmt.substr(0, 8 + 14);
    short_fmt[4] = 14;
    const std::string full = riff(good_fmt + data);
    // Each row must fail and leave a message in err; the two oversized data claims are refused,
    // although the short chunk above was filled with silence.
    const std::pair<const char*, std::string> rows[] = {
        {"empty", ""},
        {"not RIFF", "RIFX" + full.substr(4)},
        {"not WAVE", full.substr(0, 8) + "AVI " + full.substr(12)},
        {"header cut", full.substr(0, 10)},
        {"fmt of 14 bytes", riff(short_fmt + data)},
        {"fmt past the end", riff(chunk("fmt ", fmt_body(1, 1, 8000, 16)).substr(0, 16))},
        {"no fmt", riff(data)},
        {"no data", riff(good_fmt)},
        {"non-PCM", riff(chunk("fmt ", fmt_body(3, 1, 8000, 32)) + data)},
        {"extensible", riff(chunk("fmt ", fmt_body(0xFFFE, 1, 8000, 16)) + data)},
        {"zero channels", riff(chunk("fmt ", fmt_body(1, 0, 8000, 16, 2)) + data)},
        {"three channels", riff(chunk("fmt ", fmt_body(1, 3, 8000, 16)) + data)},
        {"zero rate", riff(chunk("fmt ", fmt_body(1, 1, 0, 16)) + data)},
        {"zero block align", riff(chunk("fmt ", fmt_body(1, 1, 8000, 16, 0)) + data)},
        {"wrong block align", riff(chunk("fmt ", fmt_body(1, 1, 8000, 16, 3)) + data)},
        {"24-bit", riff(chunk("fmt ", fmt_body(1, 1, 8000, 24)) + data)},
        {"4-bit", riff(chunk("fmt ", fmt_body(1, 1, 8000, 4, 1)) + data)},
        {"empty data", riff(good_fmt + chunk("data", ""))},
        {"less than a frame", riff(good_fmt + chunk("data", bytes_of({1})))},
        {"gigabytes claimed", riff(good_fmt + chunk("data", bytes_of({1, 2}), 0xFFFFFFF0u))},
        {"just over the bound", riff(good_fmt + chunk("data", bytes_of({1, 2}), plat::wave_max_data + 2))},
        {"data header past the end", riff(good_fmt).substr(0, riff(good_fmt).size()) + "da"},
    };
    for (const auto& [what, bytes] : rows) {
        plat::wave_sound w;
        std::string err;
        EXPECT_FALSE(plat::read_wave(bytes, w, err)) << what;
        EXPECT_FALSE(err.empty()) << what;
    }
}

TEST(Wave, ARiffSizeBeyondTheFileIsReadUpToTheEnd) {
    std::string file = riff(chunk("fmt ", fmt_body(1, 1, 8000, 16)) + chunk("data", bytes_of({1, 2, 3, 4})));
    // The RIFF size becomes 0x7FFFFFFF, far past the file, so reading must stop at the file's end.
    file[4] = file[5] = file[6] = static_cast<char>(0xFF);
    file[7] = 0x7F;
    plat::wave_sound w;
    std::string err;
    ASSERT_TRUE(plat::read_wave(file, w, err)) << err;
    EXPECT_EQ(w.data.size(), 4u);
}

TEST(Wave, EveryCutOfAFileIsReadOrRefusedWithinItsBytes) {
    const std::string full = riff(chunk("LIST", "xyz") + chunk("fmt ", fmt_body(1, 2, 22050, 16)) +
                                  chunk("data", std::string(64, '\x11')));
    // A cut inside data is filled with silence up to the declared 64 bytes, so any read that
    // succeeds holds all 64, 16 whole frames of 4.
    for (size_t n = 0; n <= full.size(); ++n) {
        plat::wave_sound w;
        std::string err;
        if (plat::read_wave(full.substr(0, n), w, err)) {
            EXPECT_EQ(w.data.size(), 64u) << n;
            EXPECT_EQ(w.data.size() % 4, 0u);
        }
    }
}
