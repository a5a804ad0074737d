// Every window of the program laid out with the program's fonts at 600 x
// 400 (the default window), 800 x 600 and 1280 x 1024, from the start
// screen and in a cruise on Isle with two boats, joined to a session
// another player hosts, with the chat line, the message log and the
// player list showing.
//
// Each caption, label, button, list row and text view is placed as the
// drawing places it, and every one of its glyphs must be drawn, whole
// inside its box, and no smaller than the legible size of its face; every
// window's frame lies on the screen (the client area), its caption bar
// included. Text views are laid out to their last line (they scroll down
// to it): every line must lie within the view's width.
//
// Then each screen and each window is drawn as the program draws it while
// the test watches the 2D drawing (tests/support/drawn_frame.h): no glyph
// below the legible size of its face and no picture's lettering under a
// pixel a dot, no text drawn over another or under a shape drawn after it,
// and every one-line text (a list row, a player's row, a log line, the
// status line) drawn whole on the screen. The strip's hints likewise.
//
// With QX_WINDOW_SHOTS set to a folder, each window is also written there
// as a PNG at its drawn size, for a look. Runs in a child process so the
// program's globals start clean.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/boat_dialogs.h"
#include "app/world_boats.h"
#include "boats/boat.h"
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
#include "gui/draw2d.h"
#include "gui/gui.h"
#include "gui/text_fit.h"
#include "instruments/area_map.h"
#include "instruments/echo_sounder.h"
#include "instruments/gps.h"
#include "instruments/nav_map.h"
#include "instruments/radar.h"
#include "instruments/sights.h"
#include "instruments/status_line.h"
#include "netplay/netplay.h"
#include "netplay/netplay_session.h"
#include "netplay/netplay_web.h"
#include "platform/gl_context.h"
#include "platform/window.h"
#include "scene/scene.h"
#include "scenery/catalog.h"
#include "state/cruise_state.h"
#include "state/program_state.h"
#include "platform/text.h"
#include "tests/support/drawn_frame.h"
#include "tests/support/golden.h"
#include "tests/support/gui_events.h"
#include "tests/support/pointer_user.h"
#include "tests/support/program.h"
#include "tests/support/temp_dir.h"
#include "windows/cruise_dialogs.h"
#include "windows/input_dialogs.h"
#include "windows/manual_window.h"
#include "windows/menu_bar.h"
#include "windows/netplay_dialog.h"
#include "windows/start_screen.h"

