#pragma once
#include <cstdint>

#include "core/netplay_flags.h"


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
