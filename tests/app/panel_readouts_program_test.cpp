// The power panel set in the program's own loop on Isle with the Demo: its
// digital compass prints the heading inside its box on the face, and the
// ink is the readout's (the same frame without the readouts has none there);
// its mounted GPS and radar draw their pictures only inside their screens
// whichever way the boat heads and the eye looks. Runs in a child process
// so the program's globals start clean.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/gps_world.h"
#include "app/world_boats.h"
#include "app/world_links.h"
#include "app/world_state.h"
#include "boats/boat.h"
#include "core/clock.h"
#include "core/options.h"
#include "devices/mouse.h"
#include "graphics/camera.h"
#include "graphics/d3d_app.h"
#include "graphics/frame.h"
#include "graphics/texture_cache.h"
#include "gui/gui.h"
#include "gui/window.h"
#include "instruments/gps.h"
#include "instruments/gps_draw.h"
#include "instruments/panel.h"
#include "instruments/panel_readouts.h"
#include "instruments/radar.h"
#include "platform/text.h"
#include "platform/window.h"
#include "scene/scene.h"
#include "scenery/catalog.h"
#include "tests/support/golden.h"
#include "tests/support/program.h"
#include "tests/support/screen_quad.h"
#include "world/floater.h"
#include "world/scene_textures.h"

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

// The Demo sailing off the Isle at noon with the power panel set: panel 1
// on this sailing boat is its sail set; the power set (which carries the
// digital compass, the GPS and the radar) is hung in its place, showing the
// boat. False (with the reason in failures) where it could not start.
bool sail_with_the_power_panel(const char* title, bool water_passes, std::string& failures) {
    if (!program_test::open_window(title, width, height, failures))
        return false;
    gui_root.init();
    install_gps_world();
    program_test::prepare_loop(water_passes);
    program_test::select_start({});
    CHECK(scene.start_sailing());
    if (!scene.own_boat || !scene.own_boat->body_frame)
        return false;
    time_scale = 1.0f;
    time_of_day = 12.0f;
    main_loop.run_frames(3);
    select_panel(1);
    CHECK(scene.load_panel_set("panels\\power.cfg"));
    scene.own_boat->bind_panel_values(&scene.panel.sources);
    main_loop.run_frames(3);
    return true;
}

void power_panel_in_the_loop(std::string& failures) {
    if (!sail_with_the_power_panel("panel", true, failures))
        return;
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

// ---- Mounted screens

// A texture of one colour.
gfx::texture* solid_texture(uint32_t argb) {
    gfx::texture* t = nullptr;
    if (!create_texture(&t, 16, 16, false, gfx::fmt_a8r8g8b8) || !t)
        return nullptr;
    gfx::locked_rect lr;
    if (t->lock_rect(0, lr) == plat::ok && lr.bits) {
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.bits) + static_cast<size_t>(y) * lr.pitch)[x] =
                    argb;
        t->unlock_rect(0);
    }
    return t;
}

// The pictures the two screens show, each in a colour the scene has
// nowhere else: the radar's top view magenta, the GPS chart cyan.
constexpr uint32_t radar_picture = 0xFFFF00FF, chart_picture = 0xFF00FFFF;

bool near_pixel(uint32_t c, uint32_t want) {
    return std::abs(ch(c, 16) - ch(want, 16)) < 40 && std::abs(ch(c, 8) - ch(want, 8)) < 40 &&
           std::abs(ch(c, 0) - ch(want, 0)) < 40;
}

// A screen's picture area on the back buffer: a rectangle of its window
// through the window's transform, the camera and the near projection the
// panel is drawn with.
testing_support::screen_quad picture_area(const gui_window& w, float x1, float y1, float x2, float y2) {
    return {w.world * main_camera.inverse_world() * main_camera.near_projection, x1, y1, x2, y2, width, height};
}

struct picture_count {
    int inside = 0, outside = 0;
};

