// End-to-end runs of the program: start-up, the settings dialog, the real
// main loop under the offscreen video driver, and shutdown. Each run happens
// in a child process so that every start begins from a clean program state.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "app/app.h"
#include "devices/controllers.h"
#include "devices/sound.h"
#include "graphics/render_state.h"
#include "platform/gl_context.h"
#include "platform/joystick.h"
#include "gui/gui.h"
#include "scene/scene.h"
#include "windows/start_screen.h"
// The program's own headers before Qt's (program_run.h brings them),
// whose keyword macros would take the program's names.
#include "tests/support/program.h"
#include "tests/support/built_program.h"
#include "tests/support/gui_events.h"
#include "tests/support/elf_cut.h"
#include "tests/support/program_run.h"
#include "tests/support/temp_dir.h"
#include "tests/support/x_proxy.h"

using namespace program_run;
using built_program::catches_term;
using built_program::names_in;
using testing_support::temp_dir;
using testing_support::lines_of;
namespace fs = std::filesystem;

namespace {

// The settings file a normal run writes: a first start whose dialog is
// accepted, closed after two frames ("" when the run failed).
std::string settings_of_a_normal_run() {
    temp_dir gen;
    const int rc = in_child([&] {
        dialog_driver drv{"control_1"};
        watch_dialog(&drv);
        std::thread closer = close_after_frames(2);
        app_main({gen.path()});
        closer.join();
        return 0;
    });
    return rc == 0 ? gen.read("qx.ini") : std::string();
}

// The built program started in d (built_program::start).
pid_t start_built_program(const temp_dir& d, bool with_dialogs = true, bool copy = true,
                          const std::function<void()>& environment = {}, const temp_dir* output = nullptr) {
    return built_program::start(d, with_dialogs, copy, environment, output);
}

}  // namespace

TEST(Program, FirstStartExitLeavesNoFiles) {
    temp_dir d;
    int rc = in_child([&] {
        dialog_driver drv{"control_2"};
        watch_dialog(&drv);
        int r = app_main({d.path()});
        if (r != 0) return 2;
        if (!drv.seen) return 3;
        if (main_window != nullptr) return 4;
        return 0;
    });
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(names_in(d.path()).empty());
}

TEST(Program, StartRunsTheLoopAndWritesLogAndSettingsAtClose) {
    temp_dir d;
    int rc = in_child([&] {
        dialog_driver drv{"control_1"};
        watch_dialog(&drv);
        std::thread closer = close_after_frames(5);
        int r = app_main({d.path()});
        closer.join();
        if (r != 0) return 2;
        if (!drv.seen) return 3;
        if (frames_presented.load() < 5) return 4;
        if (!start_screen_up) return 5;
        return 0;
    });
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(names_in(d.path()), (std::vector<std::string>{"Logfile.txt", "qx.ini"}));
    auto lines = lines_of(d.read("qx.ini"));
    ASSERT_EQ(lines.size(), 186u);
    EXPECT_EQ(lines[0], "QX_75");
    EXPECT_EQ(lines[5], "128");   // vertex processing
    EXPECT_EQ(lines[6], "1");     // in a window
    EXPECT_EQ(lines[10], "10");   // sleep
    EXPECT_EQ(lines[54], "2000"); // sea mesh detail
    EXPECT_NE(d.read("Logfile.txt").find("Max texture size = "), std::string::npos);

    // A second start reads the file and shows no dialog.
    int rc2 = in_child([&] {
        dialog_driver drv{"control_2"};
        watch_dialog(&drv);
        std::thread closer = close_after_frames(3);
        app_main({d.path()});
        closer.join();
        return drv.seen ? 3 : 0;
    });
    EXPECT_EQ(rc2, 0);
    EXPECT_EQ(lines_of(d.read("qx.ini")), lines);
}

