// The last cruise through the whole program: a run sails the Demo off the
// Isle and is closed; the scene is kept in "# Last Cruise.def" with its
// track file, a cruise the user saved keeps its own; the next run starts
// from that file and the boat stands where it was. Each run is app_main in
// a child process, clicked from a second thread through SDL's queue.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <thread>

#include "app/app.h"
#include "graphics/render_state.h"
#include "scene/cruise_file.h"
#include "scenery/land.h"
#include "tests/support/gui_events.h"
#include "tests/support/program.h"
#include "tests/support/program_run.h"
#include "tests/support/temp_dir.h"

using namespace program_run;

namespace {

// The bounds of the waits on the program: these runs sail, longer than a
// start-up.
constexpr auto run_bound = std::chrono::seconds(1200);
constexpr auto frames_bound = std::chrono::seconds(600);

// One run: on the start screen the start button is clicked; after the
// given number of sailing frames the window is closed.
int sail_and_close(const std::string& root, uint64_t sailing_frames) {
    // Nothing here looks at the water's pictures.
    reflection_pass_enabled = refraction_pass_enabled = false;
    std::thread driver([sailing_frames] {
        if (wait_frames(3, frames_bound)) {
            gui_events::pusher in;
            in.click((-0.953f - 0.511f) / 2, (-0.559f - 0.475f) / 2);
            wait_frames(frames_presented.load() + sailing_frames, frames_bound);
        }
        push_quit();
    });
    const int r = app_main({root});
    driver.join();
    return r == 0 ? 0 : 2;
}

TEST(LastCruise, ClosingKeepsTheSceneAndTheNextStartSailsFromIt) {
    testing_support::temp_dir d;
    program_test::copy_content(d, {"boats/Demo", "scenery/Isle", "models", "sounds", "weapons"});
    // A first start: the settings dialog, closed on the start screen
    // (nothing is kept from there).
    ASSERT_EQ(in_child(
                  [&] {
                      dialog_driver accept{"control_1"};
                      watch_dialog(&accept);
                      std::thread closer = close_after_frames(3, frames_bound);
                      const int r = app_main({d.path()});
                      closer.join();
                      return r;
                  },
                  true, run_bound),
              0);
    EXPECT_FALSE(d.exists("# Last Cruise.def"));
    // The runs sail in a 640 x 480 window, where the start button's place
    // is known (a first start takes the desktop's size).
    {
        auto lines = testing_support::lines_of(d.read("qx.ini"));
        ASSERT_GT(lines.size(), 6u);
        lines[1] = "640";
        lines[2] = "480";
        std::string text;
        for (const std::string& l : lines)
            text += l + "\n";
        d.write("qx.ini", text);
    }
    // A cruise the user saved, with its track.
    d.write("Mine.def", "[NULL]\n[NULL]\n");
    d.write("Mine.pt0", "1\n500   500\n");

    ASSERT_EQ(in_child([&] { return sail_and_close(d.path(), 40); }, true, run_bound), 0);
    ASSERT_TRUE(d.exists("# Last Cruise.def"));
    EXPECT_TRUE(d.exists("# Last Cruise.pt0"));
    EXPECT_FALSE(d.exists("# Last Cruise.pt1"));
    EXPECT_EQ(d.read("Mine.pt0"), "1\n500   500\n");
    cruise_file kept = parse_cruise(d.read("# Last Cruise.def"));
    EXPECT_EQ(kept.stopped_at, 0);
    EXPECT_EQ(kept.scenery, "Isle");
    EXPECT_EQ(kept.own_boat, "Demo");
    EXPECT_EQ(kept.description, "This cruise was saved by the program.");
    ASSERT_TRUE(kept.own_x && kept.own_z);
    EXPECT_LT(std::fabs(*kept.own_x), 200.0f);

    // The boat is put somewhere else in the file; the next start sails
    // from there (a few frames of drift at most).
    kept.own_x = 321.5f;
    kept.own_z = -234.25f;
    std::string text, error;
    ASSERT_TRUE(format_cruise(kept, text, error)) << error;
    d.write("# Last Cruise.def", text);
    ASSERT_EQ(in_child([&] { return sail_and_close(d.path(), 5); }, true, run_bound), 0);
    const cruise_file again = parse_cruise(d.read("# Last Cruise.def"));
    EXPECT_EQ(again.own_boat, "Demo");
    ASSERT_TRUE(again.own_x && again.own_z && again.centre_column && again.centre_row);
    // Positions are metres from the map centre, which the land moves along
    // with the boat: compare places on the map.
    d.chdir_into();
    scenery_config isle;
    ASSERT_TRUE(read_scenery_config("Isle", isle));
    const float cell = isle.land_size;
    auto east = [cell](const cruise_file& c) { return *c.own_x + static_cast<float>(*c.centre_column) * cell; };
    auto north = [cell](const cruise_file& c) { return *c.own_z + static_cast<float>(*c.centre_row) * cell; };
    EXPECT_NEAR(east(again), east(kept), 5.0f);
    EXPECT_NEAR(north(again), north(kept), 5.0f);
    EXPECT_EQ(d.read("Mine.pt0"), "1\n500   500\n");
}

}  // namespace
