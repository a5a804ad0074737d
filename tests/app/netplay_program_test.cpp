// Copies of the program sail together over the network on 127.0.0.1: each
// runs in its own child process with the real window, device and main
// loop. The host sails Isle with two Launch boats; the second copy joins,
// takes the host's boat list and boards the second boat. Each measures its
// view of the other's boat for a simulated minute, and the test holds the
// speed and heading each shows against the sender's own. Each fires once
// and sees the other's shell. Then the host leaves: the second copy hosts
// on and a third copy joins it. Every wait is on what the copies report.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "app/gps_world.h"
#include "app/radar_world.h"
#include "app/status_world.h"
#include "app/world_boats.h"
#include "app/world_state.h"
#include "boats/boat.h"
#include "boats/weapon.h"
#include "core/clock.h"
#include "core/log.h"
#include "core/options.h"
#include "graphics/d3d_app.h"
#include "gui/gui.h"
#include "instruments/radar.h"
#include "netplay/netplay.h"
#include "netplay/netplay_session.h"
#include "platform/messages.h"
#include "platform/text.h"
#include "platform/timing.h"
#include "platform/window.h"
#include "scene/scene.h"
#include "scenery/catalog.h"
#include "state/world_link.h"
#include "tests/support/gui_events.h"
#include "tests/support/program.h"
#include "tests/support/temp_dir.h"
#include "windows/menu_bar.h"
#include "windows/netplay_dialog.h"

namespace fs = std::filesystem;