TEST(Program, AfterACrashTheDialogShowsTheStoredValues) {
    temp_dir d;
    // A run that read its settings and then died: file and marker remain.
    std::string text = "QX_75\n";
    {
        auto lines = lines_of(settings_of_a_normal_run());
        ASSERT_EQ(lines.size(), 186u);
        lines[6] = "0";  // full screen was chosen
        lines[10] = "25";
        text.clear();
        for (auto& l : lines)
            text += l + "\n";
    }
    d.write("qx.ini", text);
    d.write("qx.ini.run", "running\n");
    int rc = in_child([&] {
        dialog_driver drv{"control_2"};
        watch_dialog(&drv);
        app_main({d.path()});
        if (!drv.seen) return 3;
        if (drv.windowed_box != 0) return 4;  // pre-filled from the file
        return 0;
    });
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(d.read("qx.ini"), text);  // nothing the user stored is lost
}

// A program killed (kill -9) while it ran in an 800 x 600 window: the next
// start shows the device settings dialog pre-filled, and "Start >>" brings
// the window back at 800 x 600, not at the size of the desktop.
TEST(Program, AfterAKillTheWindowComesBackAtItsStoredSize) {
    temp_dir d;
    {
        auto lines = lines_of(settings_of_a_normal_run());
        ASSERT_EQ(lines.size(), 186u);
        lines[1] = "800";
        lines[2] = "600";
        lines[6] = "1";  // in a window
        std::string text;
        for (auto& l : lines)
            text += l + "\n";
        d.write("qx.ini", text);
    }
    const pid_t pid = start_built_program(d);
    EXPECT_TRUE(wait_until([&] {
        return d.exists("qx.ini.run") && d.read("Logfile.txt").find("Max texture size = ") != std::string::npos;
    }));
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_TRUE(d.exists("qx.ini.run"));  // the run did not end cleanly

    // The child notes the window's size once the loop ran a few frames.
    int rc = in_child([&] {
        dialog_driver drv{"control_1"};
        watch_dialog(&drv);
        std::atomic<int> width{0}, height{0};
        std::thread closer([&] {
            wait_frames(5);
            int w = 0, h = 0;
            plat::window_outer_size(main_window, w, h);
            width = w;
            height = h;
            push_quit();
        });
        const int r = app_main({d.path()});
        closer.join();
        std::ofstream(d.file("size.txt")) << width.load() << " x " << height.load();
        if (r != 0) return 2;
        if (!drv.seen) return 3;
        if (drv.windowed_box != 1) return 4;
        return 0;
    });
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(d.read("size.txt"), "800 x 600");
    const auto after = lines_of(d.read("qx.ini"));
    ASSERT_EQ(after.size(), 186u);
    EXPECT_EQ(after[1], "800");
    EXPECT_EQ(after[2], "600");
    EXPECT_EQ(after[6], "1");
}

