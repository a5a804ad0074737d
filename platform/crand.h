#pragma once
#include <cstdint>

// The classic C-runtime random generator (linear congruential, 15-bit
// results). The simulator's random numbers all come from it so that the
// same seed gives the same world on every machine; glibc's rand() is a
// different generator and is never used.
namespace crt {

constexpr int rand_max = 32767;

// One independent generator state.
struct generator {
    uint32_t state = 1;
    void seed(uint32_t s) { state = s; }
    int next() {
        state = state * 214013u + 2531011u;
        return static_cast<int>((state >> 16) & 0x7fff);
    }
};

// The program-wide generator: srand/rand of the C runtime.
void srand(uint32_t seed);
int rand();
// rand() / 32767.0, in [0, 1].
inline double rand_unit() { return rand() / 32767.0; }

}  // namespace crt
