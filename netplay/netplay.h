#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "core/netplay_flags.h"
#include "netplay/netplay_wire.h"
#include "state/program_state.h"

// Network play: the program's one session (netplay_session.h), the players
// it lists and the texts it shows.

struct netplay_player {
    int32_t id = 0;  // 0 marks a free entry
    char name[40] = {};
};
constexpr int max_netplay_players = 24;
// The program's player table (entries reused in place) and the number of
// occupied entries.
extern netplay_player netplay_players[max_netplay_players];
extern int32_t netplay_player_count;

// Id of the connection timer (200 ms) whose messages drive the session.
constexpr uintptr_t netplay_timer_id = 1;
constexpr uint32_t netplay_timer_ms = 200;

class netplay_session;
// The program's session.
netplay_session& netplay_program_session();

// Reads "netplay.cfg" (the session list's server, the join time-out and
// what the netplay window offers); a key the file does not hold takes its
// default, a missing file changes nothing. The program start, every
// opening and showing of the netplay window and every start of a session
// call it.
void netplay_read_config();
// What "netplay.cfg" said for the netplay window's fields when it was last
// read ("" where it said nothing).
struct netplay_window_config {
    std::string player_name, port, remote_address, remote_port;
};
const netplay_window_config& netplay_config_for_window();
// Hosts (address ignored; port = own port) or joins the host at
// address:port. A running attempt or session ends first. False on a
// failure (logged).
bool netplay_start(bool is_host, const char* player_name, const char* address, const char* port);
// The connection timer's handler: serves the session, ends a join that
// found no session in time and shows the connection's status.
void netplay_poll_status(uintptr_t timer_id);
// Handles every pending network event (each pass of the main loop).
void netplay_service();
// Closes the session, stops the timer and clears the player table.
void netplay_close();
// At exit: closes and lets a pending withdrawal from the session list go out.
void netplay_shutdown();
// Writes the dotted IPv4 address at which other machines reach this one
// into out (netplay_choose_local_address over the local host name's
// addresses and the interfaces'); returns 0, or -1 when there is none (out
// unchanged). The netplay window's own address and the place a session
// moved to when its host left both come from here.
int32_t netplay_get_local_address(char* out, size_t size);
// An IPv4 address of a network interface as the system lists it (host
// byte order), with the interface's state.
struct netplay_interface_address {
    uint32_t address = 0;
    bool up = false;
    bool loopback = false;
    bool running = false;  // up with a link (a cable plugged in, a network joined)
};
// The address others reach this machine at, of the local host name's IPv4
// addresses (in the resolver's order) and the interfaces' (in the system's
// order), the first of the best kind there is:
// 1. one of the name's that is no loopback address, on an interface that
//    runs or on none listed;
// 2. one of an interface that runs and is no loopback one (a name mapped to
//    127.0.1.1, as Debian's installer maps it, says nothing of where others
//    reach the machine);
// 3. one of the name's on an interface that is up without a link (an
//    unplugged cable keeps its static address), then one of such an
//    interface;
// 4. only without any of these a loopback address, an up loopback
//    interface's before the name's (which also gives the name's addresses
//    on interfaces that are down).
// 0.0.0.0 counts as none; 0 when there is none.
uint32_t netplay_choose_local_address(std::span<const uint32_t> resolved,
                                      std::span<const netplay_interface_address> interfaces);
// The name of the player with that id; null when there is none.
const char* netplay_find_player_name(int32_t id);
// 1 while this copy hosts (1 at start; kept by close, 0 after a join).
bool netplay_is_host();
// Send requests (kinds 11-15) for the scene's network step, with one shared
// destination (0 = all): a later request overwrites it.
void netplay_request(netplay_state_flags& flags, int32_t kind, int32_t destination);
// The whole scene for a newcomer or after loading a cruise: scenery,
// weather, route and boat list (kinds 11-14); a pending own-boat state not
// yet applied is dropped.
void netplay_request_scene(netplay_state_flags& flags, int32_t destination);
// A boat added (add = 1, name) or removed (index) here, for the others
// (kind 15): the record waits for the scene's network step.
void netplay_request_boat_change(netplay_state_flags& flags, const netplay_msg_boat_change& change,
                                 int32_t destination);
const netplay_msg_boat_change& netplay_pending_boat_change();