namespace {

// A news page's paragraph: one line of the page, far wider than the view.
constexpr const char* news_paragraph =
    "The harbour of Isle has a new fuel pier at its northern mole, open from dawn to dusk, and the channel "
    "buoys were moved a cable to the east after the winter storms; sail with the new chart.";
// A cruise's description: one long line and a short one.
constexpr const char* cruise_description =
    "An evening run round the island with the wind on the beam, past the lighthouse and back into the "
    "harbour before the tide turns at seven.\nShort line.";

// The glyph quads a placement puts out: left, bottom, right, top in the
// window's units.
struct quad {
    float x1, y1, x2, y2;
};

// The quads of a batch's buffer taken out but the blanks', the buffer
// emptied (the drawing's full-buffer path).
struct taken {
    const font* f;
    std::vector<quad> q;
};
bool take_quads(void* context, glyph_batch& batch) {
    auto* t = static_cast<taken*>(context);
    const glyph_rect& blank = t->f->glyphs[0];
    for (uint32_t i = 0; i + 1 < batch.triangles; i += 2) {
        const font_vertex* v = batch.vertices + i * 3;
        if (v[0].u != blank.left_u || v[0].v != blank.bottom_v)
            t->q.push_back({v[0].x, v[0].y, v[3].x, v[3].y});
    }
    batch.triangles = 0;
    return true;
}

// The glyphs placed, blanks left out (a line wrapped at a blank does not
// draw it).
std::vector<quad> place(const gui_text_layout& l) {
    std::vector<font_vertex> vertices(font_buffer_vertices);
    taken q{l.f, {}};
    glyph_batch batch;
    batch.vertices = vertices.data();
    batch.flush = take_quads;
    batch.context = &q;
    const gfx::viewport& vp = d3d_device->get_viewport();
    l.f->place_text(batch, text_placement::boxed, l.x, l.y, l.box_x, l.box_y, l.text, l.flags, l.dx, l.dy,
                    l.scale_x, l.scale_y, 0xFFFFFFFF,
                    text_view{static_cast<float>(vp.width), static_cast<float>(vp.height)});
    take_quads(&q, batch);
    return q.q;
}

size_t glyphs_in(const char* text) {
    size_t n = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
        n += *p > 32;
    return n;
}

// Why a placed text is not readable whole, empty when it is: glyphs not
// drawn, glyphs reaching out of the box across (a pixel's snap allowed),
// lines of a wrapped text below or above its box, glyphs drawn lower than
// the face's legible height. whole_block: every line must lie in the box
// (wrapped texts); text views pass a box open at the bottom instead.
std::string unreadable(const gui_window* w, const gui_text_layout& l, bool whole_block) {
    const std::vector<quad> q = place(l);
    const size_t expected = glyphs_in(l.text);
    if (q.size() < expected)
        return std::to_string(expected - q.size()) + " of " + std::to_string(expected) + " glyphs cut";
    const float left = std::min(l.x, l.box_x) - 0.5f * gui_pixel_size_x;
    const float right = std::max(l.x, l.box_x) + 0.5f * gui_pixel_size_x;
    const float bottom = std::min(l.y, l.box_y) - 0.5f * gui_pixel_size_y;
    const float top = std::max(l.y, l.box_y) + 0.5f * gui_pixel_size_y;
    // The face's legible height in this window's units.
    const float floor_units = legible_text_height(l.f) * 2.0f * w->scale_y /
                              static_cast<float>(d3d_device->get_viewport().height);
    for (const quad& g : q) {
        if (g.x1 < left || g.x2 > right) {
            char why[128];
            std::snprintf(why, sizeof why, "a glyph reaches out of its box (%.4f to %.4f in %.4f to %.4f)", g.x1,
                          g.x2, left, right);
            return why;
        }
        if (whole_block && (g.y1 < bottom || g.y2 > top))
            return "a line lies outside its box";
        if (g.y2 - g.y1 < floor_units * 0.999f) {
            char why[96];
            std::snprintf(why, sizeof why, "glyphs %.1f pixels high, below the legible %.1f",
                          (g.y2 - g.y1) / floor_units * legible_text_height(l.f), legible_text_height(l.f));
            return why;
        }
    }
    return "";
}

// Every rect with a text of a window and its child windows, shown or not
// (hidden rows and buttons are shown later as they are).
void check_window(const gui_window* w, const std::string& name, std::string& failures) {
    const_cast<gui_window*>(w)->update_transforms(&gui_view_matrix);
    for (int32_t i = 1; i <= w->rect_count; ++i) {
        const gui_rect* r = w->rect_at(i);
        if (!r->text || !r->text[0])
            continue;
        gui_text_layout l;
        if (!r->text_layout(false, w->scale_x, w->scale_y, r->text, l) || !l.f)
            continue;
        std::string why;
        if (r->kind == kind_text_area) {
            // Scrolled to its end: the box open at the bottom.
            l.box_y = std::min(l.y, l.box_y) - 1000.0f;
            why = unreadable(w, l, false);
        } else {
            why = unreadable(w, l, (l.flags & text_wrap) != 0);
        }
        if (!why.empty()) {
            std::string shown(r->text, strnlen(r->text, 60));
            failures += name + ": \"" + shown + "\": " + why + "\n";
        }
    }
    for (int32_t i = 1; i <= w->child_count; ++i)
        check_window(w->window_at(i), name, failures);
}

// The window's drawn rectangle in back-buffer pixels.
struct pixel_box {
    float x1 = 1e9f, y1 = 1e9f, x2 = -1e9f, y2 = -1e9f;
};
void extend(const gui_window* w, pixel_box& b, int width, int height) {
    for (int32_t i = 1; i <= w->rect_count; ++i) {
        const gui_rect* r = w->rect_at(i);
        if (!r->flag(flag_shown))
            continue;
        for (float x : {r->x1, r->x2})
            for (float y : {r->y1, r->y2}) {
                float gx = 0, gy = 0;
                program_test::to_gui(w, x, y, gx, gy);
                const float px = static_cast<float>(width) / 2 + gx * 320.0f;
                const float py = static_cast<float>(height) / 2 - gy * 240.0f;
                b.x1 = std::min(b.x1, px), b.x2 = std::max(b.x2, px);
                b.y1 = std::min(b.y1, py), b.y2 = std::max(b.y2, py);
            }
    }
    for (int32_t i = 1; i <= w->child_count; ++i)
        if (w->window_at(i)->visible)
            extend(w->window_at(i), b, width, height);
}

// The window's frame, every shown rect of it and of its open children,
// within the client area (half a pixel's slack for the frame's rounding).
void check_on_screen(const gui_window* w, const std::string& name, int width, int height, std::string& failures) {
    const_cast<gui_window*>(w)->update_transforms(&gui_view_matrix);
    pixel_box b;
    extend(w, b, width, height);
    if (b.x1 < -0.5f || b.y1 < -0.5f || b.x2 > width + 0.5f || b.y2 > height + 0.5f) {
        char line[160];
        std::snprintf(line, sizeof line, "%s: the window spans %.0f,%.0f to %.0f,%.0f on a %d x %d screen\n",
                      name.c_str(), b.x1, b.y1, b.x2, b.y2, width, height);
        failures += line;
    }
}

// With QX_WINDOW_SHOTS set: the window drawn alone over grey and written
// as <folder>/<size>-<name>.png, cut to its own rectangle.
void shoot(gui_window* w, const std::string& file_name, int width, int height) {
    const char* folder = std::getenv("QX_WINDOW_SHOTS");
    if (!folder || !*folder)
        return;
    w->alpha = 255.0f;
    w->fading_in = 0;
    void (*underlay)() = gui_sailing_underlay;
    gui_sailing_underlay = nullptr;
    set_render_states(true);
    d3d_device->clear(gfx::clear_target | gfx::clear_zbuffer, 0xFF406080, 1.0f, 0);
    render_gui(&gui_root);
    gui_sailing_underlay = underlay;
    std::vector<uint32_t> px;
    if (!d3d_device->read_back_buffer(px) || px.size() != static_cast<size_t>(width) * height) {
        std::fprintf(stderr, "%s: the frame read back is not %d x %d but %zu pixels\n", file_name.c_str(), width, height, px.size());
        return;
    }
    pixel_box b;
    extend(w, b, width, height);
    const int x1 = std::max(0, static_cast<int>(b.x1) - 4), x2 = std::min(width, static_cast<int>(b.x2) + 5);
    const int y1 = std::max(0, static_cast<int>(b.y1) - 4), y2 = std::min(height, static_cast<int>(b.y2) + 5);
    if (x2 <= x1 || y2 <= y1)
        return;
    std::vector<uint32_t> cut;
    for (int y = y1; y < y2; ++y)
        for (int x = x1; x < x2; ++x)
            cut.push_back(px[static_cast<size_t>(y) * width + x]);
    std::filesystem::create_directories(folder);
    std::string safe = file_name;
    std::replace(safe.begin(), safe.end(), ' ', '-');
    testing_support::write_png(std::string(folder) + "/" + safe + ".png", cut, x2 - x1, y2 - y1);
}

// Every shown rect of the start screen inside the client area.
void check_start_screen_inside(const gui_window& root, const std::string& size, std::string& failures) {
    const float ex = gui_scale_x, ey = gui_scale_y, slack = 1e-4f;
    for (int32_t i = 1; i <= root.rect_count; ++i) {
        const gui_rect* r = root.rect_at(i);
        if (r->x1 < -ex - slack || r->x2 > ex + slack || r->y1 < -ey - slack || r->y2 > ey + slack) {
            char line[160];
            std::snprintf(line, sizeof line, "%s start screen: rect %d (kind %d, \"%s\") at %.3f %.3f %.3f %.3f "
                          "lies outside the screen %.3f x %.3f\n", size.c_str(), static_cast<int>(i),
                          static_cast<int>(r->kind), r->text ? r->text : "", r->x1, r->y1, r->x2, r->y2, ex, ey);
            failures += line;
        }
    }
}

gui_window* opened(dialog_handler h) { return program_test::top_window(h); }

// The manual is wrapped to its view's columns when it opens: the view
// draws each of its lines on one row, wrapping none again.
void check_manual_unwrapped(gui_window* w, const std::string& where, std::string& failures) {
    gui_window* view = w->find_window_by_style(style_text_view);
    const gui_rect* area = view ? view->find_rect_by_kind_from_end(kind_text_area) : nullptr;
    if (!area || !area->text) {
        failures += where + " manual: no text view\n";
        return;
    }
    view->update_transforms(&gui_view_matrix);
    gui_text_layout l;
    if (!area->text_layout(false, view->scale_x, view->scale_y, area->text, l) || !l.f)
        return;
    l.box_y = std::min(l.y, l.box_y) - 1000.0f;
    std::vector<float> rows;
    for (const quad& g : place(l))
        if (std::none_of(rows.begin(), rows.end(), [&](float y) { return std::fabs(y - g.y1) < 1e-4f; }))
            rows.push_back(g.y1);
    size_t lines = 0;
    for (const char* p = area->text; *p;) {
        const char* end = std::strchr(p, '\n');
        const size_t n = end ? static_cast<size_t>(end - p) : std::strlen(p);
        lines += std::string(p, n).find_first_not_of(" \r") != std::string::npos;
        p += n + (end ? 1 : 0);
    }
    if (rows.size() != lines)
        failures += where + " manual: " + std::to_string(lines) + " lines drawn on " + std::to_string(rows.size()) +
                    " rows\n";
}

// ---- the drawing, watched

// Every text area's buffer in the tree under w: a text view's lines
// scroll, the rest of its page is scrolled to.
void collect_views(const gui_window* w, std::set<const char*>& out) {
    for (int32_t i = 1; i <= w->rect_count; ++i)
        if (const gui_rect* r = w->rect_at(i); r->kind == kind_text_area && r->text)
            out.insert(r->text);
    for (int32_t i = 1; i <= w->child_count; ++i)
        collect_views(w->window_at(i), out);
}

// One window drawn alone in the GUI pass's 2D state, over its parent's
// transforms as the last frame left them.
void draw_alone(gui_window* w) {
    gfx::device* d = d3d_device;
    d->begin_scene();
    set_gui_2d_state(d);
    w->transform_set = 1;
    w->draw();
    d->set_render_state(gfx::rs_zenable, 1);
    d->set_render_state(gfx::rs_lighting, 1);
    d->set_render_state(gfx::rs_fogenable, 1);
    d->end_scene();
}

// What a recorded drawing shows that a user cannot read.
void check_drawn(const drawn::frame& r, const std::string& where, std::string& failures) {
    std::set<const char*> views;
    collect_views(&gui_root, views);
    drawn::findings f;
    drawn::check_legible(r, drawn::built_in_lettering(), where, f);
    drawn::check_uncovered(r, where, f);
    drawn::check_whole(r, [&](const char* t) { return views.count(t) != 0; }, where, f);
    failures += f.lines;
}

// Whether a text holding part was drawn (whole: check_drawn tells a cut).
bool drew(const drawn::frame& r, const char* part) {
    return std::any_of(r.texts.begin(), r.texts.end(),
                       [&](const drawn::text& t) { return t.chars.find(part) != std::string::npos; });
}

// A window drawn twice (its own drawing fills lists as it draws), the
// second time watched and checked.
void watch_window(gui_window* w, const std::string& where, std::string& failures,
                  const std::vector<const char*>& shows = {}) {
    draw_alone(w);
    drawn::frame r;
    draw_alone(w);
    check_drawn(r, where, failures);
    for (const char* part : shows)
        if (!drew(r, part))
            failures += where + ": \"" + part + "\" is not drawn\n";
}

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
    {"manual", manual_dialog},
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

program_test::loop main_loop{program_test::on_quit::drop};

// The windows opened one by one on the root as it is now (the start
// screen or the menu bar) and checked.
// The message the website button shows where no opener is installed.
std::string website_message() {
    return "The web site https://www.brinemark.org/qx could not be opened: no web browser opener (xdg-open)";
}

// The windows opened one by one on the root as it is now (the start
// screen or the menu bar) and checked.
void check_dialogs(const std::string& where, int width, int height, std::string& failures) {
    // The cruise with a description is the current one: the cruise window
    // shows its description.
    plat::copy_bounded(cruise_name, "Long Run.def");
    program_test::pointer_user u{main_loop, failures};
    u.in.w = width;
    u.in.h = height;
    for (const named& d : dialogs) {
        if (d.h == message_dialog)
            show_message_dialog("Website", website_message().c_str(), true);
        else
            gui_root.open_dialog(d.h);
        gui_window* w = opened(d.h);
        if (!w) {
            failures += where + " " + d.name + ": not opened\n";
            continue;
        }
        if (d.h == netplay_dialog) {
            // "Find sessions" without a server says so in the list.
            netplay_web_server.clear();
            const gui_window* list = w->find_window_by_style(style_list);
            const auto says_no_server = [list] {
                const gui_rect* row = list ? list->find_rect_by_kind(kind_list_item) : nullptr;
                return row && row->text && std::strcmp(row->text, netplay_no_server_text) == 0;
            };
            u.click_text(w, "Find sessions");
            if (!main_loop.run_until(says_no_server))
                failures += where + " netplay: \"Find sessions\" without a server does not say so\n";
        }
        if (d.h == save_cruise_dialog && gui_root.style == style_menu_bar) {
            // A name the program refuses: its message names the refusal
            // to the last word, beside the question picture.
            gui_rect* field = w->find_rect_by_kind(kind_long_text);
            u.click_rect(w, field);
            u.in.text("a/b..c");
            if (!main_loop.run_until([field] { return field && std::strcmp(field->text, "a/b..c") == 0; }))
                failures += where + " save cruise: the name typed is not in its field\n";
            u.click_text(w, "Apply");
            main_loop.run_until([] { return opened(message_dialog) != nullptr; });
            gui_window* m = opened(message_dialog);
            const gui_rect* label = m ? m->find_rect_by_kind_from_end(kind_label) : nullptr;
            const gui_rect* picture = m ? m->find_rect_by_kind(kind_picture_frame) : nullptr;
            if (!label || !picture || std::strstr(label->text, "\"..\".") == nullptr) {
                failures += where + " save cruise: no refusal message for a name with / and ..\n";
            } else {
                m->update_transforms(&gui_view_matrix);
                check_window(m, where + " refusal message", failures);
                gui_text_layout l;
                if (label->text_layout(false, m->scale_x, m->scale_y, label->text, l))
                    for (const quad& g : place(l))
                        if (g.x2 > picture->x1 && g.x1 < picture->x2 && g.y2 > picture->y1 && g.y1 < picture->y2) {
                            failures += where + " refusal message: text under the picture\n";
                            break;
                        }
                watch_window(m, where + " refusal message", failures);
                shoot(m, where + "-refusal-message", width, height);
            }
            gui_root.close_dialog(message_dialog);
        }
        if (d.h == manual_dialog)
            check_manual_unwrapped(w, where, failures);
        check_window(w, where + " " + d.name, failures);
        check_on_screen(w, where + " " + d.name, width, height, failures);
        std::vector<const char*> shows;
        if (d.h == message_dialog)
            shows.push_back("opener (xdg-open)");
        // In a cruise the boats' rows name them, the own boat "(me)".
        if (d.h == boats_in_scene_dialog && !start_screen_up) {
            shows.push_back("1. Demo");
            shows.push_back("2. Seaplane (me)");
        }
        watch_window(w, where + " " + d.name, failures, shows);
        shoot(w, where + "-" + d.name, width, height);
        // Once more with the drop-downs' lists open, for the look.
        bool lists = false;
        for (int32_t i = 1; i <= w->child_count; ++i)
            if (gui_window* c = w->window_at(i); c->style == style_drop_down && c->last_window()) {
                c->last_window()->visible = 1;
                lists = true;
            }
        if (lists)
            shoot(w, where + "-" + d.name + "-lists", width, height);
        gui_root.close_dialog(d.h);
    }
}

// The news view scrolled to its end shows the page's last line inside the
// view.
void check_news_to_its_end(const std::string& size, std::string& failures) {
    gui_window* view = gui_root.find_window_by_style(style_text_view);
    gui_rect* area = view ? view->find_rect_by_kind(kind_text_area) : nullptr;
    if (!area || !area->text || !view->visible) {
        failures += size + " start screen: no news view that scrolls\n";
        return;
    }
    view->scroll_lines(100000.0f);
    view->transform_set = 1;
    view->update_transforms(&gui_view_matrix);
    gui_text_layout l;
    if (!area->text_layout(false, view->scale_x, view->scale_y, area->text, l) || !l.f)
        return;
    // Every line placed, the box open at the bottom.
    l.box_y = std::min(l.y, l.box_y) - 1000.0f;
    const std::vector<quad> q = place(l);
    if (q.empty() || q.back().y1 < area->y1 - gui_pixel_size_y) {
        char line[160];
        std::snprintf(line, sizeof line, "%s start screen: the news page's last line lies below its view "
                      "(%.3f under %.3f) scrolled to its end\n", size.c_str(), q.empty() ? 0.0 : q.back().y1,
                      area->y1);
        failures += line;
    }
    view->scroll_lines(-100000.0f);
}

// The start screen with the news view showing a page longer than it, the
// text buttons shown, and every window opened on it.
void start_screen_phase(int width, int height, const std::string& size, std::string& failures) {
    gui_root.set_handler(start_screen_dialog);
    // The window's input reaches the screen.
    messages_enabled = true;
    for (int32_t i = 1; i <= gui_root.rect_count; ++i)
        if (gui_rect* r = gui_root.rect_at(i); r->kind == kind_text_button)
            r->set_flag(flag_shown, true);
    // The news view with a page as the news server sends it.
    if (gui_window* view = gui_root.find_window_by_style(style_text_view)) {
        std::string page;
        for (int p = 0; p < 6; ++p)
            page += std::string(news_paragraph) + "\n\n";
        page += "The last line of the news.";
        view->set_view_text(page.c_str());
        view->visible = 1;
    }
    check_window(&gui_root, size + " start screen", failures);
    check_start_screen_inside(gui_root, size, failures);
    {
        render_gui(&gui_root);
        drawn::frame r;
        render_gui(&gui_root);
        check_drawn(r, size + " start screen", failures);
    }
    check_news_to_its_end(size, failures);
    shoot(&gui_root, size + "-start-screen", width, height);
    check_dialogs(size + " start", width, height, failures);
}

// A window's second caption button clicked, then its bottom right corner
// dragged far in, as a user does: the window never draws smaller than its
// texts read at, and it is checked at each size.
void scale_a_window(dialog_handler h, const char* name, gui_events::pusher& user, const std::string& size,
                    std::string& failures) {
    gui_root.open_dialog(h);
    gui_window* w = opened(h);
    if (!w) {
        failures += size + " " + name + ": not opened\n";
        return;
    }
    main_loop.run_frames(2);
    const float before = w->own.m[0][0];
    const gui_rect* enlarge = w->find_rect_by_kind(kind_second_caption_button);
    const gui_rect* corner = w->find_rect_by_kind(kind_corner_bottom_right);
    if (!enlarge || !corner) {
        failures += size + " " + name + ": no caption button or corner\n";
        return;
    }
    float gx = 0, gy = 0;
    program_test::to_gui(w, 0.5f * (enlarge->x1 + enlarge->x2), 0.5f * (enlarge->y1 + enlarge->y2), gx, gy);
    user.click(gx, gy);
    main_loop.run_frames(3);
    if (w->own.m[0][0] < before - 1e-4f)
        failures += size + " " + name + ": the enlarge button made the window smaller (" +
                    std::to_string(before) + " to " + std::to_string(w->own.m[0][0]) + ")\n";
    watch_window(w, size + " " + name + " enlarged", failures);
    // Back to its size, then shrunk by its corner toward its middle.
    user.click(gx, gy);
    main_loop.run_frames(3);
    program_test::to_gui(w, 0.5f * (corner->x1 + corner->x2), 0.5f * (corner->y1 + corner->y2), gx, gy);
    float cx = 0, cy = 0;
    program_test::to_gui(w, 0, 0, cx, cy);
    user.drag(gx, gy, cx, cy, 8);
    main_loop.run_frames(3);
    const float sx = w->own.m[0][0], sy = w->own.m[1][1];
    // Dragged that far it stops at the floor, not below.
    if (std::fabs(sx - smallest_window_scale) > 1e-3f || std::fabs(sy - smallest_window_scale) > 1e-3f)
        failures += size + " " + name + ": dragged down to a scale of " + std::to_string(sx) + " x " +
                    std::to_string(sy) + "\n";
    watch_window(w, size + " " + name + " shrunk", failures);
    shoot(w, size + "-" + name + "-shrunk", static_cast<int>(d3d_device->get_viewport().width),
          static_cast<int>(d3d_device->get_viewport().height));
    gui_root.close_dialog(h);
}

// A cruise on Isle with the Demo and the Seaplane, joined to a session
// Alice hosts: the status line with the state boxes, the chat line, the
// message log and the player list, the strip, and every window.
void cruise_phase(int width, int height, const std::string& size, std::string& failures) {
    program_test::prepare_loop(false);
    options.show_boat_names = 0;
    options.show_tool_tips = 1;
    options.joystick_enabled = 0;
    if (!scene.start_sailing()) {
        failures += size + ": the cruise did not start\n";
        return;
    }
    gui_root.set_handler(menu_bar_dialog);
    start_screen_up = false;
    messages_enabled = true;
    time_scale = 1.0f;
    time_of_day = 12.0f;
    status_corner_mode = status_mode_full;
    main_loop.run_frames(3);
    gui_events::pusher user;
    user.w = width;
    user.h = height;
    user.window_id = SDL_GetWindowID(plat::sdl_window(main_window));

    // Alice hosts on this machine; the user joins her session. Joining
    // lets the host's boats replace the user's: hers are the Demo and the
    // Seaplane, and the user boards the Demo.
    netplay_session alice;
    alice.bind_address = "127.0.0.1";
    alice.publish_ip = false;
    if (!alice.start(true, "Alice", "", "")) {
        failures += size + ": Alice's session did not start\n";
        return;
    }
    netplay_program_session().bind_address = "127.0.0.1";
    netplay_program_session().publish_ip = false;
    if (!netplay_start(false, "Bob", "127.0.0.1", std::to_string(alice.bound_port()).c_str()))
        failures += size + ": the join did not start\n";
    const bool joined = main_loop.run_until(
        [&] {
            alice.service();
            alice.poll();
            return netplay_flags.session_active && netplay_player_count >= 2 && alice.player_count() >= 2 &&
                   scene.boat_count == 0;
        },
        200000);
    if (!joined)
        failures += size + ": the join did not complete (status \"" + std::string(status_text) + "\")\n";
    add_boat("Demo", true);
    add_boat("Seaplane", true);
    board_boat(0);
    main_loop.run_frames(3);
    alice.service();
    if (scene.boat_count != 2 || !scene.own_boat)
        failures += size + ": the boats are not in the scene\n";
    // The Demo's auto pilot and auto sail on, as their keys set them.
    if (scene.own_boat && !scene.own_boat->auto_pilot)
        user.press_key(SDL_SCANCODE_A);
    if (scene.own_boat && !scene.own_boat->auto_sail) {
        user.key(SDL_SCANCODE_LSHIFT, true);
        user.mod = KMOD_LSHIFT;
        user.press_key(SDL_SCANCODE_S);
        user.mod = 0;
        user.key(SDL_SCANCODE_LSHIFT, false);
    }
    main_loop.run_frames(3);
    if (!scene.own_boat || !scene.own_boat->auto_pilot || !scene.own_boat->auto_sail)
        failures += size + ": the keys did not set the auto pilot and auto sail (log \"" +
                    std::string(message_log[0]) + "\", \"" + std::string(message_log[1]) + "\")\n";

    // A notice wider than the small screens, still shown when the log
    // opens: its lines under the status texts, the log's rows under them.
    post_notice("Boat Seaplane could not be loaded: boat.cfg cannot be read or is too large - Demo used "
                "instead, and the cruise keeps its name and place");
    main_loop.run_frames(2);

    // The chat line with the log and the player list: a long line sent
    // (the newest in the log, beside the first players), and a line being
    // typed.
    user.press_key(SDL_SCANCODE_F9);
    main_loop.run_frames(2);
    user.text("Fair winds to everyone in the harbour, see you at the lighthouse after the race");
    user.press_key(SDL_SCANCODE_RETURN);
    main_loop.run_frames(3);
    user.text("Ahoy Alice");
    main_loop.run_frames(3);
    alice.service();
    {
        drawn::frame r;
        scene.render();
        render_gui(&gui_root);
        check_drawn(r, size + " cruise", failures);
        for (const char* part : {"kts", "fps", "Auto Pilot", "Auto Sail", "Joystick",
                                 "Alice", "me - Fair winds", "Ahoy Alice", "name and place"})
            if (!drew(r, part))
                failures += size + " cruise: \"" + part + "\" is not drawn\n";
    }
    if (const char* folder = std::getenv("QX_WINDOW_SHOTS"); folder && *folder) {
        std::vector<uint32_t> px = program_test::redraw();
        testing_support::write_png(std::string(folder) + "/" + size + "-cruise.png", px, width, height);
    }
    // The strip and the menus, shown while the pointer is at the top.
    user.move(0.0f, gui_scale_y - 0.01f);
    main_loop.run_frames(3);
    watch_window(&gui_root, size + " strip", failures, {"Program", "Help"});
    if (const char* folder = std::getenv("QX_WINDOW_SHOTS"); folder && *folder) {
        std::vector<uint32_t> px = program_test::redraw();
        testing_support::write_png(std::string(folder) + "/" + size + "-strip.png", px, width, height);
    }
    user.move(0.0f, 0.0f);
    main_loop.run_frames(3);

    // The Seaplane boarded: its row is the own boat's.
    board_boat(1);
    main_loop.run_frames(2);
    check_dialogs(size + " cruise", width, height, failures);
    scale_a_window(boats_in_scene_dialog, "boats in scene", user, size, failures);
    scale_a_window(netplay_dialog, "netplay", user, size, failures);

    // The strip's hints in their boxes, 0.2 by 0.06 and wider where their
    // text needs, drawn in the root's transform.
    d3d_device->set_transform(gfx::ts_world, gui_root.world);
    update_text_scale();
    for (int i = 0; i < 16; ++i) {
        const char* hint = menu_bar_hint(i);
        gui_text_layout l;
        if (!text_box_layout(0.0f, 0.0f, hint_box_right(0.0f, 0.2f, hint), 0.06f, hint, 1, 1, 0, text_centred, l)) {
            failures += size + " hint \"" + hint + "\": no layout\n";
            continue;
        }
        const std::string why = unreadable(&gui_root, l, (l.flags & text_wrap) != 0);
        if (!why.empty())
            failures += size + " hint \"" + hint + "\": " + why + "\n";
    }
    netplay_close();
    alice.close();
}

void lay_out_every_window(int width, int height, std::string& failures) {
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    if (!program_test::open_window("captions", width, height, failures))
        return;
    // A window as large as the screen or larger is made the screen's size:
    // the window is set to the size wanted after, as a user drags it.
    if (static_cast<int>(d3d_device->get_viewport().width) != width ||
        static_cast<int>(d3d_device->get_viewport().height) != height) {
        plat::window_set_rect(main_window, 0, 0, width, height, true);
        on_window_resized();
    }
    const gfx::viewport& vp = d3d_device->get_viewport();
    if (static_cast<int>(vp.width) != width || static_cast<int>(vp.height) != height)
        failures += size + ": the view is " + std::to_string(vp.width) + " x " + std::to_string(vp.height) + "\n";
    std::ofstream("Long Run.def") << "Isle Demo 500 428\n@\n" << cruise_description << "\n";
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
    // The start selection: the boat's data sheet shows in the boat window.
    program_test::select_start({});

    start_screen_phase(width, height, size, failures);
    cruise_phase(width, height, size, failures);

    program_test::close_program();
}

std::string lay_out_at(int width, int height) {
    return program_test::run_in_folder(
        {"boats/Demo", "boats/Seaplane", "scenery/Isle", "models", "sounds", "weapons", "help"},
        [&](std::string& failures) { lay_out_every_window(width, height, failures); });
}

TEST(WindowCaptions, EveryWindowsTextIsReadableAt1280x1024) { EXPECT_EQ(lay_out_at(1280, 1024), ""); }

TEST(WindowCaptions, EveryWindowsTextIsReadableAt800x600) { EXPECT_EQ(lay_out_at(800, 600), ""); }

TEST(WindowCaptions, EveryWindowsTextIsReadableInTheDefaultWindow) {
    EXPECT_EQ(lay_out_at(main_window_width, main_window_height), "");
}

}  // namespace