// The built program asked to end by a termination signal, an interrupt
// (Ctrl+C) or a hang-up (its terminal closed) at the moments a desktop or a
// terminal may send it: while it starts (the signal is taken from the
// moment its handler is in place, as the start-up panel shows), on the
// start screen, and with the device settings dialog of a first start up,
// or while the dialogs' library is tried in a process of its own, where
// Ctrl+C in the terminal, or its closing, reaches the program and its
// trial alike. Each ends in order with status 0: a started
// run writes its log and settings and leaves no run marker; the dialog, or
// its trial, ends as the dialog's Exit does, leaving no files.
TEST(Program, TheBuiltProgramEndsInOrderWhenSignalled) {
    // The settings of a normal earlier run: no dialog.
    const std::string settings = settings_of_a_normal_run();
    ASSERT_NE(settings, "");
    enum class moment { starting, start_screen, settings_dialog, library_trial };
    struct row {
        const char* what;
        moment when;
        int signal;
    } rows[] = {
        {"SIGTERM while it starts", moment::starting, SIGTERM},
        {"SIGINT while it starts", moment::starting, SIGINT},
        {"SIGTERM on the start screen", moment::start_screen, SIGTERM},
        {"SIGINT on the start screen", moment::start_screen, SIGINT},
        {"SIGTERM with the device settings dialog up", moment::settings_dialog, SIGTERM},
        {"SIGINT with the device settings dialog up", moment::settings_dialog, SIGINT},
        {"SIGINT to the terminal's job during the dialogs library's trial", moment::library_trial, SIGINT},
        {"SIGTERM to the job during the dialogs library's trial", moment::library_trial, SIGTERM},
        {"SIGHUP while it starts", moment::starting, SIGHUP},
        {"SIGHUP on the start screen", moment::start_screen, SIGHUP},
        {"SIGHUP with the device settings dialog up", moment::settings_dialog, SIGHUP},
        {"SIGHUP to the terminal's job during the dialogs library's trial", moment::library_trial, SIGHUP},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        temp_dir d;
        const bool first_start = r.when == moment::settings_dialog || r.when == moment::library_trial;
        if (!first_start)
            d.write("qx.ini", settings);
        // A job of its own, as a shell starts it: the signal goes to the job.
        const pid_t pid = start_built_program(d, true, true, [] { setpgid(0, 0); });
        EXPECT_TRUE(wait_until([&] {
            if (!built_program::catches(pid, r.signal))
                return false;
            switch (r.when) {
            case moment::starting: return true;
            case moment::start_screen: return d.read("Logfile.txt").find("The start screen is shown") != std::string::npos;
            case moment::settings_dialog:
                return d.read("Logfile.txt").find("Showing the device settings dialog") != std::string::npos;
            case moment::library_trial: return !built_program::children_of(pid).empty();
            }
            return false;
        }));
        kill(r.when == moment::library_trial ? -pid : pid, r.signal);
        const int status = built_program::wait_for_end(pid);
        ASSERT_TRUE(WIFEXITED(status)) << built_program::ending(status);
        EXPECT_EQ(WEXITSTATUS(status), 0);
        if (first_start) {
            EXPECT_EQ(names_in(d.path()), (std::vector<std::string>{QX_DIALOGS_LIBRARY_FILE, "qx"}));
            continue;
        }
        EXPECT_NE(d.read("Logfile.txt").find("Max texture size = "), std::string::npos);
        EXPECT_EQ(lines_of(d.read("qx.ini")), lines_of(settings));
        EXPECT_FALSE(d.exists("qx.ini.run"));
    }
}

// The same signals while a cruise sails and while an on-screen window (the
// quit question) is open: the program, clicked through SDL's queue in a
// 640 x 480 window, ends in order, and the cruise it sailed is kept as the
// last cruise with its GPS track; the log says which signal ended it.
TEST(Program, SignalledWhileSailingOrWithAWindowOpenItEndsInOrder) {
    std::string settings;
    {
        auto lines = lines_of(settings_of_a_normal_run());
        ASSERT_EQ(lines.size(), 186u);
        lines[1] = "640";
        lines[2] = "480";
        for (const std::string& l : lines)
            settings += l + "\n";
    }
    struct row {
        const char* what;
        bool sailing;  // else the quit question is open on the start screen
        int signal;
    } rows[] = {
        {"SIGTERM while sailing", true, SIGTERM},
        {"SIGINT while sailing", true, SIGINT},
        {"SIGTERM with the quit question open", false, SIGTERM},
        {"SIGINT with the quit question open", false, SIGINT},
        {"SIGHUP while sailing", true, SIGHUP},
        {"SIGHUP with the quit question open", false, SIGHUP},
    };
    constexpr auto bound = std::chrono::seconds(600);
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        temp_dir d;
        program_test::copy_content(d, {"boats/Demo", "scenery/Isle", "models", "sounds", "weapons"});
        d.write("qx.ini", settings);
        const int rc = in_child(
            [&] {
                // As a desktop starts the program: the signals reach it.
                signal(SIGTERM, SIG_DFL);
                signal(SIGINT, SIG_DFL);
                signal(SIGHUP, SIG_DFL);
                reflection_pass_enabled = refraction_pass_enabled = false;
                std::atomic<bool> reached{false};
                std::thread driver([&] {
                    if (!wait_frames(3, bound))
                        return;
                    gui_events::pusher in;
                    if (r.sailing) {
                        // The start button.
                        in.click((-0.953f - 0.511f) / 2, (-0.559f - 0.475f) / 2);
                        if (!wait_until([] { return !start_screen_up && scene.initialized; }, bound))
                            return;
                    } else {
                        // The exit button: the quit question opens.
                        in.click((-0.967f - 0.764f) / 2, (-0.873f - 0.792f) / 2);
                        if (!wait_until([] { return program_test::find_window(quit_dialog) != nullptr; }, bound))
                            return;
                    }
                    wait_frames(frames_presented.load() + 3, bound);
                    reached = true;
                    kill(getpid(), r.signal);
                });
                const int result = app_main({d.path()});
                driver.join();
                if (!reached)
                    return 3;
                return result == 0 ? 0 : 2;
            },
            true, std::chrono::seconds(1200));
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(d.exists("# Last Cruise.def"), r.sailing);
        EXPECT_EQ(d.exists("gps.pth"), r.sailing);
        EXPECT_EQ(lines_of(d.read("qx.ini")).size(), 186u);
        EXPECT_FALSE(d.exists("qx.ini.run"));
        const std::string said = std::string("The program was asked to end (SIG") + sigabbrev_np(r.signal) + ")";
        EXPECT_NE(d.read("Logfile.txt").find(said), std::string::npos) << d.read("Logfile.txt");
    }
}

