#pragma once
#include <cstdint>

struct gui_window;

// The netplay window: hosts, joins, finds and closes a network session,
// and follows the session state while it is open.
int32_t netplay_dialog(gui_window* window, int32_t message);

// The sessions "Find sessions" listed: per list row the address and port
// a click copies into the remote fields.
struct netplay_table_row {
    char address[20] = {};
    char port[10] = {};
};
constexpr int netplay_table_capacity = 255;
extern netplay_table_row netplay_session_table[netplay_table_capacity];
extern int32_t netplay_session_table_count;

// What the user last entered in the window's fields, shown again at its
// next opening while the program runs: the defaults until then (the
// player name empty: the login name is offered).
struct netplay_window_entries {
    char my_port[16] = "2502";
    char player_name[40] = {};
    char remote_address[64] = "127.0.0.1";
    char remote_port[16] = "2502";
};
extern netplay_window_entries netplay_entries;

// The player name offered when the system gives no login name.
constexpr const char* netplay_default_player_name = "Vadovi Dedoda";
// The login name of the user running the program (getpwuid), or null when
// there is none. Tests put their own source here.
extern const char* (*netplay_login_name)();
// The session list's one row when "Find sessions" finds no server set.
constexpr const char* netplay_no_server_text = "No session server set in netplay.cfg";
