/*
 * Times the start-up in named stages and formats them as a report. start_stages_begin clears the
 * list, picks the origin and turns reporting on; the origin is the launch time when it is
 * plausible, else now. Each start_stage_mark_slow then adds the time since the previous mark.
 * Times are steady_clock nanoseconds, so launch_ns is only comparable when it was read from that
 * same clock.
 */
#include "core/start_stages.h"

#include <chrono>
#include <cstdio>

bool start_stages_on = false;

namespace {
using clock_type = std::chrono::steady_clock;
constexpr int max_stages = 48;

struct stage_time {
    const char* name;
    double ms;
};
stage_time stages[max_stages];
int stage_count = 0;
int64_t origin_ns = 0;  // launch, or the call to start_stages_begin
int64_t last_mark_ns = 0;

int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(clock_type::now().time_since_epoch()).count();
}

void add_stage(const char* name, double ms) {
    if (stage_count < max_stages) {
        stages[stage_count++] = {name, ms};
        return;
    }
    // Past 48 stages, every further stage's time is added to the last entry, which keeps its own
    // name, so the sum still matches the total.
    stages[max_stages - 1].ms += ms;
}
}  // namespace

void start_stages_begin(int64_t launch_ns) {
    const int64_t now = now_ns();
    stage_count = 0;
    start_stages_on = true;
    // A launch time from the future or from long before is not this
    // launch's: count from now instead.
    const bool launch_known = launch_ns > 0 && launch_ns <= now && now - launch_ns < int64_t{600} * 1000000000;
    origin_ns = launch_known ? launch_ns : now;
    last_mark_ns = origin_ns;
    // The time from launch to this call becomes the first stage; with no known launch, the list
    // starts empty.
    if (launch_known)
        start_stage_mark_slow("program loading");
}

void start_stage_mark_slow(const char* name) {
    const int64_t now = now_ns();
    add_stage(name ? name : "?", static_cast<double>(now - last_mark_ns) / 1e6);
    last_mark_ns = now;
}

// Ends at the last mark, not at now; 0 right after begin when the launch time was not used.
double start_stages_total_ms() { return static_cast<double>(last_mark_ns - origin_ns) / 1e6; }

std::string start_stages_report() {
    // Empty until start_stages_begin has run at least once.
    if (!start_stages_on)
        return {};
    std::string out;
    char line[128];
    for (int i = 0; i < stage_count; ++i) {
        std::snprintf(line, sizeof line, "  %-32.32s %8.1f ms\n", stages[i].name, stages[i].ms);
        out += line;
    }
    std::snprintf(line, sizeof line, "start screen %.1f ms after launch\n", start_stages_total_ms());
    out += line;
    return out;
}
