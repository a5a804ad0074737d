// Broken content that the program gets round, each told to the user: the
// start screen's start button with the boats folder missing, a boat whose
// boat.cfg is not text, a boat whose model is cut short, a last cruise cut
// short, a scenery that is not there, and a last cruise whose own boat
// (flying at 132 m when the cruise was left through "Program > Exit") can
// no longer be loaded. Each case starts, sails, and shows its one line in
// the message log over the 3D view (F9: the log's rows drawn in yellow) as
// well as in Logfile.txt; a boat loaded in place of another starts afloat
// where the cruise put the other. A cruise of five boats resumed with a
// boat's folder missing, the boats folder missing or empty, or the Demo's
// boat.cfg not text is saved again with every boat it had, in its order.
// One child process a case, so that the program's globals start clean.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/status_world.h"
#include "boats/boat.h"
#include "core/log.h"
#include "core/options.h"
#include "graphics/d3d_app.h"
#include "gui/gui.h"
#include "instruments/status_line.h"
#include "scene/cruise_file.h"
#include "scene/scene.h"
#include "scenery/land.h"
#include "state/cruise_state.h"
#include "state/program_state.h"
#include "tests/support/pointer_user.h"
#include "tests/support/program.h"
#include "tests/support/temp_dir.h"
#include "windows/menu_bar.h"
#include "windows/start_screen.h"
#include "world/floater.h"
#include "world/sea_access.h"

