#pragma once
#include <cstdint>

// Network session state the rest of the simulator reads.
struct netplay_state_flags {
    uint8_t session_active = 0;  // while set: no forecast weather blend, hit boats do not fire back
    uint8_t reset_scene = 0;
    uint8_t received[17] = {};   // per message kind (11..16 used)
    uint8_t send_request[17] = {};  // per message kind (11..15 used)
    int32_t request_destination = 0;
    int32_t last_state_sender = 0;
};
extern netplay_state_flags netplay_flags;

struct netplay_player {
    int32_t id = 0;
    char name[40] = {};
};
constexpr int max_netplay_players = 24;
extern netplay_player netplay_players[max_netplay_players];
extern int32_t netplay_player_count;

// Id of the connection timer (200 ms) whose messages drive the session.
constexpr uintptr_t netplay_timer_id = 1;
constexpr uint32_t netplay_timer_ms = 200;

// The connection timer's handler: drives the session and shows its status.
void netplay_poll_status(uintptr_t timer_id);
// Closes the session, stops the timer and clears the player table.
void netplay_close();
