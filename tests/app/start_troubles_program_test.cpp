// Starts that meet trouble outside the program, through the built program
// as a user starts it: a dialogs' library damaged beside it (its file
// whole, its bytes not), a start that ended while the device settings
// dialog was up, no display at all, a display that goes away while the
// program makes its windows, and one on which no window for OpenGL can be
// made. None may stop the next start.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "gui/gui.h"
// The program's own headers before Qt's (built_program.h brings them),
// whose keyword macros would take the program's names.
#include "tests/support/program.h"
#include "tests/support/built_program.h"
#include "tests/support/elf_cut.h"
#include "tests/support/program_run.h"
#include "tests/support/temp_dir.h"
#include "tests/support/x_proxy.h"

namespace {

using built_program::ending;
using built_program::wait_for_end;
using program_run::wait_until;
using testing_support::lines_of;
using testing_support::temp_dir;

std::string built_dialogs_library() {
    std::ifstream in(std::string(QX_RUNTIME_DIR) + "/" QX_DIALOGS_LIBRARY_FILE, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The program measures its start, reports it at the first start screen
// frame and quits by itself: how it reports that it reached the start
// screen.
void report_the_start() { setenv("QX_START_REPORT", "1", 1); }

bool reached_the_start_screen(const temp_dir& output) {
    return output.read("stdout.txt").find("first start screen frame") != std::string::npos;
}

const char* const not_shown = "The device settings dialog cannot be shown: ";

// A first start beside a damaged dialogs' library: the library at its size,
// every byte from 0x3000 to its end zeroed, or a few of its bytes changed
// at random inside the parts the loader maps (a fixed seed each). Its
// headers are whole. The program either goes on without the dialog, says
// so in its log and reaches the start screen, and the next start does too;
// or the library still loads and makes its form, the dialog shows, and the
// program ends in order when asked. It never dies.
TEST(StartTroubles, ADamagedDialogsLibraryStopsNoStart) {
    const std::string library = built_dialogs_library();
    const testing_support::elf_layout layout = testing_support::layout_of(library);
    ASSERT_GT(library.size(), 0x3000u);
    ASSERT_GT(layout.last_load_end, layout.program_headers_end);
    struct row {
        const char* what;
        uint32_t seed;  // 0: zeroed from 0x3000
    } rows[] = {{"zeroed from 0x3000", 0}, {"bytes changed, seed 1", 1}, {"bytes changed, seed 2", 2},
                {"bytes changed, seed 3", 3}, {"bytes changed, seed 4", 4}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        std::string damaged = library;
        if (r.seed == 0) {
            std::fill(damaged.begin() + 0x3000, damaged.end(), '\0');
        } else {
            std::mt19937 random(r.seed);
            std::uniform_int_distribution<uint64_t> place(layout.program_headers_end, layout.last_load_end - 1);
            for (int i = 0; i < 24; ++i)
                damaged[place(random)] = static_cast<char>(random() & 0xFF);
        }
        temp_dir d, output;
        built_program::copy_program(d, false);
        d.write(QX_DIALOGS_LIBRARY_FILE, damaged);
        const pid_t pid = built_program::start(d, false, false, report_the_start, &output);
        int status = 0;
        bool ended = false, dialog_shown = false;
        if (!wait_until([&] {
                ended = ended || waitpid(pid, &status, WNOHANG) == pid;
                dialog_shown = d.read("Logfile.txt").find("Showing the device settings dialog") != std::string::npos;
                return ended || dialog_shown;
            })) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            ADD_FAILURE() << "the program neither reached the start screen nor showed the dialog";
            continue;
        }
        if (dialog_shown && !ended) {
            // The library works despite its changes: the dialog is up.
            kill(pid, SIGTERM);
            status = wait_for_end(pid);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ending(status);
            EXPECT_NE(r.seed, 0u) << "a library zeroed from 0x3000 made its form";
            continue;
        }
        if (dialog_shown && !WIFEXITED(status)) {
            // The library came through its trial and failed only once its
            // dialog showed: the next start goes on without the dialog.
            EXPECT_NE(r.seed, 0u) << "a library zeroed from 0x3000 made its form";
            temp_dir again;
            const int next = wait_for_end(built_program::start(d, false, false, report_the_start, &again));
            EXPECT_TRUE(WIFEXITED(next) && WEXITSTATUS(next) == 0) << ending(next);
            EXPECT_TRUE(reached_the_start_screen(again)) << again.read("stdout.txt");
            EXPECT_NE(d.read("Logfile.txt").find("the last start ended while it was up"), std::string::npos);
            continue;
        }
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << ending(status) << "\n" << d.read("Logfile.txt") << output.read("stderr.txt");
        EXPECT_TRUE(reached_the_start_screen(output)) << output.read("stdout.txt");
        const std::string log = d.read("Logfile.txt");
        EXPECT_NE(log.find(not_shown + d.file(QX_DIALOGS_LIBRARY_FILE)), std::string::npos) << log;
        EXPECT_NE(log.find("Starting with the device settings as they are"), std::string::npos) << log;
        EXPECT_EQ(lines_of(d.read("qx.ini")).size(), 186u);
        EXPECT_FALSE(d.exists("qx.ini.run"));
        EXPECT_FALSE(d.exists("qx.ini.dialog"));

        // The next start is not doomed: it reaches the start screen too.
        temp_dir again;
        const int next = wait_for_end(built_program::start(d, false, false, report_the_start, &again));
        EXPECT_TRUE(WIFEXITED(next) && WEXITSTATUS(next) == 0) << ending(next);
        EXPECT_TRUE(reached_the_start_screen(again)) << again.read("stdout.txt");
    }
}

// The program folder d with the built program and, as its dialogs'
// library, the stand-in that does what QX_STAND_IN says as it loads.
void copy_program_with_stand_in(const temp_dir& d) {
    built_program::copy_program(d, false);
    std::filesystem::copy_file(QX_DIALOGS_STAND_IN, d.file(QX_DIALOGS_LIBRARY_FILE));
}

// What a start beside the stand-in runs with: the start reported, the
// stand-in's kind, and core files on, as far as the machine lets them be
// (the sanitizers' own switch that keeps them off as well).
std::function<void()> starting_with(const char* stand_in) {
    return [stand_in] {
        report_the_start();
        setenv("QX_STAND_IN", stand_in, 1);
        rlimit core{};
        getrlimit(RLIMIT_CORE, &core);
        core.rlim_cur = core.rlim_max;
        setrlimit(RLIMIT_CORE, &core);
        const char* asan = getenv("ASAN_OPTIONS");
        setenv("ASAN_OPTIONS", ((asan && *asan ? std::string(asan) + ":" : "") + "disable_coredump=0").c_str(), 1);
    };
}

// The files of a folder that a core dump makes ("core", "core.1234").
std::vector<std::string> core_files(const temp_dir& d) {
    std::vector<std::string> r;
    for (const std::string& name : built_program::names_in(d.path()))
        if (name.rfind("core", 0) == 0)
            r.push_back(name);
    return r;
}

// Ends what still runs the program of d (where a test failed), so that
// nothing of it outlives the test.
void end_what_runs(const temp_dir& d) {
    for (const pid_t pid : built_program::running_copies(d))
        kill(pid, SIGKILL);
}

// A first start, core files on, beside a dialogs' library that crashes as
// it loads, that starts a process that lingers, in the loading process's
// group or as a daemon of its own, or that ends the process (exit(0)): the
// program tries the library in a trial run, which does not come through,
// goes on without the dialog and reaches the start screen; the trial
// leaves no core file in the program's folder (where the machine's
// core_pattern sends cores elsewhere, what the library found as it crashed
// tells: no core size, not dumpable), and no process: none runs the
// program's file but the program itself once its log says the dialog
// cannot be shown, none at all once it ended.
TEST(StartTroubles, ABrokenDialogsLibrarysTrialLeavesNothingBehind) {
    for (const char* stand_in : {"crashes", "forks", "daemon", "exits"}) {
        SCOPED_TRACE(stand_in);
        temp_dir d, output;
        copy_program_with_stand_in(d);
        const pid_t pid = built_program::start(d, false, false, starting_with(stand_in), &output);
        int status = 0;
        bool ended = false;
        EXPECT_TRUE(wait_until([&] {
            ended = ended || waitpid(pid, &status, WNOHANG) == pid;
            return ended || d.read("Logfile.txt").find(not_shown) != std::string::npos;
        }));
        if (!ended) {
            const std::vector<pid_t> running = built_program::running_copies(d);
            EXPECT_EQ(running, std::vector<pid_t>{pid}) << "the trial is over";
            status = wait_for_end(pid);
        }
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << ending(status) << "\n" << d.read("Logfile.txt") << output.read("stderr.txt");
        EXPECT_TRUE(reached_the_start_screen(output)) << output.read("stdout.txt");
        const std::string log = d.read("Logfile.txt");
        EXPECT_NE(log.find(not_shown + d.file(QX_DIALOGS_LIBRARY_FILE) + " does not load: a trial load ended with"),
                  std::string::npos)
            << log;
        EXPECT_TRUE(built_program::running_copies(d).empty()) << "the program ended";
        EXPECT_TRUE(core_files(d).empty());
        if (std::string(stand_in) == "crashes") {
            EXPECT_EQ(d.read("stand-in.txt"), "core size 0 dumpable 0\n");
        }
        end_what_runs(d);
    }
}

// A dialogs' library that comes through the trial but ends the program
// (exit(0)) as the program loads it: the program ends with status 1, its
// log names the library, not the display, and the marker that guards the
// dialog stays; the next start does not load the library, says why, and
// reaches the start screen.
TEST(StartTroubles, ADialogsLibraryThatEndsTheProgramAsItLoadsEndsOneStartOnly) {
    temp_dir d, output;
    copy_program_with_stand_in(d);
    const int first = wait_for_end(built_program::start(d, false, false, starting_with("exits when loaded"), &output));
    EXPECT_TRUE(WIFEXITED(first) && WEXITSTATUS(first) == 1) << ending(first);
    const std::string log = d.read("Logfile.txt");
    EXPECT_NE(log.find("The dialogs' library " + d.file(QX_DIALOGS_LIBRARY_FILE) +
                       " ended the program as it was loaded"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("display connection"), std::string::npos) << log;
    EXPECT_TRUE(d.exists("qx.ini.dialog"));

    temp_dir again;
    const int next = wait_for_end(built_program::start(d, false, false, starting_with("exits when loaded"), &again));
    EXPECT_TRUE(WIFEXITED(next) && WEXITSTATUS(next) == 0) << ending(next) << "\n" << d.read("Logfile.txt");
    EXPECT_TRUE(reached_the_start_screen(again)) << again.read("stdout.txt");
    EXPECT_NE(d.read("Logfile.txt").find(std::string(not_shown) + "the last start ended while it was up"),
              std::string::npos)
        << d.read("Logfile.txt");
    EXPECT_FALSE(d.exists("qx.ini.dialog"));
    end_what_runs(d);
}

// A marker that cannot be written (a folder stands under its name): the log
// says so in a line of its own, the dialog shows all the same (the stand-in
// takes "Start >>" at once) and the start goes on to the start screen; the
// folder is left as it was.
TEST(StartTroubles, AMarkerThatCannotBeWrittenIsSaid) {
    temp_dir d, output;
    copy_program_with_stand_in(d);
    std::filesystem::create_directory(d.file("qx.ini.dialog"));
    const int status = wait_for_end(built_program::start(d, false, false, starting_with("starts"), &output));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ending(status);
    EXPECT_TRUE(reached_the_start_screen(output)) << output.read("stdout.txt");
    const std::string log = d.read("Logfile.txt");
    EXPECT_NE(log.find("The device settings dialog's marker qx.ini.dialog cannot be written"), std::string::npos)
        << log;
    EXPECT_NE(log.find("Showing the device settings dialog"), std::string::npos) << log;
    EXPECT_TRUE(std::filesystem::is_directory(d.file("qx.ini.dialog")));
    end_what_runs(d);
}

// A start killed while the device settings dialog was up (as a library
// that fails only once the dialog shows kills it): the next start does not
// show the dialog again, goes on with the default settings and says why on
// the start screen (a message box and the message log) and in the log; the
// start after that is a normal one.
TEST(StartTroubles, AStartThatEndedWithTheDialogUpDoesNotDoomTheNext) {
    temp_dir d;
    const pid_t pid = built_program::start(d);
    EXPECT_TRUE(wait_until(
        [&] { return d.read("Logfile.txt").find("Showing the device settings dialog") != std::string::npos; }));
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    ASSERT_FALSE(d.exists("qx.ini"));

    const int rc = program_run::in_child([&] {
        program_run::dialog_driver drv{"control_2"};  // Exit, were it shown
        program_run::watch_dialog(&drv);
        std::atomic<int> box{0}, line{0};
        std::atomic<bool> ended{false};
        std::thread closer([&] {
            // Three frames of the start screen (or the run's end, where the
            // dialog showed and its Exit ended it).
            wait_until([&] { return ended || frames_presented.load() >= 3; });
            if (ended)
                return;
            // Read on the start screen, which nothing changes meanwhile.
            const gui_window* shown = program_test::find_window(message_dialog);
            box = shown && shown->visible && std::string(message_dialog_text).find("could not be shown") !=
                                                   std::string::npos;
            line = std::string(message_log[0]).find("device settings dialog could not be shown") !=
                   std::string::npos;
            program_run::push_quit();
        });
        const int r = app_main({d.path()});
        ended = true;
        closer.join();
        if (r != 0) return 2;
        if (drv.seen) return 3;
        if (!box) return 4;
        if (!line) return 5;
        return 0;
    });
    EXPECT_EQ(rc, 0);
    const std::string log = d.read("Logfile.txt");
    EXPECT_NE(log.find(std::string(not_shown) + "the last start ended while it was up"), std::string::npos) << log;
    EXPECT_EQ(lines_of(d.read("qx.ini")).size(), 186u);
    EXPECT_FALSE(d.exists("qx.ini.dialog"));

    temp_dir output;
    const int next = wait_for_end(built_program::start(d, true, false, report_the_start, &output));
    EXPECT_TRUE(WIFEXITED(next) && WEXITSTATUS(next) == 0) << ending(next);
    EXPECT_TRUE(reached_the_start_screen(output));
    EXPECT_EQ(d.read("Logfile.txt").find(not_shown), std::string::npos);
}

// No display at all (no X display, no Wayland display, the video driver
// left to SDL's choice or x11 asked for): the program says so on standard
// error and in its log and ends with a status that is not 0, and not by
// an abort.
TEST(StartTroubles, WithoutADisplayTheProgramSaysSoAndEnds) {
    for (const char* driver : {static_cast<const char*>(nullptr), "x11"}) {
        SCOPED_TRACE(driver ? driver : "SDL's choice");
        temp_dir d, output;
        // A start that ends before it began: a short bound.
        const int status = wait_for_end(built_program::start(
            d, true, true,
            [driver] {
                unsetenv("DISPLAY");
                unsetenv("WAYLAND_DISPLAY");
                unsetenv("QT_QPA_PLATFORM");
                if (driver)
                    setenv("SDL_VIDEODRIVER", driver, 1);
                else
                    unsetenv("SDL_VIDEODRIVER");
            },
            &output),
            std::chrono::seconds(120));
        ASSERT_TRUE(WIFEXITED(status)) << ending(status) << "\n" << output.read("stderr.txt");
        EXPECT_NE(WEXITSTATUS(status), 0);
        const std::string said = "qx cannot start: no display could be opened";
        EXPECT_NE(output.read("stderr.txt").find(said), std::string::npos) << output.read("stderr.txt");
        EXPECT_NE(d.read("Logfile.txt").find(said), std::string::npos) << d.read("Logfile.txt");
        EXPECT_FALSE(d.exists("qx.ini"));
    }
}

}  // namespace

namespace {

// The settings file of a normal run: the built program started on the
// headless drivers with the dialogs' library away (no dialog: the
// defaults), which reports its start and quits by itself.
std::string settings_of_a_normal_start() {
    temp_dir d, output;
    const int status = wait_for_end(built_program::start(d, false, true, report_the_start, &output));
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !reached_the_start_screen(output))
        return {};
    return d.read("qx.ini");
}

// On an X server of the test's own, through the display in between
// (display): the program's windows as a desktop shows them.
std::function<void()> on_display(const std::string& display) {
    return [display] {
        setenv("DISPLAY", display.c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        setenv("ALSOFT_DRIVERS", "null", 1);
        report_the_start();
    };
}

}  // namespace

// The display goes away while the program starts, at each of its steps
// with the display: the video started, the start-up panel's window made,
// shown and closed, the main window made and shown, the 3D driver started
// on it, and (a first start) while the dialogs' library is tried in a
// process of its own or as the dialog's application connects to the
// display. The program ends by itself, not by a signal and not hanging:
// status 1, the log saying why, the settings it had kept (written as they
// were where the run was under way), no run marker (the next start is not
// taken for one after a crash).
TEST(StartTroubles, ADisplayThatGoesAwayWhileTheProgramStartsEndsItInOrder) {
    if (!built_program::x_server_available())
        GTEST_SKIP() << "no X server program (Xvfb) to start";
    const std::string settings = settings_of_a_normal_start();
    ASSERT_EQ(lines_of(settings).size(), 186u);
    // X request codes: CreateColormap (each window's), MapWindow (a window
    // shown; the program waits for the server to say it is), UnmapWindow (a
    // window hidden as it closes; waited for the same way), InternAtom (a
    // name's number asked for).
    constexpr int create_colormap = 78, map_window = 8, unmap_window = 10, intern_atom = 16;
    const char* const went_away = "The display went away while the program started: the program ends";
    // Where Qt finds the display gone as the dialog's application is made,
    // Qt's end is taken over as the program's.
    const char* const qt_ended = "A library ended the program (its display connection broke?)";
    constexpr int as_it_connects = -2;
    // The 3D driver's look for shared memory (the second on the program's
    // connection; the video's is the first), made through XCB: the driver
    // crashed where no answer came.
    constexpr int shared_memory_query = -3;
    struct row {
        const char* what;
        bool first_start;  // no settings: the dialogs' library is tried
        int opcode;        // the request the display goes away at (-1: any;
                           // as_it_connects: as the client connects;
                           // shared_memory_query: a query of MIT-SHM)
        int count;         // its count-th
        int connection;    // of this client (-1: any; the program's own is 0)
        const char* said;  // in the log
    } rows[] = {
        // The program's video holds two connections, the first two.
        {"starting the video", false, -1, 1, 1, went_away},
        {"making the start-up panel's window", false, create_colormap, 1, 0, went_away},
        {"showing the start-up panel", false, map_window, 1, 0, went_away},
        {"making the main window", false, create_colormap, 2, 0, went_away},
        {"closing the start-up panel", false, unmap_window, 1, 0, went_away},
        {"showing the main window", false, map_window, 2, 0, went_away},
        {"starting the 3D driver on the main window", false, shared_memory_query, 2, 0, "The display went away"},
        // The trial's own connection is the third, the dialog's the fourth.
        {"trying the dialogs' library", true, -1, 1, 2, went_away},
        {"opening the device settings dialog", true, as_it_connects, 1, 3, qt_ended},
        // Qt crashed where the display went as it read the server's atoms.
        {"connecting the device settings dialog", true, intern_atom, 5, 3, "The display went away"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        built_program::x_server x;
        ASSERT_NE(x.display(), "");
        x_proxy_support::x_proxy between(x.display());
        ASSERT_NE(between.display(), "");
        if (r.opcode == as_it_connects)
            between.cut_as_client_connects(r.connection);
        else if (r.opcode == shared_memory_query)
            between.cut_at_extension_query("MIT-SHM", r.count, r.connection);
        else
            between.cut_at(r.opcode, r.count, r.connection);
        temp_dir d, output;
        if (!r.first_start)
            d.write("qx.ini", settings);
        const int status =
            wait_for_end(built_program::start(d, true, true, on_display(between.display()), &output));
        const std::string log = d.read("Logfile.txt");
        if (!between.was_cut()) {
            ADD_FAILURE() << "the display did not go away; the requests: " << between.trace() << "\n" << log;
            continue;
        }
        if (!WIFEXITED(status)) {
            ADD_FAILURE() << ending(status) << "\n" << log << output.read("stderr.txt");
            continue;
        }
        EXPECT_EQ(WEXITSTATUS(status), 1) << log;
        EXPECT_NE(log.find(r.said), std::string::npos) << log;
        // The display's end is not taken for a damaged dialogs' library.
        EXPECT_EQ(log.find("does not load"), std::string::npos) << log;
        if (r.first_start)
            EXPECT_FALSE(d.exists("qx.ini"));
        else
            EXPECT_EQ(lines_of(d.read("qx.ini")), lines_of(settings));
        EXPECT_FALSE(d.exists("qx.ini.run"));
        EXPECT_FALSE(d.exists("qx.ini.dialog"));
    }
}

// A display on which no window for OpenGL can be made (an X server without
// its OpenGL extension): the program says it cannot make its main window
// and ends with status 1; the settings stay as they were and no run marker
// is left, so the next start is not taken for one after a crash.
TEST(StartTroubles, AStartThatCannotMakeItsWindowEndsWithStatus1AndNoRunMarker) {
    if (!built_program::x_server_available())
        GTEST_SKIP() << "no X server program (Xvfb) to start";
    const std::string settings = settings_of_a_normal_start();
    ASSERT_EQ(lines_of(settings).size(), 186u);
    built_program::x_server x({"-extension", "GLX"});
    ASSERT_NE(x.display(), "");
    temp_dir d, output;
    d.write("qx.ini", settings);
    const int status = wait_for_end(built_program::start(d, true, true, on_display(x.display()), &output));
    const std::string log = d.read("Logfile.txt");
    ASSERT_TRUE(WIFEXITED(status)) << ending(status) << "\n" << log << output.read("stderr.txt");
    EXPECT_EQ(WEXITSTATUS(status), 1) << log;
    EXPECT_NE(log.find("Cannot create the main window"), std::string::npos) << log;
    EXPECT_EQ(d.read("qx.ini"), settings);
    EXPECT_FALSE(d.exists("qx.ini.run"));
}
