// Two copies of the program sail together over the network on 127.0.0.1:
// each runs in its own child process with the real window, device and main
// loop. The host sails Isle with two Demo boats; the other copy joins,
// takes the host's boat list and boards the second boat. Each then sees the
// other's boat owned by the other player. When the joining copy is killed,
// the host notices within the network time-out and the boat returns to
// local control.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "app/world_boats.h"
#include "app/world_state.h"
#include "boats/boat.h"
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
#include "scenery/catalog.h"
#include "tests/support/temp_dir.h"
#include "world/scene.h"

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

// Runs the main loop until done() holds or max_ms passed.
bool run_until(const std::function<bool()>& done, uint32_t max_ms) {
    const uint32_t start = plat::tick_count();
    while (!done()) {
        if (plat::tick_count() - start > max_ms)
            return false;
        loop_pass();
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
    plat::copy_bounded(start_boat_name, "Demo");
    start_map_column = 512;
    start_map_row = 440;
    messages_enabled = true;
    time_scale = 1.0f;
    netplay_program_session().bind_address = "127.0.0.1";
    netplay_program_session().publish_ip = false;
    return scene.start_sailing();
}

bool wait_for_file(const std::string& path, uint32_t max_ms) {
    return run_until([&] { return fs::exists(path); }, max_ms);
}

// Positions in map cells with the time they were taken (the monotonic
// clock both processes share).
struct sighting {
    int64_t ns = 0;
    float own_column = 0, own_row = 0;      // the copy's own boat
    float other_column = 0, other_row = 0;  // the peer's boat as seen here
};

int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

sighting sight(const boat* own, const boat* other) {
    sighting s;
    s.ns = now_ns();
    if (own)
        own->map_position(&s.own_column, &s.own_row);
    if (other)
        other->map_position(&s.other_column, &s.other_row);
    return s;
}

// The joining copy writes its latest sighting for the host (atomically).
void write_sighting(const std::string& path, const sighting& s) {
    std::ofstream(path + ".tmp") << s.ns << ' ' << s.own_column << ' ' << s.own_row << ' ' << s.other_column << ' '
                                 << s.other_row << '\n';
    fs::rename(path + ".tmp", path);
}

bool read_sighting(const std::string& path, sighting* s) {
    std::ifstream in(path);
    return static_cast<bool>(in >> s->ns >> s->own_column >> s->own_row >> s->other_column >> s->other_row);
}

float metres(float dc, float dr) {
    const float cell = get_map_cell_size();
    return std::sqrt(dc * dc + dr * dr) * cell;
}

void host(std::string& failures, const std::string& dir) {
    if (!open_program(failures))
        return;
    add_boat("Demo", true);
    CHECK(scene.boat_count == 2);
    CHECK(board_boat(0));
    CHECK(netplay_start(true, "Ann", "", "0"));
    CHECK(std::strcmp(status_text, "Session is active you are the host") == 0);
    std::ofstream(dir + "/port.tmp") << netplay_program_session().bound_port();
    fs::rename(dir + "/port.tmp", dir + "/port");
    scene.own_boat->throttle = 100.0f;
    // The joiner appears, takes the list and sails boat 2.
    CHECK(run_until([] { return netplay_player_count == 2; }, 20000));
    int32_t joiner = 0;
    for (const auto& p : netplay_players)
        if (p.id != 0 && p.id != netplay_program_session().local_id())
            joiner = p.id;
    CHECK(joiner != 0 && netplay_find_player_name(joiner) && std::strcmp(netplay_find_player_name(joiner), "Bob") == 0);
    // For five seconds after the joiner's first state, its boat stays owned.
    CHECK(run_until([&] { return scene.boat_count == 2 && scene.boats[1]->owner_id == joiner; }, 20000));
    const uint32_t since = plat::tick_count();
    bool kept = true;
    std::vector<sighting> mine;  // the host's own boat, each frame
    run_until([&] {
        kept = kept && scene.boats[1]->owner_id == joiner && scene.boats[0]->owner_id == 0;
        mine.push_back(sight(scene.boats[0], scene.boats[1]));
        return plat::tick_count() - since > 5000;
    }, 6000);
    CHECK(kept);
    // Each copy sees the other's boat within a few metres of where its
    // sender had it: the joiner's boat here against the joiner's last
    // sighting of itself, the host's boat there against where the host had
    // it at that moment.
    CHECK(run_until([&] {
        mine.push_back(sight(scene.boats[0], scene.boats[1]));
        return fs::exists(dir + "/joiner_sighting");
    }, 15000));
    const uint32_t settle = plat::tick_count();
    run_until([&] {
        mine.push_back(sight(scene.boats[0], scene.boats[1]));
        return plat::tick_count() - settle > 300;
    }, 1000);
    sighting theirs;
    CHECK(read_sighting(dir + "/joiner_sighting", &theirs));
    const sighting now = sight(scene.boats[0], scene.boats[1]);
    const float moved_since = std::fabs(static_cast<float>(now.ns - theirs.ns)) * 1e-9f * 10.0f;  // at most 10 m/s
    const float joiner_gap = metres(now.other_column - theirs.own_column, now.other_row - theirs.own_row);
    CHECK(joiner_gap < 5.0f + moved_since);
    const sighting* at = nullptr;
    for (const sighting& m : mine)
        if (!at || std::llabs(m.ns - theirs.ns) < std::llabs(at->ns - theirs.ns))
            at = &m;
    CHECK(at != nullptr && std::llabs(at->ns - theirs.ns) < 200000000);
    // A copy steers a peer's boat towards each state it receives (every
    // 300 ms), closing the gap within a second: the joiner's view of the
    // host's boat lies on the host's track of the moment before, not
    // necessarily at its newest point (a boat at 4 m/s trails by metres).
    float host_gap = 1e9f;
    for (const sighting& m : mine)
        if (m.ns >= theirs.ns - 1500000000 && m.ns <= theirs.ns + 200000000)
            host_gap = std::min(host_gap, metres(theirs.other_column - m.own_column, theirs.other_row - m.own_row));
    CHECK(host_gap < 5.0f);
    // The host's boat was under way: the check compares a moving boat (a
    // loaded machine steps few simulated seconds in the window).
    CHECK(!mine.empty() && metres(mine.back().own_column - mine.front().own_column,
                                  mine.back().own_row - mine.front().own_row) > 0.5f);
    if (!(joiner_gap < 5.0f + moved_since) || !(host_gap < 5.0f))
        failures += "gaps " + std::to_string(joiner_gap) + " m and " + std::to_string(host_gap) + " m, the host's boat at " +
                    std::to_string(scene.boats[0]->speed) + " m/s\n";
    std::ofstream(dir + "/host_ready");
    // The joiner is killed: noticed within the network time-out, then the
    // boat returns to local control.
    // The status line hands the message on to the log in the next frame.
    CHECK(run_until(
        [] {
            if (std::strcmp(message_text, "Bob has left the game") == 0)
                return true;
            for (int k = 0; k < message_log_filled; ++k)
                if (std::strlen(message_log[k]) > 9 && std::strcmp(message_log[k] + 9, "Bob has left the game") == 0)
                    return true;
            return false;
        },
        15000));
    CHECK(std::strstr(log_text, "Bob has left the game") != nullptr);
    CHECK(netplay_player_count == 1);
    CHECK(run_until([] { return scene.boats[1]->owner_id == 0; }, 3500));
    netplay_close();
    CHECK(netplay_player_count == 0);
}

void join(std::string& failures, const std::string& dir) {
    if (!open_program(failures))
        return;
    if (!wait_for_file(dir + "/port", 30000)) {
        failures += "no port\n";
        return;
    }
    std::string port;
    std::ifstream(dir + "/port") >> port;
    CHECK(netplay_start(false, "Bob", "127.0.0.1", port.c_str()));
    CHECK(run_until([] { return netplay_flags.session_active != 0; }, 10000));
    CHECK(std::strcmp(status_text, "Session is active you are logged in") == 0);
    CHECK(netplay_find_player_name(1) && std::strcmp(netplay_find_player_name(1), "Ann") == 0);
    // The host's boat list replaces ours.
    CHECK(run_until([] { return scene.boat_count == 2 && netplay_flags.received[14] == 0; }, 10000));
    CHECK(board_boat(1));
    if (scene.own_boat)
        scene.own_boat->throttle = 100.0f;
    CHECK(run_until([] { return scene.boats[0]->owner_id == 1; }, 10000));
    CHECK(scene.boats[1]->owner_id == 0);
    std::ofstream(dir + "/joiner_ready");
    // Sail on until killed, telling the host where things are here.
    uint32_t next = 0;
    run_until([&] {
        if (plat::tick_count() >= next) {
            write_sighting(dir + "/joiner_sighting", sight(scene.boats[1], scene.boats[0]));
            next = plat::tick_count() + 100;
        }
        return false;
    }, 60000);
}

TEST(Netplay, TwoCopiesSailTogetherAndTheHostNoticesALeaver) {
    testing_support::temp_dir d;
    const fs::path run = QX_RUNTIME_DIR;
    for (const char* sub : {"boats/Demo", "scenery/Isle", "models", "sounds", "weapons"}) {
        fs::create_directories(fs::path(d.path()) / sub);
        fs::copy(run / sub, fs::path(d.path()) / sub, fs::copy_options::recursive);
    }
    const std::string dir = d.path();
    const std::string host_report = d.file("host.txt"), join_report = d.file("join.txt");
    const pid_t h = spawn([&](std::string& f) { fs::current_path(dir); host(f, dir); }, host_report);
    const pid_t j = spawn([&](std::string& f) { fs::current_path(dir); join(f, dir); }, join_report);
    // Kill the joiner once both copies saw each other's boat.
    const auto start = std::chrono::steady_clock::now();
    while (!(fs::exists(dir + "/host_ready") && fs::exists(dir + "/joiner_ready"))) {
        if (std::chrono::steady_clock::now() - start > std::chrono::seconds(90))
            break;
        int status;
        if (waitpid(h, &status, WNOHANG) == h || waitpid(j, &status, WNOHANG) == j)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const bool both_ready = fs::exists(dir + "/host_ready") && fs::exists(dir + "/joiner_ready");
    kill(j, SIGKILL);
    int status = 0;
    waitpid(j, &status, 0);
    // The host ends by itself within its bounded waits.
    const auto host_start = std::chrono::steady_clock::now();
    while (waitpid(h, &status, WNOHANG) != h) {
        if (std::chrono::steady_clock::now() - host_start > std::chrono::seconds(60)) {
            kill(h, SIGKILL);
            waitpid(h, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(both_ready);
    std::ifstream hr(host_report), jr(join_report);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(hr), {}), "");
    if (!both_ready)
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(jr), {}), "");
}

}  // namespace