// The power panel's GPS (on its Map page) and radar, the boat turned to
// each heading (and once with the eye looking down): the scene drawn with
// the screens' pictures in their marker colours, every marker pixel inside
// its own screen's picture area (one pixel of slack for the edge's
// rasterising) and most of that area covered.
void screens_in_the_loop(std::string& failures) {
    if (!sail_with_the_power_panel("screens", false, failures))
        return;
    panel& p = scene.panel;
    gui_window* gps = nullptr;
    gui_window* radar = nullptr;
    for (int32_t s = 0; s < p.screen_count; ++s) {
        if (p.screens[s] && p.screens[s]->handler == gps_dialog)
            gps = p.screens[s];
        if (p.screens[s] && p.screens[s]->handler == radar_dialog)
            radar = p.screens[s];
    }
    CHECK(gps && radar);
    if (!gps || !radar)
        return;
    gps_pages.page = gps_page_map;
    gfx::texture* magenta = solid_texture(radar_picture);
    gfx::texture* cyan = solid_texture(chart_picture);
    CHECK(magenta && cyan);

    struct view {
        int heading_degrees;
        float pitch;
    };
    const view views[] = {{0, 0.0f}, {93, 0.0f}, {180, 0.0f}, {240, 0.0f}, {93, -0.35f}};
    for (const view& v : views) {
        const float heading = static_cast<float>(v.heading_degrees) * 3.14159265f / 180.0f;
        boat& b = *scene.own_boat;
        b.body_frame->set_orientation(heading, 0.0f, 0.0f);
        b.heading = b.autopilot_course = heading;
        mouse.view_yaw = 0.0f;
        mouse.view_pitch = v.pitch;
        main_loop.run_frames(8);
        // The panel turned with the boat: its x axis heads 90 degrees right
        // of the bow.
        const mat4& m = radar->world;
        const float axis = std::atan2(m.m[0][0], m.m[0][2]) * 180.0f / 3.14159265f;
        const float off = std::fmod(std::fabs(axis - static_cast<float>(v.heading_degrees) - 90.0f) + 720.0f, 360.0f);
        CHECK(std::min(off, 360.0f - off) < 10.0f);
        for (float zoom : {gps_zoom_table[gps_zoom_start_index], 5.0f}) {
            gps_state.chart_zoom = zoom;
            // The scene drawn again with the marker pictures in place of
            // the rendered ones.
            gfx::texture* const kept[3] = {radar_texture, second_map_texture, gps_chart_picture};
            radar_texture = magenta;
            second_map_texture = cyan;
            gps_chart_picture = cyan;
            scene.render();
            radar_texture = kept[0];
            second_map_texture = kept[1];
            gps_chart_picture = kept[2];
            std::vector<uint32_t> px;
            d3d_device->read_back_buffer(px);
            CHECK(px.size() >= static_cast<size_t>(width) * height);
            if (px.size() < static_cast<size_t>(width) * height)
                return;
            if (const char* dump = std::getenv("PANEL_SCREENS_DUMP")) {
                // For a look: the frame with the marker pictures and as the
                // user sees it.
                const std::string name = std::string(dump) + "_" + std::to_string(v.heading_degrees) +
                                         (v.pitch != 0 ? "_down" : "") + "_zoom" +
                                         std::to_string(static_cast<int>(zoom));
                testing_support::write_png(name + ".png", px, width, height);
                scene.render();
                std::vector<uint32_t> seen;
                d3d_device->read_back_buffer(seen);
                testing_support::write_png(name + "_seen.png", seen, width, height);
            }
            const radar_state_record& r = radar_state;
            const testing_support::screen_quad radar_area = picture_area(*radar, r.x1, r.y1, r.x2, r.y2);
            const testing_support::screen_quad chart_area =
                picture_area(*gps, gps_page_x1, gps_page_y1, gps_page_x2, gps_page_y2);
            picture_count on_radar, on_chart;
            float radar_size = 0, chart_size = 0;
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    const uint32_t c = px[static_cast<size_t>(y) * width + x];
                    radar_size += radar_area.outside(x, y) == 0 ? 1 : 0;
                    chart_size += chart_area.outside(x, y) == 0 ? 1 : 0;
                    if (near_pixel(c, radar_picture))
                        (radar_area.outside(x, y) > 1.0f ? on_radar.outside : on_radar.inside)++;
                    if (near_pixel(c, chart_picture))
                        (chart_area.outside(x, y) > 1.0f ? on_chart.outside : on_chart.inside)++;
                }
            CHECK(on_radar.outside == 0);
            CHECK(on_chart.outside == 0);
            CHECK(on_radar.inside > radar_size / 2);
            CHECK(on_chart.inside > chart_size / 2);
            char line[200];
            std::snprintf(line, sizeof line,
                          "heading %d pitch %.2f zoom %.1f: radar picture %d inside (of %.0f), %d outside; "
                          "chart %d inside (of %.0f), %d outside\n",
                          v.heading_degrees, static_cast<double>(v.pitch), static_cast<double>(zoom), on_radar.inside,
                          static_cast<double>(radar_size), on_radar.outside, on_chart.inside,
                          static_cast<double>(chart_size), on_chart.outside);
            std::printf("%s", line);
            if (on_radar.outside != 0 || on_chart.outside != 0)
                failures += line;
        }
    }
    release_texture(&magenta);
    release_texture(&cyan);
}

TEST(PanelReadoutsProgram, MountedScreensDrawOnlyInsideThemselvesAtEveryHeading) {
    const std::string failures = program_test::run_in_folder(
        {"boats/Demo", "scenery/Isle", "models", "sounds", "weapons", "panels", "instruments"}, screens_in_the_loop);
    EXPECT_EQ(failures, "");
}

}  // namespace
