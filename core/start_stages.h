#pragma once
#include <cstdint>
#include <string>

// Where the time from launch to the first start screen goes, for the
// start-up benchmark: start-up marks the end of each stage (catalogues,
// device, fonts, pictures, ...); while measuring is off a mark is a test of
// one flag.
extern bool start_stages_on;

// Starts measuring now. launch_ns is the monotonic clock (steady_clock, in
// nanoseconds) at the program's launch, as the launcher read it; 0 when not
// known (then the report counts from this call).
void start_stages_begin(int64_t launch_ns);
// Ends the running stage under the given name (a literal: the name is kept,
// not copied). Up to 48 stages are kept; later marks add to the last.
void start_stage_mark_slow(const char* name);
inline void start_stage_mark(const char* name) {
    if (start_stages_on)
        start_stage_mark_slow(name);
}

// The report: one line per stage with its milliseconds, then the total
// ("start screen <ms> ms after launch"). Empty while measuring is off.
std::string start_stages_report();
// Milliseconds from launch (or from start_stages_begin) to the last mark.
double start_stages_total_ms();
