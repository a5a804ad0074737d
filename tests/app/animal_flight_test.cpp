// Gulls end to end: the program's window, device and sound, the scene on
// the starter scenery "Isle" with the Demo boat, a flock of the starter
// animal "Gull" added through the program's accessor, and the main loop's
// own frame run for several hundred frames: the gulls fly by their folder's
// library around the viewer, flap and call. It runs in a child process so
// that the program's globals start clean.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "app/world_boats.h"
#include "app/world_state.h"
#include "boats/animal.h"
#include "boats/boat.h"
#include "core/clock.h"
#include "core/options.h"
#include "devices/mouse.h"
#include "devices/sound.h"
#include "graphics/camera.h"
#include "graphics/d3d_app.h"
#include "graphics/mesh.h"
#include "graphics/render_state.h"
#include "gui/gui.h"
#include "platform/messages.h"
#include "platform/text.h"
#include "platform/window.h"
#include "scene/scene.h"
#include "scenery/catalog.h"
#include "scenery/land.h"
#include "tests/support/sim_clock.h"
#include "tests/support/temp_dir.h"
#include "world/floater.h"

namespace fs = std::filesystem;

namespace {

// Runs fn in a child; its failures come back as text (empty: all held).
std::string in_child(const std::function<void(std::string&)>& fn, const std::string& report) {
    pid_t pid = fork();
    if (pid == 0) {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        std::string failures;
        fn(failures);
        std::ofstream(report) << failures;
        std::fflush(nullptr);
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "the child ended abnormally";
    std::ifstream in(report);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

#define CHECK(cond)                                                       \
    do {                                                                  \
        if (!(cond))                                                      \
            failures += std::string("line ") + std::to_string(__LINE__) + \
                        ": " #cond "\n";                                  \
    } while (0)

// One pass of the main loop: a message, or else a frame.
void loop_pass() {
    plat::message msg;
    if (plat::peek_message(msg)) {
        plat::dispatch_message(msg);
        return;
    }
    // Every frame the clock's full step: the same simulated time per frame
    // on any machine (sim_clock.h).
    sim_clock::full_step();
    run_frame();
}

// Runs the loop until n more frames were presented.
void run_frames(uint64_t n) {
    const uint64_t target = frames_presented.load() + n;
    while (frames_presented.load() < target)
        loop_pass();
}

float distance(const frame* a, const frame* b) {
    const vec3 d = a->world_position() - b->world_position();
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

void fly(std::string& failures) {
    if (!plat::video_init()) {
        failures += "no video\n";
        return;
    }
    windowed = 1;
    display_settings = display_mode{};
    display_settings.width = 160;
    display_settings.height = 120;
    main_window = plat::create_window("gulls", 0, 0, 160, 120, window_proc);
    if (!main_window || !init_d3d(true)) {
        failures += "no device\n";
        return;
    }
    sound_init(main_window);
    CHECK(sound_ready);
    gui_root.init();
    list_sceneries();
    list_boats();
    frame_sleep_ms = 0;
    // Nothing here looks at the water's pictures.
    reflection_pass_enabled = refraction_pass_enabled = false;
    options.use_boat_lod = 0;
    plat::copy_bounded(start_scenery_name, "Isle");
    plat::copy_bounded(start_boat_name, "Demo");
    start_map_column = 512;
    start_map_row = 440;
    CHECK(scene.start_sailing());
    time_of_day = 12.0f;
    time_scale = 1.0f;
    messages_enabled = true;

    constexpr int flock = 8;
    for (int i = 0; i < flock; ++i)
        add_animal("Gull");
    CHECK(get_animal_count() == flock);
    if (get_animal_count() != flock)
        return;
    bool bound = true;
    for (int i = 0; i < flock; ++i) {
        const animal* a = scene.animals[i];
        bound = bound && a->library && a->motion && a->two_pose && a->sound && a->body;
    }
    CHECK(bound);

    // Several hundred frames of the real loop.
    std::vector<vec3> start;
    for (int i = 0; i < flock; ++i)
        start.push_back(scene.animals[i]->body->world_position());
    float tip_low = 1e9f, tip_high = -1e9f;  // the first gull's highest point
    int calls = 0;
    bool near = true;
    for (int f = 0; f < 250; ++f) {
        run_frames(1);
        const vec3 eye = main_camera.world_position();
        for (int i = 0; i < scene.animal_count; ++i) {
            const animal* a = scene.animals[i];
            const vec3 p = a->body->world_position();
            near = near && std::fabs(p.x - eye.x) <= 1000.0f && std::fabs(p.z - eye.z) <= 1000.0f;
            calls += a->motion && a->motion->play_call;
        }
        if (scene.animal_count > 0 && scene.animals[0]->display_mesh && scene.animals[0]->display_mesh->model) {
            float y = -1e9f;  // the highest wing tip
            for (const auto& v : scene.animals[0]->display_mesh->model->vertices)
                y = std::max(y, v.pos.y);
            tip_low = std::min(tip_low, y);
            tip_high = std::max(tip_high, y);
        }
    }
    CHECK(scene.animal_count == flock);  // none strayed out of range
    CHECK(near);
    int moved = 0;
    for (int i = 0; i < scene.animal_count && i < flock; ++i) {
        const vec3 p = scene.animals[i]->body->world_position();
        moved += std::fabs(p.x - start[i].x) + std::fabs(p.z - start[i].z) > 5.0f;
        // The frame follows the library's record.
        CHECK(p.x == scene.animals[i]->motion->position_x);
    }
    CHECK(moved == flock);
    CHECK(tip_high - tip_low > 0.2f);  // the wings flapped (raised 0.33 m, lowered below the head)
    CHECK(calls > 0);                  // and the gulls called
    // The surface heights around the viewer take the gulls within 25 m.
    scene.animals[0]->body->set_position(main_camera.world_position().x + 3.0f, 17.0f,
                                         main_camera.world_position().z - 4.0f);
    int32_t count = 0;
    float heights[4] = {};
    collect_surface_heights(&count, heights, 4);
    CHECK(count >= 1 && heights[0] == 17.0f);

    // Removing them by name and all at once.
    remove_animal("gull");
    CHECK(get_animal_count() == flock - 1);
    delete_animals();
    CHECK(get_animal_count() == 0);

    messages_enabled = false;
    gui_root.release_fonts();
    scene.shutdown();
    sound_shutdown();
    release_d3d();
    plat::destroy_window(main_window);
    main_window = nullptr;
}

TEST(Gulls, FlyAroundTheViewerOnIsleThroughTheMainLoop) {
    testing_support::temp_dir d;
    const fs::path run = QX_RUNTIME_DIR;
    for (const char* sub : {"boats/Demo", "scenery/Isle", "models", "sounds", "weapons", "animals/Gull"}) {
        fs::create_directories(fs::path(d.path()) / sub);
        fs::copy(run / sub, fs::path(d.path()) / sub, fs::copy_options::recursive);
    }
    const std::string report = d.file("report.txt");
    const std::string failures = in_child(
        [&](std::string& f) {
            setenv("ALSOFT_DRIVERS", "null", 1);
            fs::current_path(d.path());
            fly(f);
        },
        report);
    EXPECT_EQ(failures, "");
}

}  // namespace
