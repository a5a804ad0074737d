// Gulls end to end: the program's window, device and sound, the scene on
// the starter scenery "Isle" with the Demo boat, a flock of the starter
// animal "Gull" added through the program's accessor, and the main loop's
// own frame run for several hundred frames: the gulls fly by their folder's
// library around the viewer, flap and call. It runs in a child process so
// that the program's globals start clean.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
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
#include "tests/support/program.h"
#include "world/floater.h"

namespace {

// Each frame the clock's full step: the same simulated time per frame on
// any machine (sim_clock.h).
program_test::loop main_loop{program_test::on_quit::dispatch, true};

float distance(const frame* a, const frame* b) {
    const vec3 d = a->world_position() - b->world_position();
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

void fly(std::string& failures) {
    if (!program_test::open_window("gulls", 160, 120, failures))
        return;
    sound_init(main_window);
    CHECK(sound_ready);
    gui_root.init();
    program_test::prepare_loop(false);  // nothing here looks at the water's pictures
    program_test::select_start({});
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
        main_loop.run_frames(1);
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

    program_test::close_program(sound_shutdown);
}

TEST(Gulls, FlyAroundTheViewerOnIsleThroughTheMainLoop) {
    const std::string failures = program_test::run_in_folder(
        {"boats/Demo", "scenery/Isle", "models", "sounds", "weapons", "animals/Gull"}, fly, true);
    EXPECT_EQ(failures, "");
}

}  // namespace
