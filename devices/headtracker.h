#pragma once
#include <cstdint>

#include "platform/messages.h"

// The head tracker. Its vendor's client library does not exist on this
// platform, so every call answers as it does without the library: each
// wrapper returns 4, loading and starting return 1, the tracker never runs
// and nothing is logged. Mouse and controllers drive the view.

constexpr int32_t headtracker_missing = 4;

// 1 after a successful start (never here).
extern uint8_t headtracker_running;
// "…version %d.%02d" once a tracker answered; empty here.
extern char headtracker_version_text[64];
// The tracking option of the joystick dialog (default 1); its check box
// reads "POV Hat" while the tracker does not run.
extern uint8_t headtracker_tracking;

// Two floats the tracker delivers: pitch at byte 12, yaw at byte 16.
struct headtracker_data {
    uint8_t bytes[64] = {};
};

int32_t np_get_data(headtracker_data* data);
int32_t np_query_version(uint16_t* version);
int32_t np_register_program_profile_id(int32_t id);
int32_t np_register_window_handle(plat::window* w);
int32_t np_request_data(int32_t mask);
int32_t np_start_data_transmission();
int32_t np_stop_cursor();
int32_t np_stop_data_transmission();
int32_t np_unregister_window_handle();

// 0 loaded; 1 no installation found; 4 the library failed to load.
int32_t headtracker_load();
// 0 running; else the first failing result.
int32_t headtracker_start();
// Replaces the view angles with the tracker's while it delivers data.
void headtracker_poll(float* view_yaw, float* view_pitch);
void headtracker_stop();
// The caption of the joystick dialog's tracking check box.
const char* headtracker_option_caption();
