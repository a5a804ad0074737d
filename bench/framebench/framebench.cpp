// The whole-frame benchmark: the program's window at 1280 x 720 on the
// software rasteriser, the real start-up of the scene on the starter scenery
// "Isle" with the Demo and two more starter boats within 200 m, noon, the
// chase view, and N frames (default 600) of the main loop's own frame
// (run_frame) at the default settings, its frame sleep included
// (--sleep-off: "CPU Load 100%", no sleep). Prints the frame rate, the peak
// resident memory, the triangles handed to the rasteriser and those it sets
// up (after clipping) per frame, how the frame's time on the main thread
// divides into its own work, waiting for the rasteriser and the sleep, the
// processor time per frame of the main thread, the driver's thread and the
// rasteriser's threads, the number of programs the device compiled and,
// from a second run of the same length in which every stage waits for its
// drawing to finish, per stage: the time, the processor time of the main
// thread (the program's own work and the driver's: vertex programs,
// triangle set-up and binning) and of the rasteriser's threads (which
// includes a millisecond or so of waking and parking them at every stage's
// wait), the triangles handed over, the fragments that passed the depth
// test, and the page faults.
//
// With --shot FILE it times nothing: it freezes the scene at its start, lets
// the camera settle on a fixed 40 ms frame clock and writes one frame of the
// starter scene to FILE as a binary PPM, for comparing two builds' pictures.
// --heading DEGREES turns the Demo (and so the chase view) to a heading
// first: 180 looks out to the open sea south of the island. --busy makes the
// scene the busier one of a user's comparison: the Seaplane as a fourth boat
// and the radar window open beside the chase view.
//
// The rasteriser keeps the driver's own thread count, as the program has it:
// one thread per processor the program may run on, so that under taskset it
// runs as on a machine with that many cores. LP_NUM_THREADS sets another.
//
// Usage: qx_framebench [frames] [--sleep-off] [--busy] [--shot FILE] [--heading DEGREES]
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/radar_world.h"
#include "app/world_boats.h"
#include "app/world_links.h"
#include "app/world_state.h"
#include "boats/boat.h"
#include "core/clock.h"
#include "core/frame_stages.h"
#include "core/log.h"
#include "core/options.h"
#include "graphics/camera.h"
#include "graphics/d3d_app.h"
#include "graphics/render_state.h"
#include "instruments/radar.h"
#include "gui/gui.h"
#include "platform/gfx.h"
#include "platform/messages.h"
#include "platform/text.h"
#include "platform/timing.h"
#include "platform/window.h"
#include "scene/scene.h"
#include "scenery/catalog.h"
#include "world/floater.h"
#include "world/sea.h"

namespace {

constexpr int bench_width = 1280, bench_height = 720;

void loop_until(uint64_t frames) {
    while (frames_presented.load() < frames) {
        plat::message msg;
        if (plat::peek_message(msg)) {
            if (msg.id == plat::wm::quit)
                return;
            plat::dispatch_message(msg);
            continue;
        }
        run_frame();
    }
}

double peak_rss_mib() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0;  // KiB on Linux
}

void sync_device() {
    if (d3d_device)
        d3d_device->finish();
}

uint64_t triangles_so_far() { return d3d_device ? d3d_device->triangles_submitted() : 0; }

// The fragments drawn so far while counting: the running count's query is
// ended, read and begun again.
uint64_t fragments_counted = 0;
bool fragment_query_open = false;
uint64_t fragments_so_far() {
    if (!d3d_device)
        return fragments_counted;
    if (fragment_query_open)
        fragments_counted += d3d_device->end_fragment_count();
    fragment_query_open = d3d_device->begin_fragment_count();
    return fragments_counted;
}

