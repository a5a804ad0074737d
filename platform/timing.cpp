/*
 * Provides a millisecond tick count from the steady clock, cut to 32 bits so it wraps about every
 * 49.7 days, and a sleep that yields when given 0.
 */
#include "platform/timing.h"

#include <chrono>
#include <thread>

namespace plat {
uint32_t tick_count() {
    using namespace std::chrono;
    auto ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    return static_cast<uint32_t>(ms);
}
void sleep_ms(uint32_t ms) {
    if (ms == 0)
        std::this_thread::yield();
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}
}  // namespace plat
