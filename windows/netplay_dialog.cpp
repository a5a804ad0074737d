// The netplay window: player name, own and remote address and port, the
// session buttons, "Publish my IP" and the list of published sessions.
#include "windows/netplay_dialog.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "state/program_state.h"
#include "core/netplay_flags.h"
#include "gui/gui.h"
#include "netplay/netplay.h"
#include "netplay/netplay_session.h"
#include "netplay/netplay_web.h"
#include "platform/text.h"

netplay_table_row netplay_session_table[netplay_table_capacity];
int32_t netplay_session_table_count = 0;
netplay_window_entries netplay_entries;

namespace {

const char* system_login_name() {
    const passwd* pw = getpwuid(getuid());
    return pw && pw->pw_name ? pw->pw_name : nullptr;
}

// The handler state: the fields and controls, and the session state the
// texts were last built for.
enum netplay_slot : int {
    slot_my_port = 0,
    slot_player_name,
    slot_remote_address,
    slot_remote_port,
    slot_publish,
    slot_session_list,
    slot_find,
    slot_host_button,
    slot_join_button,
    slot_shown_state,
    slot_my_address,
    // The session's port the "My IP & Port" row shows (0: none, the
    // user's own entry shows), -1 before the first showing.
    slot_shown_port,
};

const char* field_text(gui_window* w, int slot) {
    const gui_rect* r = w->state[slot].rect;
    return r && r->text ? r->text : "";
}

// What "netplay.cfg" said for the fields when the window last took it: a
// value the file gives again changes nothing the user typed since.
netplay_window_config config_taken;

// The port field shows the running session's port, not the user's entry.
bool port_shows_session(const gui_window* w) { return w->state[slot_shown_port].integer > 0; }

void set_field(gui_window* w, int slot, const char* text) {
    if (gui_rect* r = w->state[slot].rect)
        r->set_text(text);
}

// The field's text into the remembered entry (cut to its size).
template <size_t N>
void remember(gui_window* w, int slot, char (&entry)[N]) {
    if (w->state[slot].rect)
        plat::copy_bounded(entry, field_text(w, slot));
}

// What the user entered, kept for the next opening.
void remember_entries(gui_window* w) {
    if (!port_shows_session(w))
        remember(w, slot_my_port, netplay_entries.my_port);
    remember(w, slot_player_name, netplay_entries.player_name);
    remember(w, slot_remote_address, netplay_entries.remote_address);
    remember(w, slot_remote_port, netplay_entries.remote_port);
}

// "netplay.cfg" read again; each value it gives that differs from what it
// said when the window last took it goes into its field (and is
// remembered as entered).
void take_config(gui_window* w) {
    netplay_read_config();
    const netplay_window_config& now = netplay_config_for_window();
    struct pick {
        const std::string& value;
        std::string& taken;
        int slot;
    };
    const pick picks[] = {{now.port, config_taken.port, slot_my_port},
                          {now.player_name, config_taken.player_name, slot_player_name},
                          {now.remote_address, config_taken.remote_address, slot_remote_address},
                          {now.remote_port, config_taken.remote_port, slot_remote_port}};
    bool changed = false;
    for (const pick& p : picks) {
        if (p.value == p.taken)
            continue;
        p.taken = p.value;
        if (p.value.empty())
            continue;
        if (p.slot == slot_my_port && port_shows_session(w)) {
            // Shown once the running session ends.
            plat::copy_bounded(netplay_entries.my_port, p.value);
            continue;
        }
        set_field(w, p.slot, p.value.c_str());
        changed = true;
    }
    if (changed)
        remember_entries(w);
}

// The "My IP & Port" row: while a session runs, the address and port this
// copy really listens on (after its host left, where the others find the
// session); else the local address and the port the user entered.
void show_place(gui_window* w) {
    const netplay_session& s = netplay_program_session();
    const int32_t port = netplay_flags.session_active ? s.bound_port() : 0;
    if (port == w->state[slot_shown_port].integer)
        return;
    const bool was_session = port_shows_session(w);
    w->state[slot_shown_port].integer = port;
    char address[64] = "127.0.0.1";
    if (port > 0)
        s.listen_address(address, sizeof address);
    else
        netplay_get_local_address(address, sizeof address);
    if (gui_rect* r = w->state[slot_my_address].rect)
        r->set_text(address);
    if (port > 0)
        set_field(w, slot_my_port, std::to_string(port).c_str());
    else if (was_session)
        set_field(w, slot_my_port, netplay_entries.my_port);
}

constexpr const char* active_caption = "Netplay session is active";
constexpr const char* idle_caption = "Start a netplay session";
constexpr const char* close_text = "Disconnect and close session";
constexpr const char* host_text = "Host a new session";
constexpr const char* join_text = "Join an existing session";

// Caption and the two session buttons for a session state.
void show_session_state(gui_window* w, bool active) {
    w->set_caption(active ? active_caption : idle_caption);
    if (gui_rect* r = w->state[slot_host_button].rect)
        r->set_text(active ? close_text : host_text);
    if (gui_rect* r = w->state[slot_join_button].rect)
        r->set_text(active ? close_text : join_text);
    w->state[slot_shown_state].integer = active ? 1 : 0;
}

void build(gui_window* w) {
    w->clear();
    w->visible = 1;
    for (gui_state_slot& s : w->state)
        s.pointer = nullptr;
    w->create(-0.63f, -0.98f, 0.63f, 0.9f, style_dialog, true);

    w->add_rect(-0.59f, 0.68f, -0.2f, 0.78f, kind_label, "My IP & Port");
    // The own address (the local one, or where a running session listens)
    // comes with the row's first showing, below.
    w->state[slot_my_address].rect = w->add_rect(-0.17f, 0.68f, 0.25f, 0.78f, kind_inactive_caption, "127.0.0.1");
    w->state[slot_my_port].rect = w->add_rect(0.29f, 0.68f, 0.59f, 0.78f, kind_long_text, "2502");

    w->add_rect(-0.59f, 0.53f, -0.2f, 0.63f, kind_label, "My Name");
    if (gui_rect* r = w->add_rect(-0.17f, 0.53f, 0.59f, 0.63f, kind_long_text, netplay_default_player_name)) {
        const char* login = netplay_login_name ? netplay_login_name() : nullptr;
        if (login && *login) {
            // At most what a player's name holds in the session.
            char name[netplay_name_size];
            plat::copy_bounded(name, login);
            r->set_text(name);
        }
        w->state[slot_player_name].rect = r;
    }

    w->add_rect(-0.59f, 0.18f, -0.2f, 0.27f, kind_label, "Remote IP & Port");
    w->state[slot_remote_address].rect = w->add_rect(-0.17f, 0.18f, 0.25f, 0.27f, kind_long_text, "127.0.0.1");
    w->state[slot_remote_port].rect = w->add_rect(0.29f, 0.18f, 0.59f, 0.27f, kind_long_text, "2502");
    // What the user entered the last time the window was open (the
    // defaults before), then what "netplay.cfg" says where it changed
    // since.
    set_field(w, slot_my_port, netplay_entries.my_port);
    if (netplay_entries.player_name[0])
        set_field(w, slot_player_name, netplay_entries.player_name);
    set_field(w, slot_remote_address, netplay_entries.remote_address);
    set_field(w, slot_remote_port, netplay_entries.remote_port);
    w->state[slot_shown_port].integer = -1;
    take_config(w);

    w->state[slot_host_button].rect = w->add_rect(-0.17f, 0.37f, 0.59f, 0.48f, kind_push_button, host_text);
    if (gui_rect* r = w->add_rect(-0.63f, 0.37f, -0.2f, 0.48f, kind_latching_button, "Publish my IP")) {
        r->set_flag(flag_on, netplay_program_session().publish_ip);
        w->state[slot_publish].rect = r;
    }
    w->state[slot_join_button].rect = w->add_rect(-0.17f, 0.02f, 0.59f, 0.14f, kind_push_button, join_text);
    w->add_rect(-0.59f, -0.18f, 0.59f, 0.0f, kind_label, "Note: If you are using a router make sure UPnP is enabled !");
    if (gui_window* list = w->add_window()) {
        list->create(-0.59f, -0.94f, 0.59f, -0.2f, style_list, true);
        w->state[slot_session_list].window = list;
    }
    w->state[slot_find].rect = w->add_rect(-0.59f, 0.02f, -0.2f, 0.14f, kind_push_button, "Find sessions");

    show_session_state(w, netplay_flags.session_active != 0);
    show_place(w);
    w->custom_draw = 1;
    // The downloaded list arrives on a worker; each tick takes it over.
    w->wants_tick = 1;
}

// The rows of a downloaded list into the list and the table, at most 255.
void show_session_rows(gui_window* w, const std::vector<netplay_session_row>& rows) {
    gui_window* list = w->state[slot_session_list].window;
    if (list)
        list->clear_list();
    netplay_session_table_count = 0;
    for (const netplay_session_row& row : rows) {
        if (netplay_session_table_count >= netplay_table_capacity)
            break;
        netplay_table_row& t = netplay_session_table[netplay_session_table_count++];
        plat::copy_bounded(t.address, row.address);
        plat::copy_bounded(t.port, row.port);
        if (list)
            list->add_list_item(row.text);
    }
}

void show_no_server(gui_window* w) {
    netplay_session_table_count = 0;
    if (gui_window* list = w->state[slot_session_list].window) {
        list->clear_list();
        list->add_list_item(netplay_no_server_text);
    }
}

// A host or join the session refused: the half-made session closed, and
// the user told why in the message box, over this window.
void refused_start() {
    char why[192];
    plat::copy_bounded(why, netplay_program_session().start_problem());
    netplay_close();
    show_message_dialog("Netplay session", why[0] ? why : "The session could not be started.", true);
}

void on_click(gui_window* w) {
    remember_entries(w);
    const bool active = netplay_flags.session_active != 0;
    if (w->clicked_text_is(host_text) && !active) {
        if (!netplay_start(true, field_text(w, slot_player_name), field_text(w, slot_remote_address),
                           field_text(w, slot_my_port)))
            refused_start();
    } else if (w->clicked_text_is(join_text) && !active) {
        if (!netplay_start(false, field_text(w, slot_player_name), field_text(w, slot_remote_address),
                           field_text(w, slot_remote_port)))
            refused_start();
    } else if (w->clicked_text_is(close_text) && active) {
        netplay_close();
        plat::copy_bounded(status_text, "Session is closed");
    } else if (w->clicked_text_is("Find sessions")) {
        // Downloaded off the window's thread; the rows come with a later
        // tick. Without a server the list says so.
        if (!netplay_request_session_list())
            show_no_server(w);
    }
    if (const gui_rect* publish = w->state[slot_publish].rect)
        netplay_program_session().publish_ip = publish->flag(flag_on);
}

void on_session_row(gui_window* w) {
    gui_window* list = w->state[slot_session_list].window;
    if (!list || w->clicked_window() != list)
        return;
    const int32_t i = list->get_selected_index();
    if (i < 0 || i >= netplay_table_capacity || i >= netplay_session_table_count)
        return;
    if (gui_rect* r = w->state[slot_remote_address].rect)
        r->set_text(netplay_session_table[i].address);
    if (gui_rect* r = w->state[slot_remote_port].rect)
        r->set_text(netplay_session_table[i].port);
    remember_entries(w);
}

}  // namespace

const char* (*netplay_login_name)() = system_login_name;

int32_t netplay_dialog(gui_window* window, int32_t message) {
    switch (message) {
    case msg_build: build(window); return 1;
    case msg_click: on_click(window); return 1;
    case msg_draw: {
        const bool active = netplay_flags.session_active != 0;
        if ((active ? 1 : 0) != window->state[slot_shown_state].integer)
            show_session_state(window, active);
        show_place(window);
        return 1;
    }
    case msg_tick: {
        std::vector<netplay_session_row> rows;
        if (netplay_take_session_list(rows))
            show_session_rows(window, rows);
        remember_entries(window);
        return 1;
    }
    case msg_shown_again:
        // Shown again as it was left, with what "netplay.cfg" says now
        // and the session's state.
        take_config(window);
        show_session_state(window, netplay_flags.session_active != 0);
        show_place(window);
        return 1;
    case msg_closed: remember_entries(window); return 1;
    case msg_child_clicked: on_session_row(window); return 1;
    default: return 0;
    }
}
