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
#include "app/world_boats.h"
#include "app/world_state.h"
#include "boats/boat.h"
#include "boats/weapon.h"
#include "core/clock.h"
#include "core/log.h"
#include "core/options.h"
#include "graphics/d3d_app.h"
#include "gui/gui.h"
#include "netplay/netplay.h"
#include "netplay/netplay_session.h"
#include "platform/messages.h"
#include "platform/text.h"
#include "platform/timing.h"
#include "platform/window.h"
#include "scene/scene.h"
#include "scenery/catalog.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

#define CHECK(cond)                                                                                    \
    do {                                                                                               \
        if (!(cond))                                                                                   \
            failures += std::string("line ") + std::to_string(__LINE__) + ": " #cond "\n";             \
    } while (0)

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

bool open_program(std::string& failures) {
    if (!plat::video_init()) {
        failures += "no video\n";
        return false;
    }
    windowed = 1;
    display_settings = display_mode{};
    display_settings.width = 96;
    display_settings.height = 64;
    main_window = plat::create_window("netplay", 0, 0, 96, 64, window_proc);
    if (!main_window || !init_d3d(true)) {
        failures += "no device\n";
        return false;
    }
    gui_root.init();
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
    return scene.start_sailing();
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

bool in_log(const char* text) {
    if (std::strcmp(message_text, text) == 0)
        return true;
    for (int k = 0; k < message_log_filled; ++k)
        if (std::strlen(message_log[k]) > 9 && std::strcmp(message_log[k] + 9, text) == 0)
            return true;
    return false;
}

// The log's network lines, for a report.
std::string netplay_log() {
    std::string out;
    const std::string text(log_text, strnlen(log_text, sizeof log_text));
    size_t pos = 0;
    while (pos < text.size() && out.size() < 4000) {
        size_t nl = text.find('\n', pos);
        if (nl == std::string::npos)
            nl = text.size();
        const std::string line = text.substr(pos, nl - pos);
        if (line.find("netplay") != std::string::npos || line.find("game") != std::string::npos)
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
    if (!open_program(failures))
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
    CHECK(std::strncmp(status_text, "Session is active you are logged in", 35) == 0);
    const int32_t host_id = other_player();
    CHECK(netplay_find_player_name(host_id) && std::strcmp(netplay_find_player_name(host_id), "Ann") == 0);
    // The host's boat list replaces this copy's own boat, and the status
    // line says so.
    bool told = false;
    CHECK(run_until([&] {
        told = told || std::strstr(status_text, "the host's boats replace yours") != nullptr;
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
    for (const char* sub : {"boats/Launch", "scenery/Isle", "models", "sounds", "weapons"}) {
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

}  // namespace
