#pragma once
// Simulated time for tests that run the program's loop. The clock steps by
// the real time since the previous frame, clamped to 0.1 s: a test that
// waits for "N seconds" of the loop would take N real seconds on a fast
// machine and depend on the machine's speed everywhere. These tests instead
// make each frame the clock's largest step (the step of a machine drawing
// ten frames a second, as a loaded test machine does anyway), and count the
// simulated seconds the program reports (sim_step), so that a wait costs
// the same number of frames on any machine.
#include <cstdint>

#include "core/clock.h"
#include "platform/timing.h"

namespace sim_clock {

// Whether the next frame was given the full step (program.h's loop leaves
// such a frame's step alone; it clears this after each frame).
inline bool& full_step_given() {
    static bool given = false;
    return given;
}

// The next update_clock measures (at least) 100 ms since the previous
// frame, whatever the real time was. tick_ms stays the real tick count.
inline void full_step() {
    last_tick_ms = plat::tick_count() - 100u;
    full_step_given() = true;
}

// Runs frames (through one_frame, the test's own frame of the loop), each
// with the full step, until the simulation has advanced by seconds or
// max_frames were run. Returns the simulated seconds that passed.
template <typename Frame>
float run_seconds(float seconds, Frame&& one_frame, int max_frames = 2000) {
    float simulated = 0.0f;
    for (int f = 0; f < max_frames && simulated < seconds; ++f) {
        full_step();
        one_frame();
        simulated += sim_step;
    }
    return simulated;
}

}  // namespace sim_clock
