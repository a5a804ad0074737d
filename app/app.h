#pragma once
#include <atomic>
#include <cstdint>
#include <string>

#include "graphics/d3d_app.h"
#include "platform/messages.h"
#include "state/program_state.h"

// The program's spine: start-up, the main loop and the window procedure.

extern char window_class_name[40];
extern bool messages_enabled;   // false until the main loop starts
extern bool app_minimized;

constexpr uint32_t start_screen_color = 0xFF0080FF;
constexpr int main_window_width = 600;
constexpr int main_window_height = 400;

struct app_start {
    // The content root: the folder that holds the program. The program runs
    // with it as its working directory.
    std::string root;
};

// The whole program run; always returns 0.
int app_main(const app_start& start);

intptr_t window_proc(plat::window* w, uint32_t msg, uintptr_t wp, intptr_t lp);

// The window is shown maximised when the display setting is within 40
// pixels of the screen size in both directions.
bool window_should_maximize(int screen_w, int screen_h, int display_w, int display_h);

// One pass of the main loop (after a message-free peek): the minimised,
// start screen or sailing frame.
void run_frame();
// The scene's step of a frame: scene::update while the simulation runs,
// scene::update_frozen while it is frozen (time_scale 0).
void update_scene_frame();

// Whether the previous messages included a quit.
extern bool app_quit_seen;
// Frames presented since start (any thread may read it).
extern std::atomic<uint64_t> frames_presented;
