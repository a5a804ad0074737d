// End-to-end runs of the program: start-up, the settings dialog, the real
// main loop under the offscreen video driver, and shutdown. Each run happens
// in a child process so that every start begins from a clean program state.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QTimer>

#include <SDL2/SDL.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>
#include <vector>

#include "app/app.h"
#include "devices/controllers.h"
#include "devices/sound.h"
#include "platform/joystick.h"
#include "platform/qt_app.h"
#include "tests/support/temp_dir.h"

using testing_support::temp_dir;
namespace fs = std::filesystem;

namespace {

void headless_env() {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
}

// The bound of every wait on the program: generous, as a start-up under the
// sanitizers on a loaded machine takes a while; only a program that hangs
// reaches it.
constexpr auto wait_bound = std::chrono::seconds(300);

// Waits until done() holds or the bound passed; returns done().
bool wait_until(const std::function<bool()>& done) {
    const auto start = std::chrono::steady_clock::now();
    while (!done() && std::chrono::steady_clock::now() - start < wait_bound)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return done();
}

// Runs fn in a child process; returns its exit code (-1 when it crashed or
// did not end within the bound).
int in_child(const std::function<int()>& fn) {
    pid_t pid = fork();
    if (pid == 0) {
        headless_env();
        int rc = fn();
        std::fflush(nullptr);
        _exit(rc);
    }
    auto start = std::chrono::steady_clock::now();
    for (;;) {
        int status = 0;
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (std::chrono::steady_clock::now() - start > wait_bound) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

struct dialog_driver {
    const char* button = nullptr;  // object name of the button to click
    bool seen = false;
    int windowed_box = -1;         // the check box state when seen
};

// Watches for the settings dialog and clicks a button in it.
void watch_dialog(dialog_driver* drv) {
    plat::qt_app();
    auto* t = new QTimer;
    t->setInterval(30);
    QObject::connect(t, &QTimer::timeout, [drv, t] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->objectName() != "dialog_144" || !w->isVisible())
                continue;
            drv->seen = true;
            if (auto* box = w->findChild<QCheckBox*>("control_1005"))
                drv->windowed_box = box->isChecked() ? 1 : 0;
            if (drv->button)
                if (auto* b = w->findChild<QPushButton*>(drv->button)) {
                    t->stop();
                    b->click();
                }
        }
    });
    t->start();
}

// Closes the main window (as the user would) once some frames were shown.
std::thread close_after_frames(uint64_t frames) {
    return std::thread([frames] {
        wait_until([frames] { return frames_presented.load() >= frames; });
        SDL_Event e{};
        e.type = SDL_QUIT;
        SDL_PushEvent(&e);
    });
}

// Whether the process has its handler for SIGTERM in place (SDL's, set up
// with the video layer: from then on the signal becomes a quit request).
bool catches_term(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("SigCgt:", 0) == 0)
            return (std::stoull(line.substr(7), nullptr, 16) >> (SIGTERM - 1)) & 1;
    return false;
}

std::vector<std::string> names_in(const std::string& dir) {
    std::vector<std::string> r;
    for (auto& e : fs::directory_iterator(dir))
        r.push_back(e.path().filename().string());
    std::sort(r.begin(), r.end());
    return r;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        out.push_back(line);
    return out;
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
        temp_dir gen;
        int rc = in_child([&] {
            dialog_driver drv{"control_1"};
            watch_dialog(&drv);
            std::thread closer = close_after_frames(2);
            app_main({gen.path()});
            closer.join();
            return 0;
        });
        ASSERT_EQ(rc, 0);
        auto lines = lines_of(gen.read("qx.ini"));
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

TEST(Program, TheBuiltProgramEndsCleanlyWhenTerminated) {
    temp_dir d;
    fs::copy_file(std::string(QX_RUNTIME_DIR) + "/qx", d.file("qx"));
    fs::permissions(d.file("qx"), fs::perms::owner_exec, fs::perm_options::add);
    // Settings from a normal earlier run: no dialog.
    {
        temp_dir gen;
        ASSERT_EQ(in_child([&] {
                      dialog_driver drv{"control_1"};
                      watch_dialog(&drv);
                      std::thread closer = close_after_frames(2);
                      app_main({gen.path()});
                      closer.join();
                      return 0;
                  }),
                  0);
        d.write("qx.ini", gen.read("qx.ini"));
    }
    pid_t pid = fork();
    if (pid == 0) {
        headless_env();
        std::string prog = d.file("qx");
        execl(prog.c_str(), prog.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    // Wait until start-up passed the settings (the run marker), SDL took
    // the signal and the device started (its lines are in the log, which
    // is written as it goes), then ask the program to end as a desktop
    // would. The quit request waits in SDL's queue for the loop's first look.
    EXPECT_TRUE(wait_until([&] {
        return d.exists("qx.ini.run") && catches_term(pid) &&
               d.read("Logfile.txt").find("Max texture size = ") != std::string::npos;
    }));
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(d.exists("Logfile.txt"));
    EXPECT_TRUE(d.exists("qx.ini"));
    EXPECT_FALSE(d.exists("qx.ini.run"));
}

// SIGTERM while the device settings dialog of a first start is up ends the
// program as the dialog's Exit does: no settings, no log written.
TEST(Program, TerminatedDuringTheSettingsDialogEndsWithoutWriting) {
    temp_dir d;
    fs::copy_file(std::string(QX_RUNTIME_DIR) + "/qx", d.file("qx"));
    fs::permissions(d.file("qx"), fs::perms::owner_exec, fs::perm_options::add);
    pid_t pid = fork();
    if (pid == 0) {
        headless_env();
        std::string prog = d.file("qx");
        execl(prog.c_str(), prog.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    // The signal is caught once the video layer started (before the
    // dialog): wait for that in the process's status. A quit request made
    // before the dialog shows waits in SDL's queue, where the dialog finds
    // it at its first look; one made while it shows the same.
    EXPECT_TRUE(wait_until([pid] { return catches_term(pid); }));
    kill(pid, SIGTERM);
    int status = 0;
    const auto start = std::chrono::steady_clock::now();
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() - start > wait_bound) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            FAIL() << "the program kept running after SIGTERM";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(names_in(d.path()), (std::vector<std::string>{"qx"}));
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
                wait_until([] { return frames_presented.load() >= 3; });
                controllers = controller_count;
                sound = sound_ready;
                SDL_Event e{};
                e.type = SDL_QUIT;
                SDL_PushEvent(&e);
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
