// Every window of the program laid out at 1280 x 1024 with the program's
// fonts: each caption, label, button and list row is placed as the drawing
// places it, and every one of its glyphs must lie whole inside its box. The
// strip's hints likewise. Runs in a child process so the program's globals
// start clean.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/boat_dialogs.h"
#include "app/echo_world.h"
#include "app/gps_world.h"
#include "app/map_world.h"
#include "app/radar_world.h"
#include "app/settings_dialogs.h"
#include "app/status_world.h"
#include "app/weather_dialogs.h"
#include "core/options.h"
#include "devices/controllers.h"
#include "graphics/d3d_app.h"
#include "graphics/font.h"
#include "windows/cruise_dialogs.h"
#include "gui/draw2d.h"
#include "gui/gui.h"
#include "windows/input_dialogs.h"
#include "windows/menu_bar.h"
#include "windows/netplay_dialog.h"
#include "instruments/area_map.h"
#include "instruments/echo_sounder.h"
#include "instruments/gps.h"
#include "instruments/nav_map.h"
#include "instruments/radar.h"
#include "instruments/sights.h"
#include "netplay/netplay_web.h"
#include "platform/window.h"
#include "scene/scene.h"
#include "scenery/catalog.h"
#include "tests/support/program.h"
#include "tests/support/temp_dir.h"
#include "windows/start_screen.h"

