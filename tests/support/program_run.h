#pragma once
// A whole run of the program in a test: app_main in a child process, from
// start-up through its own loop to its end, driven from a second thread
// (the device settings dialog clicked, the main window closed once the
// program reported enough frames) and judged by the child's exit code.
// Tests that run the loop themselves use program.h instead.
#include <SDL2/SDL.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>

#include "app/app.h"
#include "plugins/dialogs/device_settings_form.h"

namespace program_run {

// The bound of a run and of every wait on the program: generous, as a
// start-up under the sanitizers on a loaded machine takes a while; only a
// program that hangs reaches it.
constexpr std::chrono::seconds default_bound{300};

// The drivers a child draws and shows its dialogs with: offscreen, the
// software rasteriser; silent adds the null sound output.
inline void headless_env(bool silent = false) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    if (silent)
        setenv("ALSOFT_DRIVERS", "null", 1);
}

// Runs fn in a child process with the headless drivers, so that every run
// starts from a clean program state; its exit code, -1 when it crashed or
// did not end within the bound (it is killed then).
inline int in_child(const std::function<int()>& fn, bool silent = false,
                    std::chrono::seconds bound = default_bound) {
    const pid_t pid = fork();
    if (pid == 0) {
        headless_env(silent);
        const int rc = fn();
        std::fflush(nullptr);
        _exit(rc);
    }
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (std::chrono::steady_clock::now() - start > bound) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// From a second thread of the child: waits until done() holds or the
// bound passed; whether it holds.
inline bool wait_until(const std::function<bool()>& done, std::chrono::seconds bound = default_bound) {
    const auto start = std::chrono::steady_clock::now();
    while (!done() && std::chrono::steady_clock::now() - start < bound)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return done();
}

// Until the program presented n frames in all.
inline bool wait_frames(uint64_t n, std::chrono::seconds bound = default_bound) {
    return wait_until([n] { return frames_presented.load() >= n; }, bound);
}

// Closes the main window as the user would: a quit request in SDL's queue.
inline void push_quit() {
    SDL_Event e{};
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);
}

// A thread that closes the main window once the program presented n frames
// (or the bound passed).
inline std::thread close_after_frames(uint64_t n, std::chrono::seconds bound = default_bound) {
    return std::thread([n, bound] {
        wait_frames(n, bound);
        push_quit();
    });
}

// What the watcher of the device settings dialog does and saw.
struct dialog_driver {
    const char* button = nullptr;  // object name of the button to click
    bool seen = false;
    int windowed_box = -1;         // the state of the "in a window" box when seen
};

// Watches for the device settings dialog, notes its window box and clicks
// the driver's button in it. The driver must outlive the run.
inline void watch_dialog(dialog_driver* drv) {
    qx_dialogs_application();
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

}  // namespace program_run
