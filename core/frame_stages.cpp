/*
 * Charges four measures to frame stages: wall time, this thread's processor time, the process's
 * minor page faults, and up to three caller-supplied running counts. Each mark closes the current
 * stage, adds to that stage's totals the growth of each measure since the stage began, and opens
 * the next stage with fresh start readings. frame_stages_reset zeroes the totals and takes the
 * start readings. Only time after a reset is therefore measured from a reading taken by this code.
 * Until the first mark after a reset, time goes to stage_other.
 */
#include "core/frame_stages.h"

#include <sys/resource.h>
#include <time.h>

#include <chrono>

bool frame_stages_on = false;
double frame_stage_seconds[stage_count] = {};
int64_t frame_stage_page_faults[stage_count] = {};
double frame_stage_thread_seconds[stage_count] = {};
void (*frame_stage_sync)() = nullptr;
uint64_t (*frame_stage_counter[frame_stage_counters])() = {};
uint64_t frame_stage_counts[frame_stage_counters][stage_count] = {};

namespace {
using clock_type = std::chrono::steady_clock;
clock_type::time_point stage_start;
frame_stage current = stage_other;
int64_t faults_at_start = 0;
double thread_at_start = 0.0;
uint64_t count_at_start[frame_stage_counters] = {};

// A counter that is not set reads as 0 at every mark, so its totals stay 0.
uint64_t read_counter(int i) { return frame_stage_counter[i] ? frame_stage_counter[i]() : 0; }

// Page faults the process has taken that needed no reading from disk (memory
// handed out anew by the system), on every thread.
int64_t minor_faults() {
    // RUSAGE_SELF counts the faults of every thread of the process, not only the caller's.
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<int64_t>(u.ru_minflt);
}

double thread_seconds() {
    timespec t{};
    // CLOCK_THREAD_CPUTIME_ID counts processor time of the calling thread only, so time spent
    // blocked is left out.
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}
}  // namespace

const char* frame_stage_name(int32_t stage) {
    static const char* const names[stage_count] = {"update",        "reflection",   "refraction",   "wake",
                                                   "render sky",    "render land",  "render boats", "render sea",
                                                   "render other",  "gui",          "present",      "other"};
    // A stage outside the enum's range gets "?".
    return stage >= 0 && stage < stage_count ? names[stage] : "?";
}

void frame_stages_reset() {
    for (double& s : frame_stage_seconds)
        s = 0.0;
    for (int64_t& f : frame_stage_page_faults)
        f = 0;
    for (double& s : frame_stage_thread_seconds)
        s = 0.0;
    for (int i = 0; i < frame_stage_counters; ++i) {
        for (uint64_t& c : frame_stage_counts[i])
            c = 0;
        // Start values are taken here so the first stage counts only growth after the reset.
        count_at_start[i] = read_counter(i);
    }
    current = stage_other;
    faults_at_start = minor_faults();
    thread_at_start = thread_seconds();
    stage_start = clock_type::now();
}

void frame_stage_mark_slow(frame_stage next) {
    // Runs before the clock is read, so the time spent waiting in the sync goes to the stage that
    // is ending.
    if (frame_stage_sync)
        frame_stage_sync();
    const clock_type::time_point now = clock_type::now();
    const int64_t faults = minor_faults();
    const double thread = thread_seconds();
    uint64_t count[frame_stage_counters];
    for (int i = 0; i < frame_stage_counters; ++i)
        count[i] = read_counter(i);
    if (current >= 0 && current < stage_count) {
        frame_stage_seconds[current] += std::chrono::duration<double>(now - stage_start).count();
        frame_stage_page_faults[current] += faults - faults_at_start;
        frame_stage_thread_seconds[current] += thread - thread_at_start;
        for (int i = 0; i < frame_stage_counters; ++i)
            frame_stage_counts[i][current] += count[i] - count_at_start[i];
    }
    for (int i = 0; i < frame_stage_counters; ++i)
        count_at_start[i] = count[i];
    // The next stage starts once the counts are read: reading them is
    // charged to no stage.
    faults_at_start = minor_faults();
    thread_at_start = thread_seconds();
    stage_start = clock_type::now();
    // A next stage outside the range is recorded as stage_other.
    current = next >= 0 && next < stage_count ? next : stage_other;
}
