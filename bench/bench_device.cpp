/*
 * Keeps one offscreen drawing device for the benchmarks and tears it down on request or at exit.
 * bench_device_acquire opens the window and device, reuses them while width, height and window
 * procedure match, reopens them when any of these differs, and refuses when a window or device it
 * did not make is already open. bench_device_release runs the waiting hooks first, then frees the
 * cached textures, remakes the fonts if the windows were set up, releases the device and destroys
 * the window. The shared state is g_device and the hook table.
 */
#include "bench/bench_device.h"

#include <stdlib.h>

#include <cstdio>

#include "app/app.h"
#include "graphics/d3d_app.h"
#include "graphics/texture_cache.h"
#include "gui/gui.h"

namespace {

// What this file opened; all defaults mean no device is open.
struct open_device {
    bool open = false;
    bool gui = false;
    int width = 0, height = 0;
    plat::window_procedure proc = nullptr;
};
open_device g_device;

constexpr int max_hooks = 16;
// The first g_hook_count entries are the hooks waiting for the next release.
void (*g_hooks[max_hooks])() = {};
int g_hook_count = 0;
bool g_exit_registered = false;

intptr_t default_proc(plat::window* w, uint32_t id, uintptr_t wp, intptr_t lp) {
    return plat::def_window_proc(w, id, wp, lp);
}

// Registered with atexit so the device goes before the program's globals are destroyed.
void release_at_exit() { bench_device_release(); }

}  // namespace

bool bench_device_on_release(void (*hook)()) {
    if (!hook || g_hook_count >= max_hooks)
        return false;
    g_hooks[g_hook_count++] = hook;
    return true;
}

void bench_device_release() {
    // Hooks may register again while they run (a family rebuilding); only
    // those waiting now are called.
    const int n = g_hook_count;
    // A local copy, with the count cleared before any hook runs, so a hook that registers again
    // lands in g_hooks for the next release.
    void (*hooks[max_hooks])();
    for (int i = 0; i < n; ++i)
        hooks[i] = g_hooks[i];
    g_hook_count = 0;
    // Called newest first, the reverse of registration order.
    for (int i = n - 1; i >= 0; --i)
        hooks[i]();
    for (auto& e : texture_cache)
        if (e.texture)
            e.texture->release();
    clear_texture_cache();
    if (g_device.gui) {
        // The fonts are made anew without their device objects; the next
        // device with windows initialises them again.
        gui_root.release_fonts();
        create_gui_fonts();
    }
    release_d3d();
    if (main_window)
        plat::destroy_window(main_window);
    main_window = nullptr;
    // Back to defaults so the next acquire opens a new device.
    g_device = open_device{};
}

bool bench_device_acquire(int width, int height, bool gui, plat::window_procedure proc) {
    if (!proc)
        proc = default_proc;
    // proc has already had null replaced by default_proc, so a null and a default procedure count
    // as the same.
    if (g_device.open && (g_device.width != width || g_device.height != height || g_device.proc != proc))
        bench_device_release();
    if (!g_device.open) {
        if (main_window || d3d_device) {
            std::fprintf(stderr, "bench_device: a device not made here is open\n");
            return false;
        }
        // The last argument 0 keeps any value the caller already put in the environment.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
        setenv("ALSOFT_DRIVERS", "null", 0);
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        if (!plat::video_init())
            return false;
        // Only once per process; if atexit fails the flag stays false and the next opening tries
        // again.
        if (!g_exit_registered)
            g_exit_registered = std::atexit(release_at_exit) == 0;
        windowed = 1;
        display_settings = display_mode{};
        display_settings.width = static_cast<uint32_t>(width);
        display_settings.height = static_cast<uint32_t>(height);
        use_24bit_depth = 0;
        vertex_processing_flags = vertex_processing_mixed;
        main_window = plat::create_window("bench", 0, 0, width, height, proc);
        // Any failure undoes the half-made window and device, leaving g_device closed.
        if (!main_window || !init_d3d(true) || !d3d_device) {
            bench_device_release();
            return false;
        }
        g_device.open = true;
        g_device.width = width;
        g_device.height = height;
        g_device.proc = proc;
    }
    // Fonts and splash are made at most once per device; release clears g_device.gui.
    if (gui && !g_device.gui) {
        gui_root.init();
        g_device.gui = true;
    }
    return true;
}
