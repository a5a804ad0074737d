// The last cruise through the whole program: a run sails the Demo off the
// Isle and is closed; the scene is kept in "# Last Cruise.def" with its
// track file, a cruise the user saved keeps its own; the next run starts
// from that file and the boat stands where it was. Each run is app_main in
// a child process, clicked from a second thread through SDL's queue.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include <SDL2/SDL.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "app/app.h"
#include "graphics/render_state.h"
#include "platform/qt_app.h"
#include "scene/cruise_file.h"
#include "scenery/land.h"
#include "tests/support/gui_events.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// The bounds of the waits on the program: generous, as a start-up under the
// sanitizers on a loaded machine takes a while; only a program that hangs
// reaches them.
constexpr auto run_bound = std::chrono::seconds(1200);
constexpr auto frames_bound = std::chrono::seconds(600);

int in_child(const std::function<int()>& fn) {
    pid_t pid = fork();
    if (pid == 0) {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        setenv("ALSOFT_DRIVERS", "null", 1);
        int rc = fn();
        std::fflush(nullptr);
        _exit(rc);
    }
    auto start = std::chrono::steady_clock::now();
    for (;;) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (std::chrono::steady_clock::now() - start > run_bound) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Clicks "OK" in the device settings dialog of a first start.
void accept_settings_dialog() {
    plat::qt_app();
    auto* t = new QTimer;
    t->setInterval(30);
    QObject::connect(t, &QTimer::timeout, [t] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "dialog_144" && w->isVisible())
                if (auto* b = w->findChild<QPushButton*>("control_1")) {
                    t->stop();
                    b->click();
                }
    });
    t->start();
}

bool wait_frames(uint64_t n) {
    auto start = std::chrono::steady_clock::now();
    while (frames_presented.load() < n) {
        if (std::chrono::steady_clock::now() - start > frames_bound)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

void push_quit() {
    SDL_Event e{};
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);
}

// One run: on the start screen the start button is clicked; after the
// given number of sailing frames the window is closed.
int sail_and_close(const std::string& root, uint64_t sailing_frames) {
    // Nothing here looks at the water's pictures.
    reflection_pass_enabled = refraction_pass_enabled = false;
    std::thread driver([sailing_frames] {
        if (wait_frames(3)) {
            gui_events::pusher in;
            in.click((-0.953f - 0.511f) / 2, (-0.559f - 0.475f) / 2);
            wait_frames(frames_presented.load() + sailing_frames);
        }
        push_quit();
    });
    const int r = app_main({root});
    driver.join();
    return r == 0 ? 0 : 2;
}

TEST(LastCruise, ClosingKeepsTheSceneAndTheNextStartSailsFromIt) {
    testing_support::temp_dir d;
    const fs::path run = QX_RUNTIME_DIR;
    for (const char* sub : {"boats/Demo", "scenery/Isle", "models", "sounds", "weapons"}) {
        fs::create_directories(fs::path(d.path()) / sub);
        fs::copy(run / sub, fs::path(d.path()) / sub, fs::copy_options::recursive);
    }
    // A first start: the settings dialog, closed on the start screen
    // (nothing is kept from there).
    ASSERT_EQ(in_child([&] {
                  accept_settings_dialog();
                  std::thread closer([] {
                      wait_frames(3);
                      push_quit();
                  });
                  const int r = app_main({d.path()});
                  closer.join();
                  return r;
              }),
              0);
    EXPECT_FALSE(d.exists("# Last Cruise.def"));
    // A cruise the user saved, with its track.
    d.write("Mine.def", "[NULL]\n[NULL]\n");
    d.write("Mine.pt0", "1\n500   500\n");

    ASSERT_EQ(in_child([&] { return sail_and_close(d.path(), 40); }), 0);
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
    ASSERT_EQ(in_child([&] { return sail_and_close(d.path(), 5); }), 0);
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