namespace {

namespace fs = std::filesystem;

constexpr int width = 640, height = 480;
program_test::loop main_loop{program_test::on_quit::dispatch};

std::string file_text(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const char* path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// A copy of the Demo under another name.
void make_sloop() {
    fs::copy("boats/Demo", "boats/Sloop", fs::copy_options::recursive);
    fs::rename("boats/Sloop/Demo.txt", "boats/Sloop/Sloop.txt");
}

// The first bytes of a PNG picture: not a text file.
const std::string picture_bytes("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff\xfe", 18);

struct load_case {
    const char* name;
    // Breaks the content before the program starts (the catalogues are
    // read after it); the start selection's boat and scenery.
    void (*before)();
    const char* boat = "Demo";
    const char* scenery = "Isle";
    // A last cruise saved first with the selection (its own boat put at
    // 132 m when flying), then broken by after_save; the start then resumes
    // it.
    bool resume = false;
    bool flying = false;
    void (*after_save)() = nullptr;
    // The line the user is shown, and the own boat that sails.
    const char* line;
    const char* sails = "Demo";
};

const load_case cases[] = {
    {"no boats folder", [] { fs::remove_all("boats"); }, "Demo", "Isle", false, false, nullptr,
     "Boat Demo could not be loaded: the boats folder holds no boat - no boat to use instead", ""},
    {"boat.cfg not text", [] { make_sloop(); write_file("boats/Sloop/boat.cfg", picture_bytes); }, "Sloop", "Isle",
     false, false, nullptr, "Boat Sloop could not be loaded: boat.cfg is not a text file - Demo used instead", "Demo"},
    {"model cut short",
     [] {
         make_sloop();
         const std::string x = file_text("boats/Sloop/boat.x");
         write_file("boats/Sloop/boat.x", x.substr(0, x.size() / 3));
     },
     "Sloop", "Isle", false, false, nullptr, "Boat Sloop: the model boat.x could not be read - left out", "Sloop"},
    {"last cruise cut short", [] {}, "Demo", "Isle", true, false,
     [] {
         const std::string c = file_text("# Last Cruise.def");
         write_file("# Last Cruise.def", c.substr(0, c.size() / 4));
     },
     "Cruise \"# Last Cruise\" could not be read whole: item ", "Demo"},
    {"scenery missing", [] {}, "Demo", "Atoll", false, false, nullptr,
     "Scenery Atoll could not be loaded: its folder is missing - open sea used instead", "Demo"},
    {"cruise boat not text", [] { make_sloop(); }, "Sloop", "Isle", true, true,
     [] { write_file("boats/Sloop/boat.cfg", picture_bytes); },
     "Boat Sloop could not be loaded: boat.cfg is not a text file - Demo used instead", "Demo"},
};

// Whether a line of the message log holds the text (after its time stamp).
bool in_message_log(const std::string& text) {
    for (int k = 0; k < message_log_filled; ++k)
        if (std::string(message_log[k]).find(text) != std::string::npos)
            return true;
    return false;
}

// Yellow text pixels in the lower left, where the message log's rows are.
int log_pixels() {
    const std::vector<uint32_t> px = program_test::redraw();
    int n = 0;
    for (int y = height / 2; y < height; ++y)
        for (int x = 0; x < width / 2; ++x) {
            const uint32_t c = px[static_cast<size_t>(y) * width + x];
            n += program_test::ch(c, 16) > 200 && program_test::ch(c, 8) > 200 && program_test::ch(c, 0) < 80;
        }
    return n;
}

// The start screen's start button (button 5 at 640 x 480): the last cruise
// when there is one, else the start selection.
void press_start(program_test::pointer_user& u) {
    u.in.click((-0.953f - 0.511f) / 2, (-0.559f - 0.475f) / 2);
    main_loop.run_frames(5);
}

// "Program > Exit" and "Yes": the cruise is kept as the last cruise and
// the start screen comes back.
void exit_to_start_screen(program_test::pointer_user& u) {
    u.menu_item(0, 3);
    u.click_text(program_test::shown_window(quit_dialog), "Yes");
    main_loop.run_frames(3);
}

void start_with(const load_case& c, std::string& failures) {
    c.before();
    if (!program_test::open_window("load problems", width, height, failures))
        return;
    log_clear();
    log_open_file("Logfile.txt");
    program_test::prepare_loop(false);
    options.use_weather_forecast = 0;
    install_status_world();
    program_test::show_start_screen();
    main_loop.run_frames(3);
    program_test::start_place at;
    at.boat = c.boat;
    at.scenery = c.scenery;
    program_test::select_start(at);
    program_test::pointer_user u{main_loop, failures};
    vec3 cruise_place{};
    if (c.resume) {
        // A first cruise, left through the menu: the last cruise (its own
        // boat up at 132 m when flying).
        press_start(u);
        CHECK(!start_screen_up);
        if (scene.own_boat && scene.own_boat->body_frame) {
            floater* body = scene.own_boat->body_frame;
            cruise_place = body->local_position();
            if (c.flying) {
                cruise_place.y = 132.0f;
                body->set_position(cruise_place.x, cruise_place.y, cruise_place.z);
                body->update_transform();
            }
        }
        exit_to_start_screen(u);
        CHECK(start_screen_up);
        CHECK(fs::exists("# Last Cruise.def"));
        if (c.flying) {
            const cruise_file kept = parse_cruise(file_text("# Last Cruise.def"));
            CHECK(kept.own_y && *kept.own_y > 100.0f);
        }
        c.after_save();
        main_loop.run_frames(30);
        clear_message_log();
    }
    press_start(u);
    CHECK(!start_screen_up);
    const std::string sails = scene.own_boat ? scene.own_boat->name : "";
    CHECK(sails == c.sails);
    // A boat that sails starts afloat: at the cruise's place when it was
    // loaded in place of the cruise's own.
    if (scene.own_boat && scene.own_boat->body_frame) {
        const vec3 p = scene.own_boat->body_frame->world_position();
        float water = 0.0f;
        get_sea_height(p.x, p.z, &water);
        CHECK(std::fabs(p.y - water) < 3.0f);
        if (c.flying) {
            CHECK(std::fabs(p.x - cruise_place.x) < 0.5f);
            CHECK(std::fabs(p.z - cruise_place.z) < 0.5f);
        }
    }
    // The line: in the message log within a few frames, drawn when F9
    // shows the log, and in the log file.
    CHECK(main_loop.run_until([&] { return in_message_log(c.line); }, 20));
    const int hidden = log_pixels();
    u.in.press_key(SDL_SCANCODE_F9);
    CHECK(main_loop.run_until([] { return show_message_log != 0; }));
    const int shown = log_pixels();
    u.in.press_key(SDL_SCANCODE_F9);  // the chat line it opened ends again
    CHECK(main_loop.run_until([] { return chat_mode == 0; }));
    CHECK(shown > hidden + 100);
    CHECK(file_text("Logfile.txt").find(c.line) != std::string::npos);
    program_test::close_program();
}

class LoadProblemsProgram : public ::testing::TestWithParam<load_case> {};

TEST_P(LoadProblemsProgram, TheFallbackSailsAndTheUserIsToldInTheMessageLog) {
    const load_case& c = GetParam();
    EXPECT_EQ(program_test::run_in_folder({"boats/Demo", "scenery/Isle", "models", "sounds", "weapons"},
                                          [&](std::string& failures) { start_with(c, failures); }, true),
              "")
        << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, LoadProblemsProgram, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<load_case>& info) {
                             std::string n = info.param.name;
                             for (char& ch : n)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return n;
                         });

// ---- A cruise of five boats whose boats cannot all be loaded

// The boats of the cruise in its writing order: the own boat, then the
// others.
const char* const cruise_boats[] = {"Demo", "Launch", "Seaplane", "Sub", "Demo"};
constexpr int cruise_boat_count = 5;

// The track the cruise holds for boat k, one of its own.
std::string track_text(int k) { return "2\n" + std::to_string(500 + k) + ".5   440\n" + std::to_string(501 + k) + "   441.25\n"; }

struct cruise_case {
    const char* name;
    // Breaks the boats after the cruise was saved.
    void (*breaks)();
    // The line the user is shown.
    const char* line;
    // The boats that sail, in list order ("" where nothing loads at all).
    const char* sails[cruise_boat_count];
};

const cruise_case cruise_cases[] = {
    {"Seaplane folder missing", [] { fs::remove_all("boats/Seaplane"); },
     "Boat Seaplane could not be loaded: its folder is missing - Demo used instead",
     {"Demo", "Launch", "Demo", "Sub", "Demo"}},
    {"boats folder missing", [] { fs::remove_all("boats"); },
     "Boat Demo could not be loaded: the boats folder holds no boat - no boat to use instead", {"", "", "", "", ""}},
    {"boats folder empty",
     [] {
         fs::remove_all("boats");
         fs::create_directories("boats");
     },
     "Boat Demo could not be loaded: the boats folder holds no boat - no boat to use instead", {"", "", "", "", ""}},
    {"Demo boat.cfg not text", [] { write_file("boats/Demo/boat.cfg", picture_bytes); },
     "Boat Demo could not be loaded: boat.cfg is not a text file - Launch used instead",
     {"Launch", "Launch", "Seaplane", "Sub", "Launch"}},
};

// The start program as in start_with, on the Demo off the Isle.
bool open_start_screen(std::string& failures) {
    if (!program_test::open_window("cruise kept", width, height, failures))
        return false;
    log_clear();
    log_open_file("Logfile.txt");
    program_test::prepare_loop(false);
    options.use_weather_forecast = 0;
    install_status_world();
    program_test::show_start_screen();
    main_loop.run_frames(3);
    program_test::select_start({});
    return true;
}

// A first cruise: the Demo, with the other four boats put beside it, left
// through the menu (the program saves it as the last cruise).
void sail_five_boats(std::string& failures) {
    if (!open_start_screen(failures))
        return;
    program_test::pointer_user u{main_loop, failures};
    press_start(u);
    CHECK(!start_screen_up);
    for (int k = 1; k < cruise_boat_count; ++k)
        scene.add_boat(cruise_boats[k]);
    CHECK(scene.boat_count == cruise_boat_count);
    for (int k = 1; k < scene.boat_count; ++k)
        program_test::place_boat(k, -90.0f + 35.0f * static_cast<float>(k), -60.0f - 15.0f * static_cast<float>(k),
                                 0.4f * static_cast<float>(k));
    main_loop.run_frames(3);
    exit_to_start_screen(u);
    CHECK(start_screen_up);
    program_test::close_program();
}

// The same program with broken boats: the start resumes the last cruise;
// what loads sails, the user is told, and the cruise is left through the
// menu again.
void resume_and_leave(const cruise_case& c, std::string& failures) {
    if (!open_start_screen(failures))
        return;
    program_test::pointer_user u{main_loop, failures};
    press_start(u);
    CHECK(!start_screen_up);
    int sailing = 0;
    for (const char* n : c.sails)
        sailing += n[0] != '\0';
    CHECK(scene.boat_count == sailing);
    for (int k = 0; k < scene.boat_count && k < cruise_boat_count; ++k)
        if (scene.boats[k] && std::string(scene.boats[k]->name) != c.sails[k])
            failures += "boat " + std::to_string(k) + " sails as " + scene.boats[k]->name + ", not " + c.sails[k] + "\n";
    CHECK(main_loop.run_until([&] { return in_message_log(c.line); }, 20));
    main_loop.run_frames(10);
    exit_to_start_screen(u);
    CHECK(start_screen_up);
    program_test::close_program();
}

class CruiseWithBoatsMissing : public ::testing::TestWithParam<cruise_case> {};

// Each saved cruise names the boats of the cruise it started from, in the
// same order: a boat sailed by a stand-in under the stand-in's name is
// saved under its own, a boat nothing could be loaded for keeps its place
// on the map, its state and its track as the cruise gave them.
TEST_P(CruiseWithBoatsMissing, TheSavedCruiseKeepsEveryBoatInItsPlace) {
    const cruise_case& c = GetParam();
    testing_support::temp_dir d;
    program_test::copy_content(d, {"boats/Demo", "boats/Launch", "boats/Seaplane", "boats/Sub", "scenery/Isle",
                                   "models", "sounds", "weapons"});
    ASSERT_EQ(program_test::run_in(d, sail_five_boats, true), "");
    const cruise_file before = parse_cruise(d.read("# Last Cruise.def"));
    ASSERT_EQ(before.own_boat, cruise_boats[0]);
    ASSERT_EQ(before.boats.size(), 4u);
    for (int k = 1; k < cruise_boat_count; ++k)
        ASSERT_EQ(before.boats[static_cast<size_t>(k - 1)].name, cruise_boats[k]);
    ASSERT_EQ(before.states.size(), 5u);
    // Tracks of their own, to be told apart.
    for (int k = 0; k < cruise_boat_count; ++k)
        d.write("# Last Cruise.pt" + std::to_string(k), track_text(k));

    d.chdir_into();
    scenery_config isle;
    ASSERT_TRUE(read_scenery_config("Isle", isle));
    c.breaks();
    ASSERT_EQ(program_test::run_in(d, [&](std::string& f) { resume_and_leave(c, f); }, true), "") << c.name;

    const std::string log = d.read("Logfile.txt");
    EXPECT_NE(log.find(c.line), std::string::npos) << log;
    if (c.sails[0][0] != '\0')
        EXPECT_EQ(log.find("no boat to use instead"), std::string::npos) << log;
    const cruise_file after = parse_cruise(d.read("# Last Cruise.def"));
    EXPECT_EQ(after.stopped_at, 0);
    ASSERT_EQ(after.own_boat, before.own_boat);
    ASSERT_EQ(after.boats.size(), before.boats.size());
    for (size_t k = 0; k < before.boats.size(); ++k)
        EXPECT_EQ(after.boats[k].name, before.boats[k].name) << k;
    ASSERT_EQ(after.states.size(), before.states.size());

    // Places on the map (positions are metres from the map centre, which
    // the land moves along with the camera).
    const float cell = isle.land_size;
    auto east = [cell](const cruise_file& f, const cruise_float& x) { return *x + static_cast<float>(*f.centre_column) * cell; };
    auto north = [cell](const cruise_file& f, const cruise_float& z) { return *z + static_cast<float>(*f.centre_row) * cell; };
    ASSERT_TRUE(before.centre_column && before.centre_row && after.centre_column && after.centre_row);
    for (int k = 0; k < cruise_boat_count; ++k) {
        SCOPED_TRACE(k);
        const bool own = k == 0;
        const cruise_float& bx = own ? before.own_x : before.boats[static_cast<size_t>(k - 1)].x;
        const cruise_float& bz = own ? before.own_z : before.boats[static_cast<size_t>(k - 1)].z;
        const cruise_float& ax = own ? after.own_x : after.boats[static_cast<size_t>(k - 1)].x;
        const cruise_float& az = own ? after.own_z : after.boats[static_cast<size_t>(k - 1)].z;
        ASSERT_TRUE(bx && bz && ax && az);
        const bool kept = c.sails[k][0] == '\0';
        // A kept boat stays where it was; one that sails drifts a little in
        // a few frames.
        const float near = kept ? 0.05f : 5.0f;
        EXPECT_NEAR(east(after, ax), east(before, bx), near);
        EXPECT_NEAR(north(after, az), north(before, bz), near);
        if (kept) {
            const cruise_boat_state& bs = before.states[static_cast<size_t>(k)];
            const cruise_boat_state& as = after.states[static_cast<size_t>(k)];
            EXPECT_EQ(as.bits, bs.bits);
            EXPECT_EQ(as.throttle, bs.throttle);
            EXPECT_EQ(d.read("# Last Cruise.pt" + std::to_string(k)), track_text(k));
            if (!own) {
                EXPECT_EQ(after.boats[static_cast<size_t>(k - 1)].heading, before.boats[static_cast<size_t>(k - 1)].heading);
            } else {
                EXPECT_EQ(after.own_heading, before.own_heading);
                EXPECT_EQ(after.own_fuel, before.own_fuel);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, CruiseWithBoatsMissing, ::testing::ValuesIn(cruise_cases),
                         [](const ::testing::TestParamInfo<cruise_case>& info) {
                             std::string n = info.param.name;
                             for (char& ch : n)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return n;
                         });

}  // namespace