// Seconds of processor time the calling thread has used.
double thread_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Processor time (seconds) used so far by the process's threads in three
// groups: the main thread, the drawing driver's own thread (when it runs
// one) and the rasteriser's threads; the rest in the fourth.
struct thread_times {
    double main = 0.0, driver = 0.0, rasteriser = 0.0, other = 0.0;
    int rasteriser_threads = 0;
};

thread_times read_thread_times() {
    thread_times t;
    const std::string self = std::to_string(getpid());
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/task", ec)) {
        const std::string tid = e.path().filename().string();
        std::ifstream stat_file(e.path() / "schedstat"), comm_file(e.path() / "comm");
        double ns = 0.0;
        std::string comm;
        if (!(stat_file >> ns))
            continue;
        std::getline(comm_file, comm);
        const double s = ns * 1e-9;
        if (tid == self)
            t.main += s;
        else if (comm.rfind("llvmpipe", 0) == 0) {
            t.rasteriser += s;
            ++t.rasteriser_threads;
        } else if (comm.find(":gl") != std::string::npos)
            t.driver += s;
        else
            t.other += s;
    }
    return t;
}

// The rasteriser's threads' processor time so far, in nanoseconds.
uint64_t rasteriser_nanoseconds() { return static_cast<uint64_t>(1e9 * read_thread_times().rasteriser); }

bool start_scene(float heading_degrees, bool sleep_off, bool busy) {
    if (!plat::video_init()) {
        std::fprintf(stderr, "qx_framebench: no video driver\n");
        return false;
    }
    windowed = 1;
    display_settings = display_mode{};
    display_settings.width = bench_width;
    display_settings.height = bench_height;
    main_window = plat::create_window("qx_framebench", 0, 0, bench_width, bench_height, window_proc);
    if (!main_window || !init_d3d(true)) {
        std::fprintf(stderr, "qx_framebench: no drawing device\n%s", log_text);
        return false;
    }
    install_world_links();
    gui_root.init();
    list_sceneries();
    list_boats();
    if (sleep_off)
        frame_sleep_ms = 0;  // "CPU Load 100%"
    reflection_pass_enabled = refraction_pass_enabled = true;
    plat::copy_bounded(start_scenery_name, "Isle");
    plat::copy_bounded(start_boat_name, "Demo");
    start_map_column = 512;
    start_map_row = 440;  // off the island's southern coast
    if (!scene.start_sailing() || !scene.own_boat) {
        std::fprintf(stderr, "qx_framebench: the starter scene did not start\n%s", log_text);
        return false;
    }
    // Two more starter boats near the Demo.
    const struct {
        const char* name;
        float x, z;
    } others[] = {{"Launch", 60.0f, 80.0f}, {"Sub", -90.0f, 120.0f}, {"Seaplane", 150.0f, -60.0f}};
    const vec3 at = scene.own_boat->body_frame ? scene.own_boat->body_frame->world_position() : vec3{};
    for (const auto& o : others) {
        if (!busy && std::strcmp(o.name, "Seaplane") == 0)
            continue;
        add_boat(o.name, false);
        boat* b = scene.boats[scene.boat_count - 1];
        if (scene.boat_count < 2 || !b->body_frame || b == scene.own_boat) {
            std::fprintf(stderr, "qx_framebench: boat %s did not load\n", o.name);
            return false;
        }
        b->body_frame->set_position(at.x + o.x, 0.0f, at.z + o.z);
    }
    if (scene.own_boat->body_frame && heading_degrees != 0.0f) {
        scene.own_boat->body_frame->set_orientation(heading_degrees * 0.017453293f, 0.0f, 0.0f);
        scene.own_boat->body_frame->update_transform();
    }
    time_of_day = 12.0f;
    select_view(-2);  // the chase view
    if (busy) {
        install_radar_world();
        gui_root.open_dialog(radar_dialog);
    }
    messages_enabled = true;
    return true;
}

// One frame on a fixed 40 ms step of the frame clock (the millisecond tick
// may still move by one between here and the clock's reading).
void fixed_step_frame() {
    smoothed_step = 0.04f;
    last_tick_ms = plat::tick_count() - 40u;
    run_frame();
}

