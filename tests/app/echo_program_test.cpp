// The echo sounder in the program's own loop on Isle with the Demo on a calm
// sea: E opens it, ZOOM is clicked in the window, and at three distances off
// the south coast the depth it shows and the sea bed in the newest column of
// the chart (read back from the texture) match the depth the content
// generator gave Isle's sea bed; sailing seaward, the bed line descends.
// The strip's button and E close and open it. Runs in a child process so
// the program's globals start clean.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/echo_world.h"
#include "app/world_boats.h"
#include "app/world_state.h"
#include "boats/boat.h"
#include "core/clock.h"
#include "core/options.h"
#include "graphics/d3d_app.h"
#include "graphics/render_state.h"
#include "gui/gui.h"
#include "instruments/echo_sounder.h"
#include "platform/gfx.h"
#include "platform/messages.h"
#include "platform/text.h"
#include "platform/window.h"
#include "scene/scene.h"
#include "scenery/catalog.h"
#include "tests/support/gui_events.h"
#include "tests/support/program.h"
#include "tests/support/sim_clock.h"
#include "tests/support/temp_dir.h"
#include "windows/menu_bar.h"
#include "world/floater.h"

namespace {

constexpr int width = 640, height = 480;

// Each frame the clock's full step: the same simulated time per frame on
// any machine (sim_clock.h).
program_test::loop main_loop{program_test::on_quit::drop, true};

// Isle's sea bed as content/generate/scenery_isle.cpp makes it, at a
// (fractional) cell row and column: 3 m at the coast and 1.5 m deeper per
// cell beyond it, at most 120 m.
double isle_depth(double r, double c) {
    const double dr = r - 512.0, dc = c - 512.0;
    const double d = std::sqrt(dr * dr + dc * dc);
    const double theta = std::atan2(dr, dc);
    const double coast = 55.0 + 10.0 * std::sin(3.0 * theta + 0.5) + 6.0 * std::cos(5.0 * theta);
    return std::min(3.0 + (d - coast) * 1.5, 120.0);
}

// A point of a window in GUI units.
void to_gui(const gui_window* w, float ux, float uy, float* gx, float* gy) {
    const mat4& m = w->world;
    *gx = ux * m.m[0][0] + uy * m.m[1][0] + m.m[3][0];
    *gy = ux * m.m[0][1] + uy * m.m[1][1] + m.m[3][1];
}

// The chart texture's rows of the sea bed, per column (128 when the column
// is water all the way down).
std::vector<int> bed_rows() {
    std::vector<int> rows;
    std::vector<uint32_t> argb;
    if (!echo_state.chart || !echo_state.chart->read_argb(0, argb) || argb.size() != 128u * 128u)
        return rows;
    for (int c = 0; c < 128; ++c) {
        int r = 0;
        while (r < 128) {
            const uint32_t p = argb[static_cast<size_t>(r) * 128 + c];
            if (((p >> 16) & 0xFF) < 240 || ((p >> 8) & 0xFF) < 240 || (p & 0xFF) < 240)
                break;
            ++r;
        }
        rows.push_back(r);
    }
    return rows;
}

void sounder_in_the_loop(std::string& failures) {
    if (!program_test::open_window("echo", width, height, failures))
        return;
    gui_root.init();
    install_echo_world();
    program_test::prepare_loop(false);  // nothing here looks at the water's pictures
    program_test::select_start({});
    CHECK(scene.start_sailing());
    CHECK(scene.own_boat != nullptr);
    if (!scene.own_boat)
        return;
    boat* demo = scene.own_boat;
    gui_root.set_handler(menu_bar_dialog);
    messages_enabled = true;
    time_scale = 1.0f;
    time_of_day = 12.0f;
    // A calm sea: no wind, no waves.
    set_wind(0.0f, 0.0f);
    if (float* waves = get_wave_height_ptr()) {
        *waves = 0.0f;
        settle_wave_spectrum();
    }
    main_loop.run_frames(5);

    // E opens the sounder.
    gui_events::pusher in;
    in.move(0.0f, -0.9f);
    in.press_key(SDL_SCANCODE_E);
    main_loop.run_until([] {
        const gui_window* e = program_test::find_window(echo_sounder_dialog);
        return e && e->visible;
    });
    gui_window* w = program_test::find_window(echo_sounder_dialog);
    CHECK(w && w->visible);
    if (!w)
        return;

    const float cell = get_map_cell_size();
    CHECK(cell == 100.0f);
    // Puts the boat at a cell's centre south of the island, heading south
    // under bare poles, and waits for the land to settle around it.
    auto place = [&](int row) {
        const float x = (512.5f - static_cast<float>(map_center_column)) * cell;
        const float z = (static_cast<float>(row) + 0.5f - static_cast<float>(map_center_row)) * cell;
        demo->halt();
        float y = 0.0f;
        get_sea_height(x, z, &y);
        const float p[3] = {x, y, z};
        set_boat_position(demo->slot_index, p);
        set_boat_heading(demo->slot_index, 3.14159265f);
        demo->auto_pilot = 1;
        demo->autopilot_course = 3.14159265f;
        demo->main_set = demo->jib_set = demo->spinnaker_set = 0;
        demo->throttle = demo->throttle_left = demo->throttle_right = 0.0f;
        demo->anchored = demo->docked = 0;
        int32_t last = map_center_row, still = 0;
        for (int f = 0; f < 300 && still < 10; ++f) {
            main_loop.run_frames(1);
            still = map_center_row == last ? still + 1 : 0;
            last = map_center_row;
        }
    };
    auto click_in_window = [&](float ux, float uy) {
        float gx, gy;
        to_gui(w, ux, uy, &gx, &gy);
        in.move(gx, gy);
        main_loop.run_frames(2);
        in.click(gx, gy);
        main_loop.run_frames(3);
    };
    // The boat's cell coordinates (grid points at cell centres).
    auto own_cell = [&](double* r, double* c) {
        const vec3 p = demo->body_frame->world_position();
        *c = p.x / cell + map_center_column - 0.5;
        *r = p.z / cell + map_center_row - 0.5;
    };

    for (int row : {446, 432, 418}) {
        place(row);
        click_in_window(0.6f, 0.6f);  // ZOOM
        // A column sounded with the range the press fitted.
        const uint32_t zoomed = echo_state.last_update_ms;
        CHECK(main_loop.run_until([&] { return echo_state.last_update_ms != zoomed; }));
        double r, c;
        own_cell(&r, &c);
        // The sounder measures from the own position, the Demo's body,
        // which floats a little above the water line: the generator's depth
        // below the water plus that height.
        float water = 0.0f;
        const vec3 at = demo->body_frame->world_position();
        get_sea_height(at.x, at.z, &water);
        const double above = get_own_position_y() - water;
        const double want = isle_depth(r, c) + above;
        const double shown = get_own_position_y() - echo_state.bottom_height;
        std::fprintf(stderr, "row %.2f column %.2f: generator %.2f m, body %.2f m above the water, sounder %.2f m\n",
                     r, c, isle_depth(r, c), above, shown);
        CHECK(above > -0.5 && above < 2.0);
        CHECK(std::fabs(shown - want) < 1.0);
        // ZOOM fitted the range to the depth of the moment: 1.25 times it.
        CHECK(std::fabs(1.0 / echo_state.depth_scale - 1.25 * shown) < 0.05 * shown);
        // The newest column's bed row: the depth's row within a metre's.
        const std::vector<int> bed = bed_rows();
        CHECK(bed.size() == 128u);
        if (bed.size() == 128u) {
            const double rows_per_m = echo_state.depth_scale * 127.0;
            const double want_row = want * rows_per_m;
            std::fprintf(stderr, "  bed row %d, generator %.1f\n", bed[127], want_row);
            CHECK(std::fabs(bed[127] - want_row) <= rows_per_m + 1.0);
        }
    }

    // Sailing seaward from 15 m of water under power: the bed line
    // descends, in the newest column as the boat goes and along the strip
    // from older columns to newer.
    place(440);
    click_in_window(0.6f, 0.6f);  // ZOOM: the range fits the start
    demo->throttle = demo->throttle_left = demo->throttle_right = 100.0f;
    demo->auto_pilot = 0;
    demo->steer = 0.0f;
    demo->speed = 4.0f;
    time_scale = 4.0f;
    double start_row = 0, c0 = 0;
    own_cell(&start_row, &c0);
    float sailed = 0.0f;
    std::vector<int> newest;
    int columns = 0;  // written since the sail began (at most one a frame)
    for (int f = 0; f < 6000 && sailed < 150.0f; ++f) {
        const uint32_t last_column = echo_state.last_update_ms;
        main_loop.run_frames(1);
        columns += echo_state.last_update_ms != last_column ? 1 : 0;
        double r = 0, c = 0;
        own_cell(&r, &c);
        sailed = static_cast<float>((start_row - r) * cell);
        if (f % 10 == 0)
            if (const std::vector<int> bed = bed_rows(); bed.size() == 128u)
                newest.push_back(bed[127]);
    }
    time_scale = 1.0f;
    std::fprintf(stderr, "sailed %.0f m south, %zu samples\n", static_cast<double>(sailed), newest.size());
    CHECK(sailed >= 150.0f);
    CHECK(newest.size() >= 3u);
    if (newest.size() >= 3u) {
        std::fprintf(stderr, "newest column's bed row: first %d, last %d\n", newest.front(), newest.back());
        // 150 m further out: 2.25 m deeper in a range of about 19 m.
        CHECK(newest.back() > newest.front() + 8);
        CHECK(newest.back() < 128);
        bool descending = true;
        for (size_t i = 1; i < newest.size(); ++i)
            descending = descending && newest[i] >= newest[i - 1] - 2;
        CHECK(descending);
    }
    const std::vector<int> strip = bed_rows();
    CHECK(strip.size() == 128u);
    CHECK(columns >= 32);
    if (strip.size() == 128u && columns >= 32) {
        const int first = 128 - std::min(columns, 128);
        std::fprintf(stderr, "strip bed rows over %d columns: %d, %d, %d\n", columns, strip[first],
                     strip[(first + 127) / 2], strip[127]);
        CHECK(strip[127] > strip[first] + 5);
        // The boat heaves a little under power: a few rows of noise.
        bool descending = true;
        for (int c = first + 16; c < 128; ++c)
            descending = descending && strip[c] >= strip[c - 16] - 3;
        CHECK(descending);
    }

    // LOCK freezes the strip; E hides the window, the strip's button shows it.
    click_in_window(0.6f, 0.45f);
    const std::vector<int> locked = bed_rows();
    // Long enough for several columns of a running strip.
    const uint32_t locked_at = tick_ms;
    main_loop.run_frames(10);
    main_loop.run_until([&] { return tick_ms - locked_at > 10 * echo_update_interval_ms; }, 10000);
    CHECK(bed_rows() == locked);
    click_in_window(0.6f, 0.45f);
    in.press_key(SDL_SCANCODE_E);
    CHECK(main_loop.run_until([&] { return !w->visible; }));
    CHECK(echo_state.chart != nullptr);  // hidden, not closed
    if (const gui_rect* b = gui_root.state[3].rect) {
        const float bx = (b->x1 + b->x2) / 2, by = (b->y1 + b->y2) / 2;
        for (float x : {0.9f, 0.9f, 0.15f, 0.0f, -0.3f, bx}) {
            in.move(x, x == 0.9f ? 0.97f : by);
            main_loop.run_frames(2);
        }
        in.click(bx, by);
        CHECK(main_loop.run_until([&] { return w->visible != 0; }));
    } else {
        failures += "no strip button\n";
    }
    // The close button closes it: the chart is released.
    if (const gui_rect* close = w->find_rect_by_kind(kind_close_button)) {
        in.move(0.0f, -0.9f);
        main_loop.run_frames(2);
        click_in_window((close->x1 + close->x2) / 2, (close->y1 + close->y2) / 2);
        CHECK(main_loop.run_until([&] { return !w->visible; }));
        CHECK(main_loop.run_until([] { return echo_state.chart == nullptr; }));
    }
}

TEST(EchoProgram, SoundingsOffIsleInTheMainLoop) {
    EXPECT_EQ(program_test::run_in_folder({"boats/Demo", "scenery/Isle", "models", "sounds", "weapons"},
                                          sounder_in_the_loop),
              "");
}

}  // namespace
