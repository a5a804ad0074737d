// Random and mutated input through the map picture and scenery.cfg readers.
// Each input sits in a buffer of its exact size so that the address
// sanitizer sees any read past its end.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "core/log.h"
#include "scenery/land.h"
#include "tests/scenery/fixtures.h"

using namespace scenery_fixtures;

namespace {

// Applies one to four random edits to a copy of s: overwrite any byte, overwrite one of the first
// 60 bytes, truncate, insert a byte, put a random 32-bit value in a header field, or erase a byte.
// Edits stop once s is empty, because every other case takes a modulo by s.size().
std::string mutate(std::string s, std::mt19937& rng) {
    std::uniform_int_distribution<int> kind(0, 5), byte(0, 255);
    int edits = 1 + static_cast<int>(rng() % 4);
    for (int e = 0; e < edits && !s.empty(); ++e) {
        switch (kind(rng)) {
        case 0: s[rng() % s.size()] = static_cast<char>(byte(rng)); break;
        case 1: s[rng() % std::min<size_t>(s.size(), 60)] = static_cast<char>(byte(rng)); break;  // headers
        case 2: s.resize(rng() % (s.size() + 1)); break;
        case 3: s.insert(rng() % s.size(), 1, static_cast<char>(byte(rng))); break;
        case 4: {
            // A large or negative 32-bit field in the headers.
            size_t at = 2 + 4 * (rng() % 9);
            // The offsets run from 2 to 34 in steps of 4, and a field is written only if all four
            // of its bytes fit. For example, rng() % 9 = 8 gives at = 34, which needs at least 38
            // bytes.
            if (at + 4 <= s.size())
                put32(s, at, rng());
            break;
        }
        default: s.erase(rng() % s.size(), 1); break;
        }
    }
    return s;
}

TEST(Fuzz, Bmp8Decoder) {
    std::mt19937 rng(12345);
    // The three seeds are small, wide and tall pictures, so the mutations work on different
    // strides and row counts.
    const std::string seeds[] = {
        make_bmp8(7, 5, [](int r, int c) { return r + c; }),
        make_bmp8(1024, 3, [](int r, int c) { return r ^ c; }),
        make_bmp8(3, 1024, [](int r, int c) { return r * c; }),
    };
    std::vector<uint8_t> grid(land_grid_cells);
    int accepted = 0;
    for (int k = 0; k < 6000; ++k) {
        std::string s = mutate(seeds[k % 3], rng);
        std::vector<char> exact(s.begin(), s.end());
        std::string error;
        // A rejected picture must come with a message, so a failure that leaves error empty fails
        // the test.
        if (decode_bmp8(std::string_view(exact.data(), exact.size()), grid.data(), error))
            ++accepted;
        else
            EXPECT_FALSE(error.empty());
    }
    for (int k = 0; k < 2000; ++k) {
        // Random junk of 0 to 1999 bytes. Its result is not checked, only that decoding ends
        // without a fault.
        std::vector<char> junk(rng() % 2000);
        for (char& c : junk)
            c = static_cast<char>(rng());
        if (junk.size() > 2) {
            junk[0] = 'B';
            junk[1] = 'M';
        }
        std::string error;
        decode_bmp8(std::string_view(junk.data(), junk.size()), grid.data(), error);
    }
    // Mutations that leave the headers whole are still read.
    EXPECT_GT(accepted, 100);
}

TEST(Fuzz, SceneryConfigParser) {
    std::mt19937 rng(777);
    const std::string seed = config_text(100, 1, 5, -43.5f, "An island\n");
    const char alphabet[] = "0123456789.-+eE@ \t\r\nxnaif";
    int accepted = 0;
    for (int k = 0; k < 6000; ++k) {
        std::string s = mutate(seed, rng);
        // Every fourth input is replaced by up to 199 characters drawn from the alphabet. The - 1
        // leaves out its terminating null.
        if (k % 4 == 0) {
            s.resize(rng() % 200);
            for (char& c : s)
                c = alphabet[rng() % (sizeof alphabet - 1)];
        }
        std::vector<char> exact(s.begin(), s.end());
        scenery_config c;
        log_clear();
        if (parse_scenery_config(std::string_view(exact.data(), exact.size()), c)) {
            ++accepted;
            // Any config the parser accepts must keep these ranges.
            EXPECT_GT(c.land_size, 0.0f);
            EXPECT_GT(c.k_alt, 0.0f);
            EXPECT_GE(c.lands_num, 0);
            EXPECT_LE(c.lands_num, max_land_textures);
            EXPECT_LT(c.description.size(), scenery_description_capacity);
        }
    }
    EXPECT_GT(accepted, 100);
}

}  // namespace