// A program started to ignore hang-ups (nohup): a hang-up to its job
// leaves it running, on the start screen and while a first start tries the
// dialogs' library (the trial ignores it too: it comes through and the
// dialog shows); SIGTERM then ends it in order, and the log names SIGTERM.
TEST(Program, AHangUpThatTheProgramWasStartedToIgnoreLeavesItRunning) {
    const std::string settings = settings_of_a_normal_run();
    ASSERT_NE(settings, "");
    for (const bool first_start : {false, true}) {
        SCOPED_TRACE(first_start ? "during the dialogs library's trial" : "on the start screen");
        temp_dir d;
        if (!first_start)
            d.write("qx.ini", settings);
        const pid_t pid = start_built_program(d, true, true, [] {
            setpgid(0, 0);
            signal(SIGHUP, SIG_IGN);
        });
        EXPECT_TRUE(wait_until([&] {
            if (!catches_term(pid))
                return false;
            if (first_start)
                return !built_program::children_of(pid).empty();
            return d.read("Logfile.txt").find("The start screen is shown") != std::string::npos;
        }));
        EXPECT_FALSE(built_program::catches(pid, SIGHUP));
        kill(-pid, SIGHUP);
        if (first_start) {
            EXPECT_TRUE(wait_until([&] {
                const std::string log = d.read("Logfile.txt");
                return log.find("Showing the device settings dialog") != std::string::npos ||
                       log.find("The device settings dialog cannot be shown") != std::string::npos;
            }));
            EXPECT_NE(d.read("Logfile.txt").find("Showing the device settings dialog"), std::string::npos)
                << d.read("Logfile.txt");
        }
        kill(pid, SIGTERM);
        const int status = built_program::wait_for_end(pid);
        ASSERT_TRUE(WIFEXITED(status)) << built_program::ending(status);
        EXPECT_EQ(WEXITSTATUS(status), 0);
        if (first_start) {
            EXPECT_EQ(names_in(d.path()), (std::vector<std::string>{QX_DIALOGS_LIBRARY_FILE, "qx"}));
            continue;
        }
        EXPECT_FALSE(d.exists("qx.ini.run"));
        EXPECT_NE(d.read("Logfile.txt").find("The program was asked to end (SIGTERM)"), std::string::npos)
            << d.read("Logfile.txt");
    }
}

