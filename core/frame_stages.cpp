#include "core/frame_stages.h"

#include <chrono>

bool frame_stages_on = false;
double frame_stage_seconds[stage_count] = {};
void (*frame_stage_sync)() = nullptr;

namespace {
using clock_type = std::chrono::steady_clock;
clock_type::time_point stage_start;
frame_stage current = stage_other;
}  // namespace

const char* frame_stage_name(int32_t stage) {
    static const char* const names[stage_count] = {"update",        "reflection",   "refraction",   "wake",
                                                   "render sky",    "render land",  "render boats", "render sea",
                                                   "render other",  "gui",          "present",      "other"};
    return stage >= 0 && stage < stage_count ? names[stage] : "?";
}

void frame_stages_reset() {
    for (double& s : frame_stage_seconds)
        s = 0.0;
    current = stage_other;
    stage_start = clock_type::now();
}

void frame_stage_mark_slow(frame_stage next) {
    if (frame_stage_sync)
        frame_stage_sync();
    const clock_type::time_point now = clock_type::now();
    if (current >= 0 && current < stage_count)
        frame_stage_seconds[current] += std::chrono::duration<double>(now - stage_start).count();
    stage_start = now;
    current = next >= 0 && next < stage_count ? next : stage_other;
}