// The starter scene frozen from its start with the waves of wave time 2 s
// (the waves, the boats and the weather stand still; the camera settles in
// 30 frames on the fixed clock); the frame drawn again into the back buffer
// and read back. No frame runs the simulation, whose step follows the
// millisecond clock: two runs give the same picture. False when the picture
// cannot be read or written.
bool write_shot(const char* path) {
    time_scale = 0.0f;
    scene.sea.wave_time = 2.0f;
    scene.sea.evaluate();
    scene.sea.refresh_vertices();
    for (int i = 0; i < 30; ++i)
        fixed_step_frame();
    scene.sky.sun_glare.phase = 0.0f;
    smoothed_step = 0.0f;
    scene.render_reflection();
    scene.render_refraction();
    scene.render_wake_pass();
    scene.render();
    // The back buffer's own size, which the device may have chosen unlike
    // the window's.
    std::vector<uint32_t> px;
    const int w = d3d_device ? static_cast<int>(d3d_device->get_viewport().width) : 0;
    const int h = d3d_device ? static_cast<int>(d3d_device->get_viewport().height) : 0;
    if (!d3d_device || !d3d_device->read_back_buffer(px) || w <= 0 || px.size() != static_cast<size_t>(w) * h) {
        std::fprintf(stderr, "qx_framebench: the frame cannot be read back\n");
        return false;
    }
    FILE* f = std::fopen(path, "wb");
    if (!f) {
        std::fprintf(stderr, "qx_framebench: %s cannot be written\n", path);
        return false;
    }
    std::fprintf(f, "P6\n%d %d\n255\n", w, h);
    std::vector<unsigned char> row(static_cast<size_t>(w) * 3);
    bool good = true;
    for (int y = 0; y < h && good; ++y) {
        for (int x = 0; x < w; ++x) {
            const uint32_t p = px[static_cast<size_t>(y) * w + x];
            row[3 * x] = static_cast<unsigned char>(p >> 16);
            row[3 * x + 1] = static_cast<unsigned char>(p >> 8);
            row[3 * x + 2] = static_cast<unsigned char>(p);
        }
        good = std::fwrite(row.data(), 1, row.size(), f) == row.size();
    }
    good = std::fclose(f) == 0 && good;
    if (!good)
        std::fprintf(stderr, "qx_framebench: %s cannot be written\n", path);
    return good;
}

void shut_down() {
    scene.shutdown();
    gui_root.release_fonts();
    release_d3d();
    if (main_window)
        plat::destroy_window(main_window);
    main_window = nullptr;
    plat::video_shutdown();
}

}  // namespace

int main(int argc, char** argv) {
    long frames = 600;
    const char* shot = nullptr;
    bool sleep_off = false, busy = false;
    float heading = 0.0f;
    const char* usage = "usage: qx_framebench [frames] [--sleep-off] [--busy] [--shot FILE] [--heading DEGREES]\n";
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--shot") == 0 && i + 1 < argc) {
            shot = argv[++i];
            continue;
        }
        if (std::strcmp(argv[i], "--sleep-off") == 0) {
            sleep_off = true;
            continue;
        }
        if (std::strcmp(argv[i], "--busy") == 0) {
            busy = true;
            continue;
        }
        if (std::strcmp(argv[i], "--heading") == 0 && i + 1 < argc) {
            char* end = nullptr;
            heading = std::strtof(argv[++i], &end);
            if (!end || *end != '\0' || !(heading >= -360.0f && heading <= 360.0f)) {
                std::fputs(usage, stderr);
                return 2;
            }
            continue;
        }
        char* end = nullptr;
        frames = std::strtol(argv[i], &end, 10);
        if (!end || *end != '\0' || frames < 1 || frames > 1000000) {
            std::fputs(usage, stderr);
            return 2;
        }
    }
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    setenv("ALSOFT_DRIVERS", "null", 0);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
#ifdef QX_RUNTIME_DIR
    std::error_code ec;
    std::filesystem::current_path(QX_RUNTIME_DIR, ec);
