/*
 * Implements the head-tracker calls with no client library behind them. Every np_ wrapper returns
 * headtracker_missing, and loading reports no installation, so headtracker_start leaves
 * headtracker_running at 0. headtracker_poll and headtracker_stop therefore change nothing.
 */
#include "devices/headtracker.h"

#include <cstring>

uint8_t headtracker_running = 0;
char headtracker_version_text[64] = "";
uint8_t headtracker_tracking = 1;

// No client library: every wrapper answers that the function is missing.
int32_t np_get_data(headtracker_data*) { return headtracker_missing; }
int32_t np_query_version(uint16_t*) { return headtracker_missing; }
int32_t np_register_program_profile_id(int32_t) { return headtracker_missing; }
int32_t np_register_window_handle(plat::window*) { return headtracker_missing; }
int32_t np_request_data(int32_t) { return headtracker_missing; }
int32_t np_start_data_transmission() { return headtracker_missing; }
int32_t np_stop_cursor() { return headtracker_missing; }
int32_t np_stop_data_transmission() { return headtracker_missing; }
int32_t np_unregister_window_handle() { return headtracker_missing; }

// There is no installation to find.
int32_t headtracker_load() { return 1; }

int32_t headtracker_start() {
    headtracker_running = 0;
    // Returns load's 1 and never sets running.
    return headtracker_load();
}

void headtracker_poll(float* view_yaw, float* view_pitch) {
    headtracker_data d;
    // Any non-zero data result leaves both view angles as they were.
    if (!view_yaw || !view_pitch || np_get_data(&d) != 0)
        return;
    float pitch = 0, yaw = 0;
    // memcpy reads the floats at byte offsets 12 and 16 regardless of alignment. They are then
    // scaled by 0.00019, with pitch negated.
    std::memcpy(&pitch, d.bytes + 12, sizeof pitch);
    std::memcpy(&yaw, d.bytes + 16, sizeof yaw);
    *view_yaw = yaw * 0.00019f;
    *view_pitch = pitch * -0.00019f;
}

void headtracker_stop() {
    if (!headtracker_running)
        return;
    np_stop_data_transmission();
    np_unregister_window_handle();
    headtracker_running = 0;
}

// Depends only on headtracker_running.
const char* headtracker_option_caption() { return headtracker_running ? "TrackIR" : "POV Hat"; }
