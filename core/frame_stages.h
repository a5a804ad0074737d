#pragma once
#include <cstdint>

// Where a frame's time goes, for the whole-frame benchmark: the main loop and
// the scene mark the start of each stage; while measuring is off a mark is a
// test of one flag.
enum frame_stage : int32_t {
    stage_update,
    stage_reflection,
    stage_refraction,
    stage_wake,
    stage_render_sky,
    stage_render_land,
    stage_render_boats,
    stage_render_sea,
    stage_render_other,
    stage_gui,
    stage_present,
    stage_other,  // between the marked stages
    stage_count
};

// Names as the benchmark prints them.
const char* frame_stage_name(int32_t stage);

extern bool frame_stages_on;
// Seconds spent in each stage since the last frame_stages_reset.
extern double frame_stage_seconds[stage_count];
// Page faults taken in each stage since the last frame_stages_reset (memory
// the system hands out anew: a stage that frees and takes back its memory
// from the system every frame shows here).
extern int64_t frame_stage_page_faults[stage_count];
// Processor seconds the calling (main) thread spent in each stage since the
// last frame_stages_reset: the program's own work and the drawing driver's
// work done on that thread (vertex programs, triangle set-up and binning),
// without the time it waited.
extern double frame_stage_thread_seconds[stage_count];
// Called at each mark before the clock is read (the benchmark waits for the
// drawing device there, so that drawing is charged to the stage that issued
// it); null: none.
extern void (*frame_stage_sync)();
// Running counts the benchmark charges to the stages as they grow (the
// triangles handed to the drawing device, the fragments drawn, the
// rasteriser's processor time); null: none.
constexpr int frame_stage_counters = 3;
extern uint64_t (*frame_stage_counter[frame_stage_counters])();
// How much each count grew in each stage since the last frame_stages_reset.
extern uint64_t frame_stage_counts[frame_stage_counters][stage_count];

void frame_stages_reset();
void frame_stage_mark_slow(frame_stage next);
inline void frame_stage_mark(frame_stage next) {
    if (frame_stages_on)
        frame_stage_mark_slow(next);
}