#endif
    log_clear();
    if (!start_scene(heading, sleep_off, busy))
        return 1;
    if (shot) {
        const bool written = write_shot(shot);
        shut_down();
        return written ? 0 : 1;
    }

    // A few frames to settle (textures, first reflections), then the timed run.
    loop_until(frames_presented.load() + 10);
    sync_device();
    const uint64_t first = frames_presented.load();
    const uint64_t triangles0 = d3d_device ? d3d_device->triangles_submitted() : 0;
    const double waited0 = d3d_device ? d3d_device->drawing_wait_seconds() : 0.0;
    const thread_times cpu0 = read_thread_times();
    const double main0 = thread_seconds();
    const auto t0 = std::chrono::steady_clock::now();
    loop_until(first + static_cast<uint64_t>(frames));
    sync_device();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double main_cpu = thread_seconds() - main0;
    const thread_times cpu1 = read_thread_times();
    const double waited = d3d_device ? d3d_device->drawing_wait_seconds() - waited0 : 0.0;
    const double triangles =
        d3d_device ? static_cast<double>(d3d_device->triangles_submitted() - triangles0) / frames : 0.0;
    const double fps = seconds > 0.0 ? static_cast<double>(frames) / seconds : 0.0;
    const double slept = 0.001 * static_cast<double>(frame_sleep_ms) * static_cast<double>(frames);

    // The triangles the rasteriser sets up, counted by the driver over a
    // short run (the count waits for the drawing at its end).
    const long counted_frames = std::min(frames, 30L);
    double set_up = 0.0;
    if (d3d_device && d3d_device->begin_setup_count()) {
        const uint64_t from = frames_presented.load();
        loop_until(from + static_cast<uint64_t>(counted_frames));
        set_up = static_cast<double>(d3d_device->end_setup_count()) / static_cast<double>(counted_frames);
    }

    // The same number of frames with every stage waiting for its drawing.
    frame_stage_sync = sync_device;
    frame_stage_counter[0] = triangles_so_far;
    frame_stage_counter[1] = fragments_so_far;
    frame_stage_counter[2] = rasteriser_nanoseconds;
    frame_stages_on = true;
    frame_stages_reset();
    const uint64_t second = frames_presented.load();
    loop_until(second + static_cast<uint64_t>(frames));
    frame_stage_mark(stage_other);
    frame_stages_on = false;
    if (fragment_query_open && d3d_device)
        d3d_device->end_fragment_count();
    fragment_query_open = false;

    // The back buffer's own size: a window larger than the screen (the
    // offscreen driver's is 1024 x 768) is fitted to it.
    const int drawn_width = d3d_device ? d3d_device->back_buffer_width() : 0;
    const int drawn_height = d3d_device ? d3d_device->back_buffer_height() : 0;
    std::printf("qx_framebench: %ld frames in a %dx%d window drawn at %dx%d, %d boats, camera %s water\n", frames,
                bench_width, bench_height, drawn_width, drawn_height, scene.boat_count,
                camera_above_water ? "above" : "under");
    std::printf("frame sleep %d ms%s\n", frame_sleep_ms, sleep_off ? " (off)" : " (the default)");
    std::printf("fps %.1f (%.2f ms a frame)\n", fps, 1000.0 / std::max(fps, 1e-9));
    std::printf("peak RSS %.1f MiB\n", peak_rss_mib());
    const gfx::memory_use held = gfx::device_memory_use();
    std::printf("device objects: textures %.1f MiB (memory copies %.1f MiB), buffers' memory copies %.1f MiB\n",
                held.textures / 1048576.0, held.texture_copies / 1048576.0, held.buffer_copies / 1048576.0);
    std::printf("triangles a frame: %.0f handed to the rasteriser, %.0f set up (after clipping)\n", triangles, set_up);
    const double wall = std::max(seconds, 1e-9);
    std::printf("main thread's frame time: %.1f %% own work, %.1f %% frame sleep, %.1f %% waiting for the "
                "renderer (%.1f %% in the device's waits for the rasteriser: showing frames, pacing the passes; "
                "the rest in the driver's calls, or for a processor on a busy machine)\n",
                100.0 * main_cpu / wall, 100.0 * slept / wall,
                100.0 * std::max(0.0, wall - main_cpu - slept) / wall, 100.0 * waited / wall);
    std::printf("rasteriser threads %d (%s)\n", cpu1.rasteriser_threads,
                std::getenv("LP_NUM_THREADS") ? "LP_NUM_THREADS"
                                              : "the driver's own count: one per processor the program may run on");
    std::printf("processor time a frame (ms): main thread %.2f, driver's thread %.2f, rasteriser's threads %.2f, "
                "other threads %.2f\n",
                1000.0 * (cpu1.main - cpu0.main) / frames, 1000.0 * (cpu1.driver - cpu0.driver) / frames,
                1000.0 * (cpu1.rasteriser - cpu0.rasteriser) / frames, 1000.0 * (cpu1.other - cpu0.other) / frames);
    {
        const sea::tile_plan& plan = scene.sea.tile_scratch;
        std::printf("sea tiles %d by level:", plan.tiles);
        for (int l = 1; l < sea::patch_levels; ++l)
            std::printf(" %d", static_cast<int>(plan.by_level[l].size() / 4));
        std::printf(" (%d draws)\n", scene.sea.last_draw_calls);
    }
    std::printf("programs compiled %u\n", d3d_device ? d3d_device->programs_compiled() : 0u);
    std::printf("time, the main thread's and the rasteriser's processor time, triangles handed over, fragments "
                "drawn (thousands) and page faults per stage (a frame, each stage waiting for its drawing):\n");
    std::printf("  %-13s %8s %8s %8s %9s %9s %8s\n", "stage", "ms", "main ms", "rast ms", "triangles", "fragments",
                "faults");
    double total = 0.0, total_main = 0.0;
    int64_t total_faults = 0;
    uint64_t total_counts[frame_stage_counters] = {};
    for (int i = 0; i < stage_count; ++i) {
        total += frame_stage_seconds[i];
        total_main += frame_stage_thread_seconds[i];
        for (int c = 0; c < frame_stage_counters; ++c)
            total_counts[c] += frame_stage_counts[c][i];
        total_faults += frame_stage_page_faults[i];
    }
    const auto per_frame = [&](double v) { return v / static_cast<double>(frames); };
    const auto row = [&](const char* name, double seconds, double main_seconds, const uint64_t* counts,
                         int64_t faults) {
        std::printf("  %-13s %8.3f %8.3f %8.3f %9.0f %9.1f %8.1f\n", name, 1000.0 * per_frame(seconds),
                    1000.0 * per_frame(main_seconds), 1e-6 * per_frame(static_cast<double>(counts[2])),
                    per_frame(static_cast<double>(counts[0])), 0.001 * per_frame(static_cast<double>(counts[1])),
                    per_frame(static_cast<double>(faults)));
    };
    for (int i = 0; i < stage_count; ++i) {
        const uint64_t counts[frame_stage_counters] = {frame_stage_counts[0][i], frame_stage_counts[1][i],
                                                       frame_stage_counts[2][i]};
        row(frame_stage_name(i), frame_stage_seconds[i], frame_stage_thread_seconds[i], counts,
            frame_stage_page_faults[i]);
    }
    row("total", total, total_main, total_counts, total_faults);
    std::fflush(stdout);
    shut_down();
    return 0;
}
