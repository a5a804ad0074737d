#include "netplay/netplay.h"

#include "app/app.h"
#include "platform/window.h"

netplay_player netplay_players[max_netplay_players];
int32_t netplay_player_count = 0;

void netplay_poll_status(uintptr_t timer_id) {
    if (timer_id != netplay_timer_id)
        return;
    // The session's connection steps and status display run here once
    // network play is built; until then no session can be open.
}

void netplay_close() {
    if (main_window)
        plat::kill_timer(main_window, netplay_timer_id);
    netplay_flags.session_active = 0;
    for (auto& p : netplay_players)
        p = netplay_player{};
    netplay_player_count = 0;
}
