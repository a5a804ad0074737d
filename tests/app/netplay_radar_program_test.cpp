// The radar while a peer takes the own boat away, in the program's own
// loop on Isle with the Launch. The program hosts a session and a peer (a
// second session on loopback, as another copy plays it) joins. While the
// radar shows (its window opened with R, the power panel with its radar
// screen hung before the camera with P, or its window open while the
// simulation is frozen with F12) the peer sends a boat list, which
// replaces every boat, the own boat with them; then, the user having
// boarded a boat of the list with Tab, the removal of boat 1, the own
// boat. In a last run the program joins a session the peer hosts, with
// the radar window and the panel up: the join's reset takes the boats and
// the host's list follows. After each the program goes on drawing the
// radar over the boats that are left, measured from where the own boat
// was last seen. Each run is a child process of its own: a read of a
// freed boat ends it under the sanitizers.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <ostream>
#include <string>

#include "app/app.h"
#include "app/gps_world.h"
#include "app/radar_world.h"
#include "app/world_boats.h"
#include "app/world_state.h"
#include "boats/boat.h"
#include "core/clock.h"
#include "core/netplay_flags.h"
#include "core/options.h"
#include "graphics/d3d_app.h"
#include "gui/gui.h"
#include "instruments/gps.h"
#include "instruments/panel.h"
#include "instruments/radar.h"
#include "netplay/netplay.h"
#include "netplay/netplay_session.h"
#include "netplay/netplay_wire.h"
#include "platform/text.h"
#include "platform/window.h"
#include "scene/scene.h"
#include "tests/support/gui_events.h"
#include "tests/support/program.h"
#include "world/floater.h"