// The display going away under the program, as a user's logging out does:
// qx on an X server of its own, which ends while the start screen shows.
// The program ends by itself within the bound, with the settings file and
// the log whole (its lines to the end, which says why).
TEST(Program, TheBuiltProgramEndsWhenItsDisplayGoesAway) {
    if (!built_program::x_server_available())
        GTEST_SKIP() << "no X server program (Xvfb) to start";
    const std::string settings = settings_of_a_normal_run();
    ASSERT_NE(settings, "");
    temp_dir d, output;
    d.write("qx.ini", settings);
    built_program::x_server x;
    ASSERT_NE(x.display(), "");
    const pid_t pid = start_built_program(
        d, true, true,
        [&] {
            setenv("DISPLAY", x.display().c_str(), 1);
            setenv("SDL_VIDEODRIVER", "x11", 1);
            setenv("QT_QPA_PLATFORM", "xcb", 1);
            setenv("ALSOFT_DRIVERS", "null", 1);
        },
        &output);
    EXPECT_TRUE(
        wait_until([&] { return d.read("Logfile.txt").find("The start screen is shown") != std::string::npos; }))
        << d.read("Logfile.txt") << output.read("stderr.txt");
    x.end();
    const int status = built_program::wait_for_end(pid, std::chrono::seconds(60));
    ASSERT_NE(status, -1) << "the program kept running after its display went away";
    EXPECT_TRUE(WIFEXITED(status)) << built_program::ending(status);
    const std::string log = d.read("Logfile.txt");
    EXPECT_NE(log.find("Max texture size = "), std::string::npos) << log;
    EXPECT_NE(log.find("The display went away while the program ran: the program ends\n"), std::string::npos) << log;
    EXPECT_EQ(lines_of(d.read("qx.ini")), lines_of(settings));
    EXPECT_FALSE(d.exists("qx.ini.run"));
    EXPECT_EQ(names_in(d.path()), (std::vector<std::string>{"Logfile.txt", QX_DIALOGS_LIBRARY_FILE, "qx", "qx.ini"}));
}

namespace {

// The runs below: the display in between, the start button pressed, and
// whether the display was made to go away.
x_proxy_support::x_proxy* g_display_between = nullptr;
std::atomic<bool> g_start_pressed{false};
bool g_cut_in_the_load = false;
bool g_display_cut = false;
uint32_t g_busy_time = 0;

// The busy display's clock in those runs: a frame is due at every look, so
// that each step of a load draws one; where the display is to go away in
// the load, the first look once the start button was pressed (the cruise's
// load begins) makes it go.
uint32_t cutting_busy_clock() {
    if (g_cut_in_the_load && g_start_pressed && !g_display_cut && g_display_between) {
        g_display_cut = true;
        g_display_between->cut_from_child();
    }
    g_busy_time += 1000;
    return g_busy_time;
}

}  // namespace

