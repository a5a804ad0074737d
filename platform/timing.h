#pragma once
#include <cstdint>

namespace plat {
// Milliseconds since an arbitrary start, wrapping at 2^32 (like a tick count).
uint32_t tick_count();
// Sleeps the calling thread; 0 yields.
void sleep_ms(uint32_t ms);
}  // namespace plat
