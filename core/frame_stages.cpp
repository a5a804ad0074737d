#include "core/frame_stages.h"

#include <sys/resource.h>

#include <chrono>

bool frame_stages_on = false;
double frame_stage_seconds[stage_count] = {};
int64_t frame_stage_page_faults[stage_count] = {};
void (*frame_stage_sync)() = nullptr;

namespace {
using clock_type = std::chrono::steady_clock;
clock_type::time_point stage_start;
frame_stage current = stage_other;
int64_t faults_at_start = 0;

// Page faults the process has taken that needed no reading from disk (memory
// handed out anew by the system), on every thread.
int64_t minor_faults() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<int64_t>(u.ru_minflt);
}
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
    for (int64_t& f : frame_stage_page_faults)
        f = 0;
    current = stage_other;
    faults_at_start = minor_faults();
    stage_start = clock_type::now();
}

void frame_stage_mark_slow(frame_stage next) {
    if (frame_stage_sync)
        frame_stage_sync();
    const clock_type::time_point now = clock_type::now();
    const int64_t faults = minor_faults();
    if (current >= 0 && current < stage_count) {
        frame_stage_seconds[current] += std::chrono::duration<double>(now - stage_start).count();
        frame_stage_page_faults[current] += faults - faults_at_start;
    }
    faults_at_start = faults;
    stage_start = now;
    current = next >= 0 && next < stage_count ? next : stage_other;
}