// The display going away during a cruise: while it loads (the start button
// pressed, the scenery and the boat loading, the busy display drawn), and
// while it sails, as the 3D driver asks the display for the window's size
// to draw a frame. The program ends there, in order: status 1, the log
// saying so, the settings kept, no run marker; the cruise sailed is saved
// as the last cruise, with its GPS track, and a half-loaded one is not.
TEST(Program, ADisplayThatGoesAwayDuringACruiseEndsTheProgramThere) {
    if (!built_program::x_server_available())
        GTEST_SKIP() << "no X server program (Xvfb) to start";
    std::string settings;
    {
        auto lines = lines_of(settings_of_a_normal_run());
        ASSERT_EQ(lines.size(), 186u);
        lines[1] = "640";
        lines[2] = "480";
        lines[6] = "1";  // in a window
        for (const std::string& l : lines)
            settings += l + "\n";
    }
    constexpr int get_geometry = 14;  // the X request of the window's size
    struct row {
        const char* what;
        bool in_the_load;  // else while sailing
        const char* said;
    } rows[] = {
        {"while the cruise loads", true, "The display went away while a cruise loaded: the program ends\n"},
        {"while a frame of the cruise is drawn", false, "The display went away while the program ran: the program ends\n"},
    };
    constexpr auto bound = std::chrono::seconds(600);
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        built_program::x_server x;
        ASSERT_NE(x.display(), "");
        x_proxy_support::x_proxy between(x.display());
        ASSERT_NE(between.display(), "");
        g_display_between = &between;
        g_cut_in_the_load = r.in_the_load;
        temp_dir d;
        program_test::copy_content(d, {"boats/Demo", "scenery/Isle", "models", "sounds", "weapons"});
        d.write("qx.ini", settings);
        const int rc = in_child(
            [&] {
                setenv("DISPLAY", between.display().c_str(), 1);
                setenv("SDL_VIDEODRIVER", "x11", 1);
                setenv("QT_QPA_PLATFORM", "xcb", 1);
                reflection_pass_enabled = refraction_pass_enabled = false;
                busy_clock = cutting_busy_clock;
                std::thread driver([&] {
                    if (!wait_frames(3, bound))
                        return;
                    gui_events::pusher in;
                    g_start_pressed = true;
                    in.click((-0.953f - 0.511f) / 2, (-0.559f - 0.475f) / 2);
                    if (r.in_the_load)
                        return;
                    if (!wait_until([] { return !start_screen_up && scene.initialized; }, bound))
                        return;
                    wait_frames(frames_presented.load() + 3, bound);
                    between.cut_from_child_at(get_geometry);
                });
                driver.detach();
                app_main({d.path()});
                return 0;
            },
            true, std::chrono::seconds(1200));
        g_display_between = nullptr;
        const std::string log = d.read("Logfile.txt");
        EXPECT_TRUE(between.was_cut()) << log;
        EXPECT_EQ(rc, 1) << log;
        EXPECT_NE(log.find(r.said), std::string::npos) << log;
        EXPECT_EQ(d.exists("# Last Cruise.def"), !r.in_the_load);
        EXPECT_EQ(d.exists("gps.pth"), !r.in_the_load);
        EXPECT_EQ(lines_of(d.read("qx.ini")), lines_of(settings));
        EXPECT_FALSE(d.exists("qx.ini.run"));
    }
}

// A first start of a program whose dialogs' library is missing from beside
// it: the log says the dialog cannot be shown, and the program starts with
// the default settings rather than not at all, and ends cleanly.
TEST(Program, AFirstStartWithoutTheDialogsLibraryStartsWithTheDefaults) {
    temp_dir d;
    const pid_t pid = start_built_program(d, false);
    EXPECT_TRUE(wait_until([&] {
        return d.exists("qx.ini.run") && catches_term(pid) &&
               d.read("Logfile.txt").find("Max texture size = ") != std::string::npos;
    }));
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const std::string log = d.read("Logfile.txt");
    EXPECT_NE(log.find("The device settings dialog cannot be shown: "), std::string::npos) << log;
    EXPECT_NE(log.find("Starting with the device settings as they are"), std::string::npos) << log;
    EXPECT_TRUE(d.exists("qx.ini"));
    EXPECT_FALSE(d.exists("qx.ini.run"));
}