namespace {

constexpr int width = 1280, height = 1024;

// Places a text as the font does and reports the glyphs that would not be
// drawn, or not whole inside the box (a pixel's snap allowed).
std::string clipped(const font& f, float x, float y, float box_x, float box_y, const char* text, uint32_t flags,
                    float dx, float dy, float sx, float sy) {
    std::vector<font_vertex> vertices(font_buffer_vertices);
    glyph_batch batch;
    batch.vertices = vertices.data();
    font_vertex* start = batch.vertices;
    // The view the drawing uses: the device's viewport.
    const gfx::viewport& vp = d3d_device->get_viewport();
    f.place_text(batch, text_placement::boxed, x, y, box_x, box_y, text, flags, dx, dy, sx, sy, 0xFFFFFFFF,
                 text_view{static_cast<float>(vp.width), static_cast<float>(vp.height)});
    size_t glyphs_expected = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
        glyphs_expected += *p >= 32;
    const size_t drawn = batch.triangles / 2;
    if (drawn < glyphs_expected)
        return std::to_string(glyphs_expected - drawn) + " of " + std::to_string(glyphs_expected) + " glyphs cut";
    const float left = std::min(x, box_x) - 0.5f * gui_pixel_size_x;
    const float right = std::max(x, box_x) + 0.5f * gui_pixel_size_x;
    for (size_t i = 0; i < drawn * 6; ++i) {
        const float vx = start[i].x;
        if (vx < left || vx > right)
            return "a glyph reaches out of its box";
    }
    return "";
}

// Every rect with a one-line text of a window and its child windows.
void check_window(const gui_window* w, const std::string& name, std::string& failures) {
    const_cast<gui_window*>(w)->update_transforms(&gui_view_matrix);
    for (int32_t i = 1; i <= w->rect_count; ++i) {
        const gui_rect* r = w->rect_at(i);
        if (!r->text || !r->text[0] || r->flag(flag_text_multiline) || r->kind == kind_text_area)
            continue;
        gui_text_layout l;
        if (!r->text_layout(false, w->scale_x, w->scale_y, r->text, l) || !l.f)
            continue;
        const std::string why =
            clipped(*l.f, l.x, l.y, l.box_x, l.box_y, l.text, l.flags, l.dx, l.dy, l.scale_x, l.scale_y);
        if (!why.empty())
            failures += name + ": \"" + r->text + "\": " + why + "\n";
    }
    for (int32_t i = 1; i <= w->child_count; ++i)
        check_window(w->window_at(i), name, failures);
}

void lay_out_every_window(std::string& failures) {
    if (!program_test::open_window("captions", width, height, failures))
        return;
    list_sceneries();
    list_boats();
    options.show_the_news = 0;
    gui_root.init();
    register_boat_dialogs();
    register_weather_dialogs();
    install_gps_world();
    install_echo_world();
    install_radar_world();
    register_settings_dialogs();
    install_map_world();
    install_status_world();
    // Every joystick row with the longest button text it can show.
    for (uint16_t& code : button_assignment)
        code = static_cast<uint16_t>((7 << 8) + 16);

    gui_root.set_handler(start_screen_dialog);
    check_window(&gui_root, "start screen", failures);
    gui_root.style = style_menu_bar;
    gui_root.set_handler(menu_bar_dialog);
    check_window(&gui_root, "menu bar", failures);

    struct named {
        const char* name;
        dialog_handler h;
    };
    const named dialogs[] = {
        {"about", about_dialog},
        {"quit", quit_dialog},
        {"message", message_dialog},
        {"select cruise", select_cruise_dialog},
        {"save cruise", save_cruise_dialog},
        {"netplay", netplay_dialog},
        {"keys", keys_dialog},
        {"joystick axes", joystick_axes_dialog},
        {"joystick buttons", joystick_buttons_dialog},
        {"video", video_dialog},
        {"sound", sound_dialog},
        {"water settings", water_settings_dialog},
        {"land settings", land_settings_dialog},
        {"boat settings", boat_settings_dialog},
        {"select boat", select_boat_dialog},
        {"boats in scene", boats_in_scene_dialog},
        {"boat views", boat_views_dialog},
        {"select animals", select_animals_dialog},
        {"current weather", current_weather_dialog},
        {"forecast", forecast_dialog},
        {"date and time", date_time_dialog},
        {"scenery areas", scenery_areas_dialog},
        {"map", map_dialog},
        {"gps", gps_dialog},
        {"radar", radar_dialog},
        {"echo sounder", echo_sounder_dialog},
        {"telescope", telescope_dialog},
        {"sextant", sextant_dialog},
    };
    for (const named& d : dialogs) {
        gui_root.open_dialog(d.h);
        gui_window* w = nullptr;
        for (int32_t i = gui_root.child_count; i >= 1 && !w; --i)
            if (gui_root.window_at(i)->handler == d.h)
                w = gui_root.window_at(i);
        if (!w) {
            failures += std::string(d.name) + ": not opened\n";
            continue;
        }
        if (d.h == netplay_dialog) {
            // "Find sessions" without a server says so in the list.
            netplay_web_server.clear();
            for (int32_t i = 1; i <= w->rect_count; ++i)
                if (w->rect_at(i)->text && std::strcmp(w->rect_at(i)->text, "Find sessions") == 0)
                    w->clicked_rect_number = i;
            netplay_dialog(w, msg_click);
            w->clicked_rect_number = 0;
            const gui_window* list = w->find_window_by_style(style_list);
            const gui_rect* row = list ? list->find_rect_by_kind(kind_list_item) : nullptr;
            if (!row || !row->text || std::strcmp(row->text, netplay_no_server_text) != 0)
                failures += "netplay: \"Find sessions\" without a server does not say so\n";
        }
        check_window(w, d.name, failures);
        gui_root.close_dialog(d.h);
    }

    // The strip's hints in their boxes, 0.2 by 0.06, drawn in the root's
    // transform.
    d3d_device->set_transform(gfx::ts_world, gui_root.world);
    update_text_scale();
    for (int i = 0; i < 16; ++i) {
        const char* hint = menu_bar_hint(i);
        const float sx = gui_text_scale_x, sy = gui_text_scale_y;
        const float k = text_fit_factor(gui_fonts[0], hint, 0.2f, sx);
        const std::string why = clipped(*gui_fonts[0], 0.0f, 0.0f, 0.2f, 0.06f, hint, text_centred, 0, 0, sx * k,
                                        sy * k);
        if (!why.empty())
            failures += std::string("hint \"") + hint + "\": " + why + "\n";
    }

    gui_root.release_fonts();
    release_d3d();
    plat::destroy_window(main_window);
    main_window = nullptr;
}

TEST(WindowCaptions, EveryWindowsTextFitsItsBoxes) {
    EXPECT_EQ(program_test::run_in_folder({"boats/Demo", "scenery/Isle", "models"}, lay_out_every_window), "");
}

}  // namespace
