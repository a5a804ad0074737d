// The power panel set in the program's own loop on Isle with the Demo: its
// digital compass prints the heading inside its box on the face, and the
// ink is the readout's (the same frame without the readouts has none there).
// Runs in a child process so the program's globals start clean.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/gps_world.h"
#include "app/world_boats.h"
#include "app/world_state.h"
#include "core/clock.h"
#include "core/options.h"
#include "graphics/camera.h"
#include "graphics/d3d_app.h"
#include "gui/gui.h"
#include "instruments/panel.h"
#include "instruments/panel_readouts.h"
#include "platform/text.h"
#include "platform/window.h"
#include "scene/scene.h"
#include "scenery/catalog.h"
#include "tests/support/program.h"

namespace {

constexpr int width = 640, height = 480;

program_test::loop main_loop{program_test::on_quit::dispatch};

using program_test::ch;

// Pixels of the readout's colour inside a face box of the item, the scene
// drawn again; the panel rides with the camera, drawn with its near
// projection.
int readout_ink(const panel_item& it, float x1, float y1, float x2, float y2) {
    scene.render();
    std::vector<uint32_t> px;
    d3d_device->read_back_buffer(px);
    if (px.size() < static_cast<size_t>(width) * height || !it.item_frame)
        return -1;
    const mat4 to_clip = it.item_frame->world * main_camera.inverse_world() * main_camera.near_projection;
    auto pixel = [&](float fx, float fy, float* x, float* y) {
        const vec3 c = vec3_transform_coord({fx, fy, 0.0f}, to_clip);
        *x = (c.x + 1.0f) * 0.5f * width;
        *y = (1.0f - c.y) * 0.5f * height;
    };
    float ax, ay, bx, by;
    pixel(x1, y1, &ax, &ay);
    pixel(x2, y2, &bx, &by);
    const int r = ch(it.colour, 16), g = ch(it.colour, 8), b = ch(it.colour, 0);
    int n = 0;
    for (int y = static_cast<int>(std::fmin(ay, by)); y <= static_cast<int>(std::fmax(ay, by)); ++y)
        for (int x = static_cast<int>(std::fmin(ax, bx)); x <= static_cast<int>(std::fmax(ax, bx)); ++x) {
            if (x < 0 || y < 0 || x >= width || y >= height)
                continue;
            const uint32_t c = px[static_cast<size_t>(y) * width + x];
            n += std::abs(ch(c, 16) - r) < 50 && std::abs(ch(c, 8) - g) < 50 && std::abs(ch(c, 0) - b) < 50 ? 1 : 0;
        }
    return n;
}

void power_panel_in_the_loop(std::string& failures) {
    if (!program_test::open_window("panel", width, height, failures))
        return;
    gui_root.init();
    install_gps_world();
    program_test::prepare_loop(true);
    program_test::select_start({});
    CHECK(scene.start_sailing());
    if (!scene.own_boat)
        return;
    time_scale = 1.0f;
    time_of_day = 12.0f;
    main_loop.run_frames(3);

    // Panel 1 on this sailing boat is its sail set; the power set (which
    // carries the digital compass) is hung in its place, showing the boat.
    select_panel(1);
    CHECK(scene.load_panel_set("panels\\power.cfg"));
    scene.own_boat->bind_panel_values(&scene.panel.sources);
    main_loop.run_frames(3);
    panel& p = scene.panel;
    CHECK(open_panel == 1);
    CHECK(p.readout_visual != nullptr);
    CHECK(p.readout_visual && p.readout_visual->hook == panel::draw_readouts);
    int compass = -1;
    for (int i = 0; i < p.item_count; ++i)
        if (p.items[i].kind == 101)
            compass = i;
    CHECK(compass >= 0);
    if (compass < 0)
        return;
    panel_item& it = p.items[compass];

    // The heading the readout shows: half a radian to port.
    static float heading = -0.5f;
    p.sources.slot[11].f = &heading;
    char text[panel_readout_text_size];
    CHECK(panel_readout_text(101, p.sources, time_of_day, text, sizeof text));
    CHECK(std::string(text) == "332 ~");
    main_loop.run_frames(2);

    const float x1 = it.readout_x - 0.1f, y1 = it.readout_y - 0.05f, x2 = it.readout_x + 0.1f,
                y2 = it.readout_y + 0.05f;
    const int shown = readout_ink(it, x1, y1, x2, y2);
    // The ink stays inside the box: just outside it, on the face, none.
    const int beside = readout_ink(it, x2 + 0.01f, y1, x2 + 0.05f, y2);
    const int32_t readouts = p.readout_count;
    p.readout_count = 0;
    const int without = readout_ink(it, x1, y1, x2, y2);
    p.readout_count = readouts;
    CHECK(shown > 40);
    CHECK(without >= 0 && without < shown / 4);
    CHECK(beside >= 0 && beside < 5);
    if (!failures.empty())
        failures += "ink " + std::to_string(shown) + " without " + std::to_string(without) + " beside " +
                    std::to_string(beside) + "\n";
}

TEST(PanelReadoutsProgram, PowerPanelPrintsTheHeadingInItsBox) {
    const std::string failures = program_test::run_in_folder(
        {"boats/Demo", "scenery/Isle", "models", "sounds", "weapons", "panels", "instruments"},
        power_panel_in_the_loop);
    EXPECT_EQ(failures, "");
}

}  // namespace