// A dialogs' library cut short beside the program, within the last segment
// the loader maps (loading it would kill the program as it touches the
// bytes past the end). A first start, without settings, runs with the
// defaults and the log says why the dialog was not shown; so does the start
// after a run that was killed (the dialog is due again), and the settings
// the user had are kept.
TEST(Program, ADialogsLibraryCutShortStopsNoStart) {
    temp_dir d;
    std::string library;
    {
        std::ifstream in(std::string(QX_RUNTIME_DIR) + "/" QX_DIALOGS_LIBRARY_FILE, std::ios::binary);
        library.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const testing_support::elf_layout l = testing_support::layout_of(library);
    ASSERT_GT(l.last_load_end, l.last_load_start);
    d.write(QX_DIALOGS_LIBRARY_FILE, library.substr(0, l.last_load_start + (l.last_load_end - l.last_load_start) / 2));
    const std::string reason = "The device settings dialog cannot be shown: " + d.file(QX_DIALOGS_LIBRARY_FILE) +
                               " is cut short";

    // Starts the program, waits until it runs (the loop's device started)
    // and ends it with the signal; its log.
    bool copied = false;
    auto run = [&](int signal) {
        fs::remove(d.file("Logfile.txt"));  // the previous run's, which the wait must not take
        const pid_t pid = start_built_program(d, false, !copied);
        copied = true;
        EXPECT_TRUE(wait_until([&] {
            return d.exists("qx.ini.run") && catches_term(pid) &&
                   d.read("Logfile.txt").find("Max texture size = ") != std::string::npos;
        }));
        kill(pid, signal);
        int status = 0;
        waitpid(pid, &status, 0);
        if (signal == SIGTERM) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        } else {
            EXPECT_TRUE(WIFSIGNALED(status)) << status;
        }
        return d.read("Logfile.txt");
    };

    std::string log = run(SIGTERM);  // the first start
    EXPECT_NE(log.find(reason), std::string::npos) << log;
    EXPECT_NE(log.find("Starting with the device settings as they are"), std::string::npos) << log;
    ASSERT_TRUE(d.exists("qx.ini"));
    EXPECT_FALSE(d.exists("qx.ini.run"));
    // The user's settings: the program sleeps 25 ms a frame.
    auto lines = lines_of(d.read("qx.ini"));
    ASSERT_EQ(lines.size(), 186u);
    lines[10] = "25";
    std::string settings;
    for (const std::string& line : lines)
        settings += line + "\n";
    d.write("qx.ini", settings);

    log = run(SIGKILL);  // settings read, no dialog due: the run is killed
    EXPECT_EQ(log.find("The device settings dialog cannot be shown"), std::string::npos) << log;
    ASSERT_TRUE(d.exists("qx.ini.run"));

    log = run(SIGTERM);  // after the unclean end the dialog is due again
    EXPECT_NE(log.find(reason), std::string::npos) << log;
    EXPECT_NE(log.find("Starting with the device settings as they are"), std::string::npos) << log;
    EXPECT_FALSE(d.exists("qx.ini.run"));
    lines = lines_of(d.read("qx.ini"));
    ASSERT_EQ(lines.size(), 186u);
    EXPECT_EQ(lines[10], "25");
}

TEST(Program, SoundInputAndSpeechStartWithAndWithoutDevices) {
    struct run {
        bool joystick, sound_device;
    };
    for (run cfg : {run{false, true}, run{true, true}, run{false, false}}) {
        temp_dir d;
        int rc = in_child([&] {
            if (!cfg.sound_device)
                setenv("ALSOFT_DRIVERS", "none", 1);
            if (cfg.joystick) {
                if (!plat::joystick::init())
                    return 6;
                if (SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 5, 16, 1) < 0)
                    return 7;
            }
            dialog_driver drv{"control_1"};
            watch_dialog(&drv);
            std::atomic<int> controllers{-1};
            std::atomic<int> sound{-1};
            std::thread closer([&] {
                wait_frames(3);
                controllers = controller_count;
                sound = sound_ready;
                push_quit();
            });
            int r = app_main({d.path()});
            closer.join();
            if (r != 0) return 2;
            if (sound.load() != (cfg.sound_device ? 1 : 0)) return 3;
            if (controllers.load() != (cfg.joystick ? 1 : 0)) return 4;
            if (sound_ready != 0 || controller_count != 0) return 5;
            return 0;
        });
        ASSERT_EQ(rc, 0) << cfg.joystick << cfg.sound_device;
        const std::string log = d.read("Logfile.txt");
        if (cfg.sound_device) {
            // The sound stage ran on the silent device: the standard sounds
            // are missing from this folder.
            EXPECT_NE(log.find("Failed to load sounds\\thunder.wav"), std::string::npos) << log;
        } else {
            // No device: one line, and nothing loaded.
            EXPECT_NE(log.find("E_FAIL sound line"), std::string::npos) << log;
            EXPECT_EQ(log.find("Failed to load"), std::string::npos) << log;
        }
        // The head tracker is absent without a word.
        EXPECT_EQ(log.find("TrackIR"), std::string::npos) << log;
        EXPECT_EQ(log.find("NPClient"), std::string::npos) << log;
    }
}