namespace {

constexpr int width = 640, height = 480;
constexpr float pi = 3.14159265f;
constexpr float nm = 1852.0f;

program_test::loop main_loop{program_test::on_quit::drop};

// Generous bounds (frames) on waits for the network and for a window or a
// panel to show: each ends as soon as the awaited thing happens.
constexpr int network_frames = 100000;
constexpr int show_frames = 3000;
// How long a join may take, ms (the most "netplay.cfg" allows).
constexpr uint32_t join_timeout_ms = 120000;

// A key pressed and released, as SDL delivers it.
void press_key(SDL_Scancode sc) {
    gui_events::pusher in;
    in.window_id = SDL_GetWindowID(plat::sdl_window(main_window));
    in.press_key(sc);
}

// How the radar shows while the boats go.
enum class radar_shown { window, panel, frozen_window, window_and_panel };

bool radar_window_up() {
    const gui_window* w = program_test::find_window(radar_dialog);
    return w && w->visible;
}

// The panel set's radar screen, in range before the camera.
bool panel_radar_up() {
    if (open_panel != 1 || !scene.panel_frame.enabled)
        return false;
    const panel& p = scene.panel;
    for (int32_t s = 0; s < p.screen_count && s < panel_max_screens; ++s) {
        const int32_t i = p.screen_item[s];
        if (p.screens[s] && p.screens[s]->handler == radar_dialog && i >= 0 && i < panel_max_items &&
            p.items[i].item_frame && p.items[i].item_frame->in_range)
            return true;
    }
    return false;
}

// The radar drew in a frame from now on (draw_radar marks it; a render of
// a new top view clears the mark before the frame draws again).
bool radar_drawn_again(int max_frames = show_frames) {
    radar_state.drawn = 0;
    return main_loop.run_until([] { return radar_state.drawn != 0; }, max_frames);
}

// The radar's range (nm) and bearing (whole degrees) of target i as its
// data column shows them; false when it shows none.
bool target_range_bearing(int32_t i, float* range, int* bearing) {
    char lines[radar_data_lines][radar_line_size] = {};
    return radar_target_texts(i, lines) && std::sscanf(lines[1], "RNG %f nm", range) == 1 &&
           std::sscanf(lines[2], "BRG %d~", bearing) == 1;
}

// Target i shows at the range and bearing of the world point `at` from
// `seen`, where the own boat was last seen (a boat at rest drifts a few
// metres: a tenth of a mile and two degrees of play).
void expect_target(std::string& failures, const char* when, int32_t i, const vec3& seen) {
    float p[3] = {};
    float range = 0;
    int bearing = 0;
    if (!get_boat_position(i, p) || !target_range_bearing(i, &range, &bearing)) {
        failures += std::string(when) + ": the radar shows no target " + std::to_string(i + 1) + "\n";
        return;
    }
    const float dx = p[0] - seen.x, dz = p[2] - seen.z;
    const float want_range = std::sqrt(dx * dx + dz * dz) / nm;
    int want_bearing = static_cast<int>(std::atan2(dx, dz) * 180.0f / pi);
    want_bearing = (want_bearing + 360) % 360;
    const int off = std::abs(((bearing - want_bearing) % 360 + 540) % 360 - 180);
    if (std::fabs(range - want_range) > 0.15f || off > 2)
        failures += std::string(when) + ": target " + std::to_string(i + 1) + " at " + std::to_string(range) +
                    " nm, " + std::to_string(bearing) + " degrees; from where the own boat was seen it lies at " +
                    std::to_string(want_range) + " nm, " + std::to_string(want_bearing) + " degrees\n";
}

// Boat i at rest at world (x, z), anchored.
void set_out(int32_t i, float x, float z) {
    boat* b = get_boat(i);
    if (!b)
        return;
    b->halt();
    program_test::place_boat(i, x, z, 0.0f);
    b->throttle = b->throttle_left = b->throttle_right = 0.0f;
    b->anchored = 1;
}

vec3 own_place() {
    return scene.own_boat && scene.own_boat->body_frame ? scene.own_boat->body_frame->world_position() : vec3{};
}

// The Launch sailing on Isle with a second Launch 1 nm north, the radar's
// world and the GPS's installed as the program installs them.
bool sail(std::string& failures) {
    if (!program_test::open_window("radar and peers", width, height, failures))
        return false;
    gui_root.init();
    install_gps_world();
    install_radar_world();
    program_test::prepare_loop(true);  // the water's pictures too: boats' panels draw in the reflection
    options.show_the_news = 0;
    program_test::select_start({.boat = "Launch", .row = 430});
    if (!scene.start_sailing() || !scene.own_boat) {
        failures += "the cruise did not start\n";
        return false;
    }
    add_boat("Launch", false);
    if (get_boat_count() != 2) {
        failures += "no second boat\n";
        return false;
    }
    messages_enabled = true;
    time_scale = 1.0f;
    time_of_day = 12.0f;
    set_wind(0.0f, 0.0f);
    const vec3 own = own_place();
    set_out(0, own.x, own.z);
    set_out(1, own.x, own.z + nm);
    netplay_program_session().bind_address = "127.0.0.1";
    netplay_program_session().publish_ip = false;
    // A join on a busy machine may take long: the program waits for it.
    std::ofstream("netplay.cfg") << "connect_timeout_ms=" << join_timeout_ms << "\n";
    return true;
}

// The radar put up as the user does.
bool show_radar(std::string& failures, radar_shown how) {
    if (how != radar_shown::panel) {
        press_key(SDL_SCANCODE_R);
        if (!main_loop.run_until(radar_window_up, show_frames)) {
            failures += "R opened no radar window\n";
            return false;
        }
    }
    if (how == radar_shown::panel || how == radar_shown::window_and_panel) {
        press_key(SDL_SCANCODE_P);
        if (!main_loop.run_until(panel_radar_up, show_frames)) {
            failures += "P hung no panel with a radar screen in view\n";
            return false;
        }
    }
    if (how == radar_shown::frozen_window) {
        press_key(SDL_SCANCODE_F12);
        if (!main_loop.run_until([] { return time_scale == 0.0f; }, show_frames)) {
            failures += "F12 froze nothing\n";
            return false;
        }
    }
    if (!radar_drawn_again()) {
        failures += "the radar never drew\n";
        return false;
    }
    return true;
}

// The peer's boat list: a Launch 1 nm east of `at` and one 1 nm south.
netplay_msg_boat_list list_around(const vec3& at) {
    netplay_msg_boat_list l;
    l.count = 2;
    std::strcpy(l.names[0], "Launch");
    std::strcpy(l.names[1], "Launch");
    l.east[0] = at.x + nm;
    l.north[0] = at.z;
    l.east[1] = at.x;
    l.north[1] = at.z - nm;
    return l;
}

// The program hosts; the peer joins, sends a boat list and, once the user
// boarded its first boat, removes boat 1 (the own boat).
void peer_takes_the_own_boat(std::string& failures, radar_shown how) {
    if (!sail(failures))
        return;
    if (!netplay_start(true, "Ann", "", "0")) {
        failures += "no session\n";
        return;
    }
    netplay_session peer;
    peer.bind_address = "127.0.0.1";
    peer.publish_ip = false;
    peer.join_timeout_ms = join_timeout_ms;
    const std::string port = std::to_string(netplay_program_session().bound_port());
    if (!peer.start(false, "Peer", "127.0.0.1", port.c_str()) ||
        !main_loop.run_until(
            [&] {
                peer.service();
                return peer.active() && netplay_player_count == 2;
            },
            network_frames)) {
        failures += "the peer never joined\n";
        return;
    }
    if (!show_radar(failures, how))
        return;

    // The boat list replaces every boat.
    const vec3 seen = own_place();
    peer.send(0, list_around(seen));
    if (!main_loop.run_until(
            [&] {
                peer.service();
                return scene.own_boat == nullptr && get_boat_count() == 2;
            },
            network_frames)) {
        failures += "the peer's boat list never arrived\n";
        return;
    }
    CHECK(radar_drawn_again());
    CHECK(radar_window_up() || how == radar_shown::panel);
    CHECK(how != radar_shown::panel || panel_radar_up());
    expect_target(failures, "after the boat list", 1, seen);

    // Tab boards the first boat of the list (the frozen simulation runs
    // again for it, so that the GPS sees the boat, and stops again).
    if (how == radar_shown::frozen_window)
        press_key(SDL_SCANCODE_F12);
    press_key(SDL_SCANCODE_TAB);
    if (!main_loop.run_until([] { return scene.own_boat != nullptr && time_scale > 0.0f; }, show_frames)) {
        failures += "Tab boarded no boat\n";
        return;
    }
    set_out(0, own_place().x, own_place().z);
    const vec3 boarded = own_place();
    // The GPS follows the boarded boat.
    CHECK(main_loop.run_until(
        [&] {
            peer.service();
            return std::fabs(gps_state.previous_position.x - boarded.x) < 1.0f &&
                   std::fabs(gps_state.previous_position.z - boarded.z) < 1.0f;
        },
        show_frames));
    if (how == radar_shown::frozen_window) {
        press_key(SDL_SCANCODE_F12);
        CHECK(main_loop.run_until([] { return time_scale == 0.0f; }, show_frames));
    }

    // The removal of boat 1 takes the own boat.
    const vec3 last = own_place();
    netplay_msg_boat_change removal;
    removal.add = 0;
    removal.remove_index = 0;
    peer.send(0, removal);
    if (!main_loop.run_until(
            [&] {
                peer.service();
                return scene.own_boat == nullptr && get_boat_count() == 1;
            },
            network_frames)) {
        failures += "the peer's removal never arrived\n";
        return;
    }
    CHECK(radar_drawn_again());
    expect_target(failures, "after the removal", 0, last);
    peer.close();
    netplay_close();
    program_test::close_program();
}

// The peer hosts; the program joins with the radar window and the panel
// up. The join's reset takes the boats and the host's list brings its own.
void join_with_the_radar_up(std::string& failures) {
    if (!sail(failures))
        return;
    if (!show_radar(failures, radar_shown::window_and_panel))
        return;
    netplay_session host;
    host.bind_address = "127.0.0.1";
    host.publish_ip = false;
    if (!host.start(true, "Host", "", "0")) {
        failures += "the peer cannot host\n";
        return;
    }
    const vec3 seen = own_place();
    const std::string port = std::to_string(host.bound_port());
    if (!netplay_start(false, "Ann", "127.0.0.1", port.c_str())) {
        failures += "no join\n";
        return;
    }
    // The host sends its list as soon as the newcomer is its player.
    bool sent = false;
    if (!main_loop.run_until(
            [&] {
                host.service();
                if (!sent && host.player_count() == 2) {
                    int32_t joiner = 0;
                    for (int32_t k = 0; k < max_netplay_players; ++k)
                        if (host.players()[k].id != 0 && host.players()[k].id != host.local_id())
                            joiner = host.players()[k].id;
                    sent = joiner != 0 && host.send(joiner, list_around(seen));
                }
                return sent && netplay_flags.session_active && scene.own_boat == nullptr &&
                       get_boat_count() == 2;
            },
            network_frames)) {
        failures += std::string("the join never took the host's boats; status \"") + status_text + "\"\n";
        return;
    }
    CHECK(radar_drawn_again());
    CHECK(radar_window_up() && panel_radar_up());
    expect_target(failures, "after the join", 1, seen);
    netplay_close();
    host.close();
    program_test::close_program();
}

struct shown_case {
    const char* name;
    radar_shown how;
};

void PrintTo(const shown_case& c, std::ostream* out) { *out << c.name; }

class NetplayRadarProgram : public ::testing::TestWithParam<shown_case> {};

TEST_P(NetplayRadarProgram, APeersBoatListAndRemovalOfTheOwnBoatLeaveTheRadarDrawing) {
    const radar_shown how = GetParam().how;
    EXPECT_EQ(program_test::run_in_folder(
                  {"boats/Launch", "scenery/Isle", "models", "sounds", "weapons", "panels", "instruments"},
                  [how](std::string& failures) { peer_takes_the_own_boat(failures, how); }, true),
              "");
}

INSTANTIATE_TEST_SUITE_P(Shown, NetplayRadarProgram,
                         ::testing::Values(shown_case{"RadarWindow", radar_shown::window},
                                           shown_case{"RadarPanel", radar_shown::panel},
                                           shown_case{"RadarWindowFrozen", radar_shown::frozen_window}),
                         [](const ::testing::TestParamInfo<shown_case>& i) { return std::string(i.param.name); });

TEST(NetplayRadarJoin, TheJoinsResetAndTheHostsListLeaveTheRadarDrawing) {
    EXPECT_EQ(program_test::run_in_folder(
                  {"boats/Launch", "scenery/Isle", "models", "sounds", "weapons", "panels", "instruments"},
                  join_with_the_radar_up, true),
              "");
}

}  // namespace