namespace {

pid_t spawn(const std::function<void(std::string&)>& fn, const std::string& report) {
    pid_t pid = fork();
    if (pid == 0) {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        setenv("ALSOFT_DRIVERS", "null", 1);
        std::string failures;
        fn(failures);
        std::ofstream(report) << failures;
        std::fflush(nullptr);
        _exit(0);
    }
    return pid;
}

void loop_pass() {
    plat::message msg;
    if (plat::peek_message(msg)) {
        plat::dispatch_message(msg);
        return;
    }
    run_frame();
}

// The longest pass of the main loop so far (ms), for a report.
uint32_t longest_pass_ms = 0;

// Runs the main loop until done() holds or max_ms passed.
bool run_until(const std::function<bool()>& done, uint32_t max_ms) {
    const uint32_t start = plat::tick_count();
    while (!done()) {
        if (plat::tick_count() - start > max_ms)
            return false;
        const uint32_t before = plat::tick_count();
        loop_pass();
        longest_pass_ms = std::max(longest_pass_ms, plat::tick_count() - before);
    }
    return true;
}

// Whether the copies sail with the radar up (QX_TEST_RADAR_UP).
bool radar_up() {
    const char* up = std::getenv("QX_TEST_RADAR_UP");
    return up && *up && std::strcmp(up, "0") != 0;
}

// The parts of the program folder each copy's folder gets: with the radar
// up, the panels and instruments as well (the Launch's own panel and the
// power panel carry a radar screen).
std::vector<const char*> copied_content() {
    std::vector<const char*> parts{"boats/Launch", "scenery/Isle", "models", "sounds", "weapons"};
    if (radar_up()) {
        parts.push_back("panels");
        parts.push_back("instruments");
    }
    return parts;
}

// The program sailing Isle in a window of width x height (small: the
// copies draw nothing the test looks at, but the windows of those a user
// drives), with the status line drawn where asked.
bool open_program(std::string& failures, int width = 96, int height = 64, bool status_line = false) {
    if (!plat::video_init()) {
        failures += "no video\n";
        return false;
    }
    windowed = 1;
    display_settings = display_mode{};
    display_settings.width = static_cast<uint32_t>(width);
    display_settings.height = static_cast<uint32_t>(height);
    main_window = plat::create_window("netplay", 0, 0, width, height, window_proc);
    if (!main_window || !init_d3d(true)) {
        failures += "no device\n";
        return false;
    }
    gui_root.init();
    // The status line and message log drawn over the view, which take the
    // status and message texts into the log, as the program draws them.
    if (status_line)
        install_status_world();
    list_sceneries();
    list_boats();
    frame_sleep_ms = 5;
    options.use_boat_lod = 0;
    plat::copy_bounded(start_scenery_name, "Isle");
    plat::copy_bounded(start_boat_name, "Launch");
    start_map_column = 512;
    start_map_row = 440;
    messages_enabled = true;
    // Three simulated seconds a second: the minute of sailing takes a third
    // of the frames. Nothing here looks at reflections or particles.
    time_scale = 3.0f;
    options.show_reflections = 0;
    options.show_particles = 0;
    netplay_program_session().bind_address = "127.0.0.1";
    netplay_program_session().publish_ip = false;
    if (!scene.start_sailing())
        return false;
    // QX_TEST_RADAR_UP set: the copy sails with the radar window open and
    // the power panel, whose screen shows the radar too, before the camera,
    // the GPS and the radar connected as the program connects them, so that
    // the boat lists and the join's reset of the run meet a drawn radar.
    if (radar_up()) {
        install_gps_world();
        install_radar_world();
        gui_root.toggle_dialog(radar_dialog);
        select_panel(1);
    }
    return true;
}

bool wait_for_file(const std::string& path, uint32_t max_ms) {
    return run_until([&] { return fs::exists(path); }, max_ms);
}

// What a copy writes for the test: one line per frame of "column row
// speed heading", the floats' bit patterns in hex, so that the test can
// find the frame in which the sender sent the state that another copy
// shows (the position is the state's, taken to the last bit).
struct record {
    uint32_t column = 0, row = 0, speed = 0, heading = 0;
};

std::string record_line(float column, float row, float speed, float heading) {
    char line[64];
    std::snprintf(line, sizeof line, "%08x %08x %08x %08x\n", std::bit_cast<uint32_t>(column),
                  std::bit_cast<uint32_t>(row), std::bit_cast<uint32_t>(speed), std::bit_cast<uint32_t>(heading));
    return line;
}

std::vector<record> read_records(const std::string& path) {
    std::vector<record> out;
    std::ifstream in(path);
    record r;
    while (in >> std::hex >> r.column >> r.row >> r.speed >> r.heading)
        out.push_back(r);
    return out;
}

// Writes a file under a temporary name, then renames it: a copy that waits
// for it never reads half of it.
void publish(const std::string& path, const std::string& text) {
    std::ofstream(path + ".tmp") << text;
    fs::rename(path + ".tmp", path);
}

// Whether the message log over the 3D view (drawn with the status line)
// holds the line.
bool in_log(const char* text) {
    for (int k = 0; k < message_log_filled; ++k)
        if (std::strlen(message_log[k]) > 9 && std::strcmp(message_log[k] + 9, text) == 0)
            return true;
    return false;
}

// Whether the status text, or the message log the status line takes it
// into, holds a line that contains part.
bool shown(const char* part) {
    if (std::strstr(status_text, part))
        return true;
    for (int k = 0; k < message_log_filled; ++k)
        if (std::strstr(message_log[k], part))
            return true;
    return false;
}

// The log's network lines, for a report.
std::string netplay_log() {
    std::string out;
    const std::string text(log_text, strnlen(log_text, sizeof log_text));
    size_t pos = 0;
    while (pos < text.size() && out.size() < 12000) {
        size_t nl = text.find('\n', pos);
        if (nl == std::string::npos)
            nl = text.size();
        const std::string line = text.substr(pos, nl - pos);
        if (line.find("netplay") != std::string::npos || line.find("game") != std::string::npos ||
            line.find("ession") != std::string::npos)
            out += "  log: " + line + "\n";
        pos = nl + 1;
    }
    return out;
}

// A join that ended without a session ("Connection failed ..." or
// "Connection refused ..."): the copy waits no longer.
bool join_failed() {
    return netplay_flags.session_active == 0 && std::strncmp(status_text, "Connection ", 11) == 0;
}

// The other player's id in the table.
int32_t other_player() {
    for (const auto& p : netplay_players)
        if (p.id != 0 && p.id != netplay_program_session().local_id())
            return p.id;
    return 0;
}

// Generous bounds on waits for what another copy does: they end as soon as
// the awaited thing happens and fail only when it never does. A wait may
// span another copy's whole start (a host waits for a joiner that is still
// loading the scenery), minutes on two busy cores.
constexpr uint32_t wait_ms = 600000;
// Simulated seconds of sailing that each copy measures.
constexpr float measured_seconds = 60.0f;

// A minute of sailing in simulated time: each frame, the own boat's state
// as the copy sends it, and this copy's view of the peer's boat once the
// boat has taken the peer's latest state (its received position with the
// speed and heading the copy shows, as the radar reads them). The view's
// distance from the received position stays within reach.
void measure(std::string& failures, const std::string& dir, const std::string& who, int own_index, int peer_index,
             int32_t peer_id) {
    std::string own_text, view_text;
    float simulated = 0.0f, worst_gap = 0.0f;
    int viewed = 0;
    bool kept = true;
    CHECK(run_until([&] {
        const boat* own = get_boat(own_index);
        const boat* peer = get_boat(peer_index);
        if (!own || !peer || scene.own_boat != own) {
            kept = false;
            return true;
        }
        // The own boat stays this copy's; the peer's boat follows the peer
        // (a pause of more than 3 s between its states on a busy machine
        // hands it to this copy for a while: no view is taken then).
        kept = kept && own->owner_id == 0;
        float c = 0, r = 0;
        own->map_position(&c, &r);
        own_text += record_line(c, r, own->speed, own->heading);
        // A boat whose next state is late (over a second on a busy
        // machine) holds still, at no speed: no view is taken then either.
        if (peer->owner_id == peer_id && peer->animation && !peer->remote.fresh &&
            peer->remote.held_s <= remote_hold_s) {
            view_text += record_line(peer->remote.map_x, peer->remote.map_y, peer->speed, peer->heading);
            peer->map_position(&c, &r);
            worst_gap = std::max(worst_gap, std::hypot(c - peer->remote.map_x, r - peer->remote.map_y) *
                                                get_map_cell_size());
            ++viewed;
        }
        simulated += sim_step;
        return simulated >= measured_seconds;
    }, wait_ms * 3));
    CHECK(kept);
    CHECK(viewed > 0);
    // A boat at 10 m/s covers 3 m between two states of a copy at time
    // scale 1; the bound catches a view that runs off or stands still.
    CHECK(worst_gap < 50.0f);
    if (!(worst_gap < 50.0f))
        failures += who + ": the view of the peer's boat was " + std::to_string(worst_gap) + " m off its state\n";
    publish(dir + "/" + who + "_own", own_text);
    publish(dir + "/" + who + "_view", view_text);
}

// Once both copies measured: fires the own boat's first station as the
// Backspace key does, and watches the peer's boat here fire its shell,
// which the peer's state tells (the peer may fire first, while this copy
// still waits).
void exchange_fire(std::string& failures, const std::string& dir, const std::string& who,
                   const std::string& other, int peer_index) {
    bool saw = false;
    auto look = [&] {
        const boat* peer = get_boat(peer_index);
        saw = saw || (peer && peer->current_station == 1 && peer->stations[0] && peer->stations[0]->launched);
    };
    CHECK(run_until([&] {
        look();
        return fs::exists(dir + "/" + other + "_view");
    }, wait_ms * 3));
    boat* own = scene.own_boat;
    CHECK(own && own->store_count >= 1);
    if (!own || own->store_count < 1)
        return;
    own->current_station = 1;
    own->on_key(plat::wm::keydown, plat::vk::back);
    CHECK(own->stations[0] && own->stations[0]->launched);
    // The shot goes out on one state, and states travel unreliably: on a
    // loaded machine the connection's throttle drops some. Until the peer
    // saw a shell, this copy fires again whenever its shell is back in the
    // barrel. Nobody leaves before both saw one.
    bool published = false;
    CHECK(run_until([&] {
        look();
        if (saw && !published) {
            publish(dir + "/" + who + "_saw_shell", "");
            published = true;
        }
        const bool peer_saw = fs::exists(dir + "/" + other + "_saw_shell");
        if (!peer_saw && own->stations[0] && !own->stations[0]->launched)
            own->on_key(plat::wm::keydown, plat::vk::back);
        return published && peer_saw;
    }, wait_ms * 2));
}

void host(std::string& failures, const std::string& dir) {
    if (!open_program(failures))
        return;
    add_boat("Launch", true);
    CHECK(scene.boat_count == 2);
    CHECK(board_boat(0));
    CHECK(netplay_start(true, "Ann", "", "0"));
    CHECK(std::strcmp(status_text, "Session is active you are the host") == 0);
    publish(dir + "/port", std::to_string(netplay_program_session().bound_port()));
    if (scene.own_boat)
        scene.own_boat->throttle = 100.0f;
    // The joiner appears, takes the list and sails boat 2.
    if (!run_until([] { return netplay_player_count == 2; }, wait_ms)) {
        failures += std::string("nobody joined; status \"") + status_text + "\"\n";
        return;
    }
    const int32_t joiner = other_player();
    CHECK(joiner != 0 && netplay_find_player_name(joiner) &&
          std::strcmp(netplay_find_player_name(joiner), "Bob") == 0);
    if (!run_until([&] {
            const boat* b = get_boat(1);
            return scene.boat_count == 2 && b && b->owner_id == joiner;
        }, wait_ms)) {
        failures += "the joiner's boat never followed the joiner\n" + netplay_log();
        return;
    }
    measure(failures, dir, "ann", 0, 1, joiner);
    exchange_fire(failures, dir, "ann", "bob", 1);
    // The host leaves; the joiner hosts on.
    netplay_close();
    CHECK(netplay_player_count == 0);
}

void join(std::string& failures, const std::string& dir) {
    if (!open_program(failures, 96, 64, true))
        return;
    if (!wait_for_file(dir + "/port", wait_ms)) {
        failures += "no port\n";
        return;
    }
    std::string port;
    std::ifstream(dir + "/port") >> port;
    CHECK(netplay_start(false, "Bob", "127.0.0.1", port.c_str()));
    if (!run_until([] { return netplay_flags.session_active != 0 || join_failed(); }, wait_ms) || join_failed()) {
        failures += "not joined at port " + port + "; status \"" + status_text + "\"; longest pass " +
                    std::to_string(longest_pass_ms) + " ms\n" + netplay_log();
        return;
    }
    // The login, maybe already with the reason the own boats go (when the
    // join completed inside a frame).
    CHECK(shown("Session is active you are logged in"));
    const int32_t host_id = other_player();
    CHECK(netplay_find_player_name(host_id) && std::strcmp(netplay_find_player_name(host_id), "Ann") == 0);
    // The host's boat list replaces this copy's own boat, and the status
    // line says so.
    bool told = false;
    CHECK(run_until([&] {
        told = told || shown("the host's boats replace yours");
        return scene.boat_count == 2 && netplay_flags.received[14] == 0;
    }, wait_ms));
    CHECK(told);
    CHECK(board_boat(1));
    if (scene.own_boat)
        scene.own_boat->throttle = 100.0f;
    if (!run_until([&] {
            const boat* b = get_boat(0);
            return b && b->owner_id == host_id;
        }, wait_ms)) {
        failures += "the host's boat never followed the host\n" + netplay_log();
        return;
    }
    measure(failures, dir, "bob", 1, 0, host_id);
    exchange_fire(failures, dir, "bob", "ann", 0);
    // The host leaves: this copy hosts, and the host's boat returns to
    // local control.
    CHECK(run_until([] { return netplay_is_host() && in_log("Ann has left the game"); }, wait_ms));
    CHECK(netplay_player_count == 1);
    CHECK(run_until([] {
        const boat* b = get_boat(0);
        return b && b->owner_id == 0;
    }, wait_ms));
    publish(dir + "/bob_port", std::to_string(netplay_program_session().bound_port()));
    // A third copy joins the new host and takes its scene.
    // (The third copy says when it is done, also when its join failed.)
    const auto cy_joined = [] { return netplay_player_count == 2 && in_log("Cy has joined the game"); };
    const std::string cy_done = dir + "/cy_done";
    if (!run_until([&] { return cy_joined() || fs::exists(cy_done); }, wait_ms) || !cy_joined())
        failures += "Cy never joined; longest pass " + std::to_string(longest_pass_ms) + " ms\n" + netplay_log();
    CHECK(wait_for_file(cy_done, wait_ms));
    netplay_close();
}

void late_join_steps(std::string& failures, const std::string& dir) {
    if (!open_program(failures))
        return;
    std::string port;
    std::ifstream(dir + "/bob_port") >> port;
    CHECK(netplay_start(false, "Cy", "127.0.0.1", port.c_str()));
    if (!run_until([] { return netplay_flags.session_active != 0 || join_failed(); }, wait_ms) ||
        join_failed()) {
        failures += "not joined at port " + port + "; status \"" + status_text + "\"; longest pass " +
                    std::to_string(longest_pass_ms) + " ms\n" + netplay_log();
        return;
    }
    const int32_t bob = other_player();
    CHECK(netplay_find_player_name(bob) && std::strcmp(netplay_find_player_name(bob), "Bob") == 0);
    CHECK(run_until([] { return scene.boat_count == 2 && netplay_flags.received[14] == 0; }, wait_ms));
    // Bob's boat sails here as Bob sends it.
    CHECK(run_until([&] {
        const boat* b = get_boat(1);
        return b && b->owner_id == bob && b->animation;
    }, wait_ms));
    netplay_close();
}

void late_join(std::string& failures, const std::string& dir) {
    late_join_steps(failures, dir);
    publish(dir + "/cy_done", "");
}

// Pairs each view of a sender's boat with the frame in which the sender
// sent that state: the speed and heading shown agree with the sender's own
// to the last bit the state carries.
void expect_views_agree(const std::string& dir, const std::string& sender, const std::string& viewer) {
    const std::vector<record> own = read_records(dir + "/" + sender + "_own");
    const std::vector<record> view = read_records(dir + "/" + viewer + "_view");
    // A slow boat can stay in one position (to the last bit) for a few
    // frames while its speed changes: any of them may be the one sent.
    std::multimap<std::pair<uint32_t, uint32_t>, record> sent;
    for (const record& r : own)
        sent.insert({{r.column, r.row}, r});
    // A slow boat may also have stood at its first and last positions of
    // the minute just before or after it, at another speed: a view there
    // may show a state from outside the minute and pairs with nothing.
    const auto at_edge = [&](const record& v) {
        return !own.empty() && ((v.column == own.front().column && v.row == own.front().row) ||
                                (v.column == own.back().column && v.row == own.back().row));
    };
    int paired = 0, moving = 0, mismatched = 0;
    for (const record& v : view) {
        const auto [first, last] = sent.equal_range({v.column, v.row});
        if (first == last || at_edge(v))
            continue;  // a state sent before or after the sender's minute
        ++paired;
        const float speed = std::bit_cast<float>(v.speed);
        moving += std::fabs(speed) > 1.0f ? 1 : 0;
        bool agrees = false, standing = std::fabs(speed) < 1.0f;
        for (auto it = first; it != last && !agrees; ++it) {
            agrees = it->second.speed == v.speed && it->second.heading == v.heading;
            standing = standing && std::fabs(std::bit_cast<float>(it->second.speed)) < 1.0f;
        }
        // A boat standing nearly still (rocking back and forth at a few
        // tenths of a metre a second) comes back to its positions to the
        // last bit: a state sent before or after the minute can then fall
        // on a position of the minute without being one of its states.
        if (!agrees && standing)
            continue;
        if (!agrees && ++mismatched <= 5)
            ADD_FAILURE() << viewer << " shows " << sender << "'s boat at " << speed << " m/s, heading "
                          << std::bit_cast<float>(v.heading) << "; it sailed at "
                          << std::bit_cast<float>(first->second.speed) << " m/s, heading "
                          << std::bit_cast<float>(first->second.heading);
    }
    EXPECT_EQ(mismatched, 0) << viewer << " of " << sender;
    // A minute of states (one every 300 ms) of a boat under way.
    EXPECT_GT(paired, 20) << viewer << " of " << sender << ": " << view.size() << " views, " << own.size()
                          << " frames";
    EXPECT_GT(moving, paired / 2) << viewer << " of " << sender;
}

std::string read_report(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Waits for a child without a time limit of its own: the children bound
// every wait of theirs; the outer bound only ends a hung child.
// Waits for a copy to end (killed after max_s); a copy already reaped (it
// ended early, seen by an earlier wait) returns at once.
void reap(pid_t pid, uint32_t max_s) {
    const auto start = std::chrono::steady_clock::now();
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() - start > std::chrono::seconds(max_s)) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// Two copies host and join, sail a minute, fire at each other; the host
// leaves, the joiner hosts on, and a third copy joins it.
TEST(Netplay, CopiesSailTogetherFireAndHandTheSessionOn) {
    testing_support::temp_dir d;
    const fs::path run = QX_RUNTIME_DIR;
    for (const char* sub : copied_content()) {
        fs::create_directories(fs::path(d.path()) / sub);
        fs::copy(run / sub, fs::path(d.path()) / sub, fs::copy_options::recursive);
    }
    const std::string dir = d.path();
    // A join on a busy machine may take long: the copies wait for it.
    std::ofstream(dir + "/netplay.cfg") << "connect_timeout_ms=120000\n";
    const pid_t a = spawn([&](std::string& f) { fs::current_path(dir); host(f, dir); }, d.file("ann.txt"));
    const pid_t b = spawn([&](std::string& f) { fs::current_path(dir); join(f, dir); }, d.file("bob.txt"));
    // The third copy starts once the second hosts.
    pid_t c = 0;
    const auto start = std::chrono::steady_clock::now();
    while (!fs::exists(dir + "/bob_port")) {
        int status = 0;
        if (waitpid(b, &status, WNOHANG) == b || std::chrono::steady_clock::now() - start > std::chrono::minutes(20))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (fs::exists(dir + "/bob_port"))
        c = spawn([&](std::string& f) { fs::current_path(dir); late_join(f, dir); }, d.file("cy.txt"));
    reap(a, 2400);
    reap(b, 2400);
    if (c)
        reap(c, 2400);
    EXPECT_NE(c, 0) << "the second copy never hosted";
    EXPECT_EQ(read_report(d.file("ann.txt")), "");
    EXPECT_EQ(read_report(d.file("bob.txt")), "");
    if (c) {
        EXPECT_EQ(read_report(d.file("cy.txt")), "");
    }
    expect_views_agree(dir, "ann", "bob");
    expect_views_agree(dir, "bob", "ann");
}


// ---- The session found again after its host left, through the windows

// The copies a user drives draw their windows at this size.
constexpr int window_width = 320, window_height = 240;

// The three copies of the run, each ending with a file "<name>_ended":
// a copy waits for the others only while they run.
struct copies {
    std::string dir;
    std::string self;
    bool another_ended() const {
        for (const char* who : {"ann", "bob", "cy"})
            if (self != who && fs::exists(dir + "/" + who + "_ended"))
                return true;
        return false;
    }
    // Runs the loop until done() holds; false when another copy ended
    // first or the bound passed.
    bool wait(const std::function<bool()>& done) const {
        return run_until([&] { return done() || another_ended(); }, wait_ms) && done();
    }
    bool wait_for(const std::string& name) const {
        return wait([&] { return fs::exists(dir + "/" + name); });
    }
    void say(const std::string& name, const std::string& text = "") const { publish(dir + "/" + name, text); }
    // "address port" another copy published.
    bool read_place(const std::string& name, std::string& address, std::string& port) const {
        if (!wait_for(name))
            return false;
        std::ifstream(dir + "/" + name) >> address >> port;
        return !address.empty() && !port.empty();
    }
};

// A user at a copy's window: the pointer moved onto a control and clicked,
// text typed into a field, through SDL's event queue as the desktop's
// input comes; each step waits for what the program shows after it.
struct window_user {
    std::string& failures;
    const copies& run;
    gui_events::pusher in{window_width, window_height};

    void point_at(const gui_window* w, const gui_rect* r, float& gx, float& gy) {
        program_test::to_gui(w, (r->x1 + r->x2) / 2, (r->y1 + r->y2) / 2, gx, gy);
    }
    void click_rect(const gui_window* w, const gui_rect* r) {
        float gx = 0, gy = 0;
        point_at(w, r, gx, gy);
        in.move(gx, gy);
        in.click(gx, gy);
    }
    // The menu bar's menu titled `menu` opened by the pointer resting on
    // its title, then its item clicked; true once the window it opens
    // (handler h) shows.
    bool menu_item(const char* menu, const char* item, dialog_handler h) {
        const gui_rect* title = program_test::find_text(&gui_root, menu, kind_menu_item);
        int nth = -1;
        for (int32_t i = 1, k = 0; title && i <= gui_root.rect_count; ++i)
            if (gui_root.rect_at(i)->kind == kind_menu_item) {
                if (gui_root.rect_at(i) == title)
                    nth = k;
                ++k;
            }
        gui_window* pull = nullptr;
        for (int32_t i = 1; nth >= 0 && i <= gui_root.child_count; ++i)
            if (gui_root.window_at(i)->style == style_pull_down && nth-- == 0)
                pull = gui_root.window_at(i);
        const gui_rect* entry = pull ? program_test::find_text(pull, item) : nullptr;
        if (!title || !entry) {
            failures += std::string("no menu ") + menu + " with " + item + "\n";
            return false;
        }
        float gx = 0, gy = 0;
        point_at(&gui_root, title, gx, gy);
        in.move(gx, gy);
        if (!run.wait([&] { return entry->flag(flag_shown); })) {
            failures += std::string("the menu ") + menu + " never opened\n";
            return false;
        }
        click_rect(pull, entry);
        if (!run.wait([&] { return program_test::shown_window(h) != nullptr; })) {
            failures += std::string("the menu item ") + item + " opened nothing\n";
            return false;
        }
        // The window is placed on the screen when it is first drawn.
        const uint64_t shown_at = frames_presented.load();
        return run.wait([&] { return frames_presented.load() > shown_at; });
    }
    // A click on the control of w with this text.
    void click(const gui_window* w, const char* text) {
        if (const gui_rect* r = program_test::find_text(w, text))
            click_rect(w, r);
        else
            failures += std::string("no control ") + text + "\n";
    }
    // The field clicked, its text taken back and the new one typed; true
    // once the field shows it.
    bool type(const gui_window* w, gui_rect* field, const std::string& text) {
        if (!field || !field->text) {
            failures += "no field for " + text + "\n";
            return false;
        }
        click_rect(w, field);
        // The window takes the press in its next frame; the keys go to the
        // field from then on.
        if (!run.wait([&] { return gui_input.text_entry && text_entry_rect == field; })) {
            failures += "the field for " + text + " took no typing\n";
            return false;
        }
        for (size_t n = std::strlen(field->text); n > 0; --n)
            in.press_key(SDL_SCANCODE_BACKSPACE);
        in.text(text.c_str());
        if (run.wait([&] { return field->text && text == field->text; }))
            return true;
        failures += "the field shows \"" + std::string(field->text ? field->text : "") + "\", not " + text + "\n";
        return false;
    }
};

// The netplay window's long-text fields in the order built (my port,
// player name, remote address, remote port) and its own address.
gui_rect* netplay_field(const gui_window* w, int n) {
    for (int32_t i = 1; w && i <= w->rect_count; ++i)
        if (w->rect_at(i)->kind == kind_long_text && n-- == 0)
            return w->rect_at(i);
    return nullptr;
}
std::string field_text(const gui_window* w, int n) {
    const gui_rect* r = netplay_field(w, n);
    return r && r->text ? r->text : "";
}
std::string own_address(const gui_window* w) {
    const gui_rect* r = w ? w->find_rect_by_kind(kind_inactive_caption) : nullptr;
    return r && r->text ? r->text : "";
}
// "address port" as the window's "My IP & Port" row shows them.
std::string shown_place(const gui_window* w) { return own_address(w) + " " + field_text(w, 0); }

// A player of that name is in the table.
bool listed(const char* name) {
    for (const auto& p : netplay_players)
        if (p.id != 0 && std::strncmp(p.name, name, sizeof p.name) == 0)
            return true;
    return false;
}

// A copy a user drives: the program sailing under its menu bar, the
// netplay window opened from "Network > Connect".
gui_window* open_with_netplay_window(std::string& failures, window_user& user) {
    if (!open_program(failures, window_width, window_height, true))
        return nullptr;
    gui_root.set_handler(menu_bar_dialog);
    if (!user.menu_item("Network", "Connect", netplay_dialog))
        return nullptr;
    return program_test::shown_window(netplay_dialog);
}

// Ann hosts from her window at a port the system picks (typed "0") and
// tells the others where her window says the session is. Once Bob and Cy
// are in, she leaves; then she types the place Bob's window shows into her
// window, whose name she need not type again, and joins once more.
void ann_hosts_leaves_and_returns(std::string& failures, const copies& run) {
    window_user user{failures, run};
    gui_window* w = open_with_netplay_window(failures, user);
    if (!w)
        return;
    CHECK(user.type(w, netplay_field(w, 1), "Ann"));
    CHECK(user.type(w, netplay_field(w, 0), "0"));
    user.click(w, "Host a new session");
    CHECK(run.wait([] { return netplay_flags.session_active != 0; }));
    // The window shows the port the session really has.
    const std::string port = std::to_string(netplay_program_session().bound_port());
    CHECK(run.wait([&] { return field_text(w, 0) == port; }));
    CHECK(own_address(w) == "127.0.0.1");
    run.say("ann_at", shown_place(w));
    if (!run.wait([] { return netplay_player_count == 3; }) || !run.wait_for("bob_sees_3") ||
        !run.wait_for("cy_sees_3")) {
        failures += "Bob and Cy never joined Ann\n" + netplay_log();
        return;
    }
    // She leaves from her window.
    user.click(w, "Disconnect and close session");
    CHECK(run.wait([] { return netplay_flags.session_active == 0; }));
    CHECK(netplay_player_count == 0);
    std::string address, bob_port;
    if (!run.read_place("bob_at", address, bob_port)) {
        failures += "Bob never showed where the session is\n";
        return;
    }
    // Her window closed and opened again: her name and her own port are
    // what she typed.
    if (const gui_rect* close = w->find_rect_by_kind(kind_close_button))
        user.click_rect(w, close);
    CHECK(run.wait([&] { return !w->visible; }));
    CHECK(user.menu_item("Network", "Connect", netplay_dialog));
    w = program_test::shown_window(netplay_dialog);
    if (!w)
        return;
    CHECK(field_text(w, 1) == "Ann");
    CHECK(field_text(w, 0) == "0");
    CHECK(user.type(w, netplay_field(w, 2), address));
    CHECK(user.type(w, netplay_field(w, 3), bob_port));
    user.click(w, "Join an existing session");
    if (!run.wait([] { return (netplay_flags.session_active != 0 && netplay_player_count == 3) || join_failed(); }) ||
        join_failed()) {
        failures += "Ann did not get back in at " + address + ":" + bob_port + "; status \"" + status_text + "\"\n" +
                    netplay_log();
        return;
    }
    CHECK(listed("Bob") && listed("Cy"));
    run.say("ann_back");
    CHECK(run.wait_for("bob_done"));
    CHECK(run.wait_for("cy_done"));
    netplay_close();
}

// Bob joins Ann through his window at the place hers shows; his message
// log lists her and then Cy. When she leaves he hosts: his message log says where the session is now, and his
// window's "My IP & Port" row shows the same place, which he passes on.
void bob_joins_and_takes_over(std::string& failures, const copies& run) {
    window_user user{failures, run};
    gui_window* w = open_with_netplay_window(failures, user);
    if (!w)
        return;
    std::string address, port;
    if (!run.read_place("ann_at", address, port)) {
        failures += "Ann never showed where her session is\n";
        return;
    }
    CHECK(user.type(w, netplay_field(w, 1), "Bob"));
    CHECK(user.type(w, netplay_field(w, 2), address));
    CHECK(user.type(w, netplay_field(w, 3), port));
    user.click(w, "Join an existing session");
    if (!run.wait([] { return netplay_flags.session_active != 0 || join_failed(); }) || join_failed()) {
        failures += "Bob did not join at " + address + ":" + port + "; status \"" + status_text + "\"\n" +
                    netplay_log();
        return;
    }
    run.say("bob_in");
    CHECK(run.wait([] { return netplay_player_count == 3; }));
    // His message log lists both others.
    CHECK(run.wait([] { return in_log("Ann has joined the game") && in_log("Cy has joined the game"); }));
    run.say("bob_sees_3");
    // Ann leaves: Bob hosts where his socket listens.
    if (!run.wait([] { return netplay_is_host() && netplay_player_count == 2; })) {
        failures += "Bob never took the session over\n" + netplay_log();
        return;
    }
    const std::string at = "127.0.0.1:" + std::to_string(netplay_program_session().bound_port());
    const std::string line = "The session is now at " + at + ", you host it";
    CHECK(run.wait([&] { return in_log(line.c_str()); }));
    CHECK(in_log("Ann has left the game"));
    CHECK(in_log("You are now the host"));
    CHECK(run.wait([&] { return own_address(w) + ":" + field_text(w, 0) == at; }));
    if (!in_log(line.c_str()) || own_address(w) + ":" + field_text(w, 0) != at)
        failures += "the session is at " + at + "; Bob's window shows " + shown_place(w) + "\n" + netplay_log();
    run.say("bob_at", shown_place(w));
    // Ann comes back through what the window showed.
    CHECK(run.wait([] { return netplay_player_count == 3 && listed("Ann"); }));
    run.say("bob_done");
    CHECK(run.wait_for("ann_back"));
    CHECK(run.wait_for("cy_done"));
    netplay_close();
}

// Cy joins Ann's session after Bob, so that Bob hosts when Ann leaves;
// Cy's log lists both players he meets at once and tells him where the
// session went, and he sees Ann come back.
void cy_stays_on(std::string& failures, const copies& run) {
    if (!open_program(failures, 96, 64, true))
        return;
    std::string address, port;
    if (!run.read_place("ann_at", address, port) || !run.wait_for("bob_in")) {
        failures += "Cy never learnt where to join\n";
        return;
    }
    CHECK(netplay_start(false, "Cy", address.c_str(), port.c_str()));
    if (!run.wait([] { return netplay_flags.session_active != 0 || join_failed(); }) || join_failed()) {
        failures += "Cy did not join; status \"" + std::string(status_text) + "\"\n" + netplay_log();
        return;
    }
    CHECK(run.wait([] { return netplay_player_count == 3; }));
    // Both players he met at once are in his message log.
    if (!run.wait([] { return in_log("Ann has joined the game") && in_log("Bob has joined the game"); }))
        failures += std::string("Cy's log lacks a player: \"") + message_log[0] + "\", \"" + message_log[1] +
                    "\", \"" + message_log[2] + "\"\n";
    run.say("cy_sees_3");
    CHECK(run.wait([] { return netplay_player_count == 2 && !listed("Ann"); }));
    std::string bob_address, bob_port;
    CHECK(run.read_place("bob_at", bob_address, bob_port));
    const std::string line = "The session is now at " + bob_address + ":" + bob_port + ", Bob hosts it";
    CHECK(run.wait([&] { return in_log(line.c_str()); }));
    if (!in_log(line.c_str()))
        failures += "Cy's log lacks \"" + line + "\"\n" + netplay_log();
    // Ann comes back.
    if (!run.wait([] { return netplay_player_count == 3 && listed("Ann"); })) {
        failures += "Cy never saw Ann come back; players:";
        for (const auto& p : netplay_players)
            if (p.id != 0)
                failures += " " + std::to_string(p.id) + " " + p.name;
        failures += "\n" + netplay_log();
    }
    run.say("cy_done");
    CHECK(run.wait_for("ann_back"));
    CHECK(run.wait_for("bob_done"));
    netplay_close();
}

// Three copies: Ann hosts, Bob and Cy join; Ann leaves and Bob hosts on.
// Bob's message log and netplay window show where the session now is, Cy's
// log says it too, and Ann joins again by typing what Bob's window shows.
TEST(Netplay, AfterTheHostLeftTheWindowShowsWhereToJoinAgain) {
    testing_support::temp_dir d;
    const fs::path content = QX_RUNTIME_DIR;
    for (const char* sub : copied_content()) {
        fs::create_directories(fs::path(d.path()) / sub);
        fs::copy(content / sub, fs::path(d.path()) / sub, fs::copy_options::recursive);
    }
    const std::string dir = d.path();
    // A join on a busy machine may take long: the copies wait for it.
    std::ofstream(dir + "/netplay.cfg") << "connect_timeout_ms=120000\n";
    using steps = void (*)(std::string&, const copies&);
    const std::pair<const char*, steps> parts[] = {
        {"ann", ann_hosts_leaves_and_returns}, {"bob", bob_joins_and_takes_over}, {"cy", cy_stays_on}};
    pid_t pids[3] = {};
    for (int i = 0; i < 3; ++i) {
        const char* who = parts[i].first;
        const steps fn = parts[i].second;
        pids[i] = spawn(
            [&, who, fn](std::string& f) {
                fs::current_path(dir);
                const copies run{dir, who};
                fn(f, run);
                run.say(std::string(who) + "_ended");
            },
            d.file(std::string(who) + ".txt"));
    }
    for (pid_t p : pids)
        reap(p, 2400);
    for (const auto& [who, fn] : parts)
        EXPECT_EQ(read_report(d.file(std::string(who) + ".txt")), "") << who;
}

}  // namespace
