// The first thing a user does, end to end: the program's window, device,
// window procedure and frame; the start screen is up, a click on its start
// button (pushed through SDL's queue) starts the cruise, and the next frames
// sail the Demo on the sea off the Isle under the menu bar. The menu bar's
// "Program > Exit" and "Yes" bring the start screen back, and its quit
// button and "Yes" end the loop. In a child process so that the program's
// globals start clean.
#include <gtest/gtest.h>

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "app/app.h"
#include "app/boat_dialogs.h"
#include "app/world_boats.h"
#include "app/world_state.h"
#include "boats/boat.h"
#include "core/clock.h"
#include "core/options.h"
#include "graphics/d3d_app.h"
#include "graphics/frame.h"
#include "graphics/render_state.h"
#include "gui/gui.h"
#include "platform/messages.h"
#include "platform/window.h"
#include "scene/scene.h"
#include "scenery/catalog.h"
#include "tests/support/golden.h"
#include "tests/support/gui_events.h"
#include "tests/support/program.h"
#include "tests/support/sim_clock.h"
#include "tests/support/temp_dir.h"
#include "windows/manual_window.h"
#include "windows/menu_bar.h"
#include "windows/news.h"
#include "windows/start_screen.h"
#include "world/floater.h"

namespace fs = std::filesystem;

namespace {

using gtest_clock = std::chrono::steady_clock;

// The main loop; the quit message stops it.
program_test::loop main_loop{program_test::on_quit::stop};

// The GUI point at the middle of a start-screen box (w = h = 1 at 640 x 480).
void click(gui_events::pusher& in, float x1, float y1, float x2, float y2) {
    in.click((x1 + x2) / 2, (y1 + y2) / 2);
    main_loop.run_frames(3);
}

// The program's window and device at 640 x 480 with the windows on the
// start screen, as start-up leaves them (the catalogues read, the boat
// windows entered); the news fetched only when asked. False (with the
// reason in failures) without video or a device.
bool open_start_window(std::string& failures, bool news) {
    if (!program_test::open_window("start", 640, 480, failures))
        return false;
    list_sceneries();
    list_boats();
    options.use_boat_lod = 0;
    options.show_the_news = news ? 1 : 0;
    frame_sleep_ms = 0;
    // No test here looks at the water's pictures.
    reflection_pass_enabled = refraction_pass_enabled = false;
    program_test::show_start_screen({register_boat_dialogs});
    return true;
}

void close_start_window() {
    program_test::close_program();
}

void start_and_sail(std::string& failures) {
    if (!open_start_window(failures, false))
        return;
    gui_events::pusher in;

    main_loop.run_frames(3);
    CHECK(start_screen_up);
    CHECK(gui_root.style == style_one_screen);
    CHECK(gui_root.handler == start_screen_dialog);
    CHECK(std::string(cruise_name) == "# Last Cruise.def");
    CHECK(!scene.initialized);

    // The start button (button 5).
    click(in, -0.953f, -0.559f, -0.511f, -0.475f);
    CHECK(main_loop.run_until([] { return !start_screen_up && scene.initialized; }));
    CHECK(std::string(start_boat_name) == "Demo");
    CHECK(std::string(current_scenery) == "Isle");
    CHECK(scene.boat_count == 1);
    CHECK(scene.own_boat != nullptr && scene.own_boat == scene.boats[0]);
    CHECK(gui_root.style == style_menu_bar);
    CHECK(gui_root.handler == menu_bar_dialog);
    float ground = 0.0f;
    CHECK(get_elevation(0.0f, 0.0f, &ground) && ground < -1.0f);  // open water under the boat

    // Sailing: the frames keep coming and the Demo floats.
    main_loop.run_frames(60);
    if (scene.own_boat && scene.own_boat->body_frame) {
        const vec3 p = scene.own_boat->body_frame->world_position();
        CHECK(std::fabs(p.y) < 3.0f);
        CHECK(std::fabs(p.x) < 200.0f && std::fabs(p.z) < 200.0f);
    }

    // The menu bar appears with the pointer at the top; "Program > Exit"
    // asks, "Yes" returns to the start screen.
    const float ex = 1.0f, ey = 1.0f;
    // "Help > About" shows the about text.
    in.move(-ex + 5 * 0.24f + 0.12f, ey - 0.04f);
    main_loop.run_frames(3);
    in.click(-ex + 5 * 0.24f + 0.12f, ey - 0.04f);
    main_loop.run_until([] { return program_test::menu_open(5); });
    gui_window* help = gui_root.child_count > 5 ? gui_root.children[5] : nullptr;
    CHECK(help != nullptr && help->handler == help_menu);
    if (help && help->rect_count >= 3) {
        const gui_rect* about_item = help->rects[2];
        CHECK(about_item->text && std::string(about_item->text) == "About");
        in.click((about_item->x1 + about_item->x2) / 2, (about_item->y1 + about_item->y2) / 2);
    }
    CHECK(main_loop.run_until([] { return gui_root.is_open(about_dialog); }));
    if (gui_window* about = gui_root.last_window(); about && about->handler == about_dialog) {
        const gui_window* view = about->last_window();
        const gui_rect* area = view ? view->find_rect_by_kind(kind_text_area) : nullptr;
        CHECK(area && area->text && std::string(area->text).find("boat simulator") != std::string::npos);
    }
    // The about window reaches over the top left; it is closed (as its
    // close button does) before the menus are used again.
    gui_root.close_dialog(about_dialog);
    main_loop.run_frames(2);
    in.move(-ex + 0.12f, ey - 0.04f);
    main_loop.run_frames(3);
    in.click(-ex + 0.12f, ey - 0.04f);
    main_loop.run_until([] { return program_test::menu_open(0); });
    // The pull-down's third item, below the title.
    gui_window* program = gui_root.child_count > 0 ? gui_root.children[0] : nullptr;
    CHECK(program != nullptr && program->handler == program_menu);
    if (program && program->rect_count >= 4) {
        const gui_rect* exit_item = program->rects[3];
        CHECK(exit_item->text && std::string(exit_item->text) == "Exit");
        // The item's middle in root units (the pull-down sits untransformed).
        in.click((exit_item->x1 + exit_item->x2) / 2, (exit_item->y1 + exit_item->y2) / 2);
    }
    CHECK(main_loop.run_until([] { return gui_root.is_open(quit_dialog); }));
    gui_window* quit = gui_root.last_window();
    if (quit && quit->handler == quit_dialog && quit->rect_count > 0) {
        for (int32_t i = 0; i < quit->rect_count; ++i) {
            const gui_rect* r = quit->rects[i];
            if (r->text && std::string(r->text) == "Yes")
                in.click((r->x1 + r->x2) / 2, (r->y1 + r->y2) / 2);
        }
    }
    CHECK(main_loop.run_until([] { return start_screen_up; }));
    CHECK(gui_root.style == style_one_screen);
    CHECK(gui_root.handler == start_screen_dialog);
    CHECK(!main_loop.quit_seen);
    // The cruise left is kept as the last cruise, and the scene emptied.
    CHECK(fs::exists("# Last Cruise.def"));
    CHECK(fs::exists("# Last Cruise.pt0"));
    CHECK(scene.boat_count == 0);

    // Started again, from the last cruise: one Demo, not two.
    click(in, -0.953f, -0.559f, -0.511f, -0.475f);
    CHECK(main_loop.run_until([] { return !start_screen_up && scene.initialized; }));
    CHECK(scene.boat_count == 1);
    CHECK(gui_root.handler == menu_bar_dialog);
    // "Program > Exit", then Enter in the question quits even during a cruise.
    in.move(-ex + 0.12f, ey - 0.04f);
    main_loop.run_frames(3);
    in.click(-ex + 0.12f, ey - 0.04f);
    main_loop.run_until([] { return program_test::menu_open(0); });
    program = gui_root.child_count > 0 ? gui_root.children[0] : nullptr;
    if (program && program->rect_count >= 4) {
        const gui_rect* exit_item = program->rects[3];
        in.click((exit_item->x1 + exit_item->x2) / 2, (exit_item->y1 + exit_item->y2) / 2);
    }
    CHECK(main_loop.run_until([] { return gui_root.is_open(quit_dialog); }));
    in.press_key(SDL_SCANCODE_RETURN);
    CHECK(main_loop.run_until([] { return main_loop.quit_seen; }));
    CHECK(program_quitting());
    close_start_window();
}

// The GUI point of a spot given in a window's own units (at 640 x 480 the
// GUI units are the view's -1..1).
void gui_point(const gui_window* w, float x, float y, float& gx, float& gy) {
    const mat4& m = w->world;
    gx = x * m.m[0][0] + y * m.m[1][0] + m.m[3][0];
    gy = x * m.m[0][1] + y * m.m[1][1] + m.m[3][1];
}

// Clicks the middle of a rect of a window (a list row where its list has
// scrolled it).
void click_rect(gui_events::pusher& in, const gui_window* w, const gui_rect* r) {
    float gx = 0, gy = 0;
    gui_point(w, (r->x1 + r->x2) / 2, (r->y1 + r->y2) / 2 + (r->kind == kind_list_item ? r->position_y : 0.0f), gx,
              gy);
    in.click(gx, gy);
    main_loop.run_frames(3);
}

const gui_rect* rect_with_text(const gui_window* w, const char* text) {
    for (int32_t i = 0; w && i < w->rect_count; ++i)
        if (w->rects[i]->text && std::string(w->rects[i]->text) == text)
            return w->rects[i];
    return nullptr;
}

gui_window* open_window(gui_window& root, dialog_handler h) {
    for (int32_t i = 0; i < root.child_count; ++i)
        if (root.children[i]->handler == h && root.children[i]->visible)
            return root.children[i];
    return nullptr;
}

// A new user picks the Demo boat on the start screen and sails: the boat
// button opens the boat selection, the Demo row and "Select Boat" choose
// it, the start button sails it; the menu bar's "Change > Boats" and the
// "Boats" tab open the boats in the scene, and the throttle slider dragged
// to its end drives the Demo ahead.
void pick_demo_and_sail(std::string& failures) {
    if (!open_start_window(failures, false))
        return;
    gui_events::pusher in;
    main_loop.run_frames(3);

    // The boat button (button 2) opens the boat selection.
    click(in, -0.949f, 0.28f, -0.248f, 0.361f);
    main_loop.run_until([] { return open_window(gui_root, select_boat_dialog) != nullptr; });
    gui_window* select = open_window(gui_root, select_boat_dialog);
    CHECK(select != nullptr);
    if (!select)
        return;
    gui_window* list = select->find_window_by_style_first(style_list);
    CHECK(list != nullptr);
    const gui_rect* demo_row = rect_with_text(list, "Demo");
    CHECK(demo_row != nullptr);
    if (list && demo_row)
        click_rect(in, list, demo_row);
    // The caption carries the same text: take the push button.
    const gui_rect* select_button = nullptr;
    for (int32_t i = 0; i < select->rect_count; ++i)
        if (select->rects[i]->kind == kind_push_button && select->rects[i]->text &&
            std::string(select->rects[i]->text) == "Select Boat")
            select_button = select->rects[i];
    CHECK(select_button != nullptr);
    if (select_button)
        click_rect(in, select, select_button);
    CHECK(main_loop.run_until([&] { return select->visible == 0; }));
    CHECK(std::string(start_boat_name) == "Demo");

    // The start button (button 5) sails it.
    click(in, -0.953f, -0.559f, -0.511f, -0.475f);
    CHECK(main_loop.run_until([] { return !start_screen_up && scene.own_boat != nullptr; }));
    CHECK(gui_root.handler == menu_bar_dialog);
    CHECK(scene.boat_count == 1 && scene.own_boat != nullptr);
    CHECK(std::string(get_own_boat_name()) == "Demo");
    // The boarding line: still in the status text, or taken by the status
    // line into the message log.
    bool onboard = std::string(status_text) == "Onboard Demo 1";
    for (const auto& line : message_log)
        onboard = onboard || std::string(line).find("Onboard Demo 1") != std::string::npos;
    CHECK(onboard);

    // "Change > Boats" opens the boat selection; its "Boats" tab the boats
    // in the scene.
    // The strip's picture buttons show their plates (a dark blue, where a
    // button without its picture is plain white), the pointer at the top
    // right of the screen, away from the menus.
    in.move(0.9f, 0.96f);
    main_loop.run_frames(5);
    {
        std::vector<uint32_t> px;
        CHECK(d3d_device->read_back_buffer(px) && px.size() == 640u * 480u);
        for (int i : {0, 5, 15}) {
            if (px.size() != 640u * 480u)
                break;
            // Near the top of button i: above its label.
            const int x = static_cast<int>(320.0f + (-1.0f + 0.0701f * static_cast<float>(i) + 0.035f) * 320.0f);
            const uint32_t c = px[static_cast<size_t>(23) * 640 + static_cast<size_t>(x)];
            const int r = static_cast<int>((c >> 16) & 0xFF), b = static_cast<int>(c & 0xFF);
            CHECK(b > r + 40);
            if (!(b > r + 40))
                failures += "button " + std::to_string(i) + " pixel " + std::to_string(c) + "\n";
        }
    }
    in.move(-1.0f + 0.24f + 0.12f, 0.96f);
    main_loop.run_frames(3);
    in.click(-1.0f + 0.24f + 0.12f, 0.96f);
    main_loop.run_until([] { return program_test::menu_open(1); });
    gui_window* change = gui_root.child_count > 1 ? gui_root.children[1] : nullptr;
    CHECK(change != nullptr && change->handler == change_menu);
    if (!change || change->rect_count < 2)
        return;
    CHECK(change->rects[1]->text && std::string(change->rects[1]->text) == "Boats");
    in.click((change->rects[1]->x1 + change->rects[1]->x2) / 2, (change->rects[1]->y1 + change->rects[1]->y2) / 2);
    main_loop.run_until([] { return open_window(gui_root, select_boat_dialog) != nullptr; });
    select = open_window(gui_root, select_boat_dialog);
    CHECK(select != nullptr);
    if (!select)
        return;
    const gui_rect* tab = nullptr;
    for (int32_t i = 0; i < select->rect_count; ++i)
        if (select->rects[i]->kind == kind_text_button && select->rects[i]->text &&
            std::string(select->rects[i]->text) == "Boats")
            tab = select->rects[i];
    CHECK(tab != nullptr);
    if (!tab)
        return;
    click_rect(in, select, tab);
    main_loop.run_until([] { return open_window(gui_root, boats_in_scene_dialog) != nullptr; });
    gui_window* boats = open_window(gui_root, boats_in_scene_dialog);
    CHECK(boats != nullptr);
    CHECK(open_window(gui_root, select_boat_dialog) == nullptr);
    if (!boats)
        return;

    // The throttle slider (the second) dragged from its thumb to its end.
    gui_window* throttle = nullptr;
    for (int32_t i = 0, n = 0; i < boats->child_count; ++i)
        if (boats->children[i]->style == style_horizontal_slider && n++ == 1)
            throttle = boats->children[i];
    const gui_rect* thumb = throttle ? throttle->find_rect_by_kind(kind_horizontal_thumb) : nullptr;
    CHECK(thumb != nullptr);
    if (!throttle || !thumb)
        return;
    float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    gui_point(throttle, (thumb->x1 + thumb->x2) / 2 + thumb->position_x, (thumb->y1 + thumb->y2) / 2, x1, y1);
    // Well past the slider's right end.
    x2 = x1 + 1.0f;
    y2 = y1;
    in.move(x1, y1);
    main_loop.run_frames(2);
    in.button(x1, y1, true);
    main_loop.run_frames(2);
    for (int i = 1; i <= 6; ++i) {
        in.move(x1 + (x2 - x1) * static_cast<float>(i) / 6, y1);
        main_loop.run_frames(1);
    }
    in.button(x2, y1, false);
    const gui_rect* label = nullptr;
    CHECK(main_loop.run_until([&] {
        for (int32_t i = 0; i < boats->rect_count; ++i)
            if (boats->rects[i]->text && std::string(boats->rects[i]->text).rfind("Throttle", 0) == 0)
                label = boats->rects[i];
        return label && std::string(label->text) == "Throttle 100 %";
    }));

    // Ten seconds of the loop: the Demo is more than a boat length ahead.
    float sx = 0, sy = 0, sz = 0;
    frame* unused = nullptr;
    get_own_world_position(&sx, &sy, &sz, &unused);
    // Ten simulated seconds, each frame the clock's full step.
    const float simulated = sim_clock::run_seconds(10.0f, [] { main_loop.run_frames(1); });
    CHECK(simulated >= 10.0f);
    CHECK(label && std::string(label->text) == "Throttle 100 %");
    float px = 0, py = 0, pz = 0;
    get_own_world_position(&px, &py, &pz, &unused);
    const float moved = std::sqrt((px - sx) * (px - sx) + (pz - sz) * (pz - sz));
    CHECK(scene.own_boat && moved > scene.own_boat->boat_length * 0.3048f);

    close_start_window();
}

// The start screen's news view against a local server: a page shows in
// the view while the frames go on; with the setting off nothing is asked;
// a stalled server never holds the frames, and exit waits at most the
// fetch's time-out.
struct news_case {
    const char* page;
    int status;
    bool setting;
    bool stall;
};

void start_screen_news(std::string& failures, const news_case& c) {
    std::mutex m;
    std::condition_variable cv;
    bool released = false;
    int requests = 0;
    std::atomic<int> answered{0};
    httplib::Server server;
    // A stalled page is held until the test ends (far past the fetch's
    // time-out).
    server.Get("/qx/qx_news.htm", [&](const httplib::Request&, httplib::Response& res) {
        std::unique_lock lock(m);
        ++requests;
        if (c.stall)
            cv.wait_for(lock, std::chrono::seconds(120), [&] { return released; });
        res.status = c.status;
        res.set_content(c.page, "text/html");
        ++answered;
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread listener([&] { server.listen_after_bind(); });
    while (!server.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::snprintf(news_page_url, sizeof news_page_url, "http://127.0.0.1:%d/qx/qx_news.htm", port);
    const auto finish = [&] {
        {
            std::lock_guard lock(m);
            released = true;
        }
        cv.notify_all();
        server.stop();
        listener.join();
    };
    if (!open_start_window(failures, c.setting)) {
        finish();
        return;
    }
    // Frames while the page is asked for and (unless stalled) arrives: a
    // page to show, until it shows (bounded only against a hang); one not
    // to show, until the server has answered (when it was asked and
    // answers), then 20 frames more, in which a shown page would appear.
    const bool wanted = c.setting && !c.stall && c.status == 200 && std::string(c.page).find("<!DOCTYPE") == std::string::npos;
    const bool answers = c.setting && !c.stall;
    const gtest_clock::time_point start = gtest_clock::now();
    // The news view: the start screen's text view.
    const gui_window* view = nullptr;
    int after_answer = 0;
    for (int f = 0; f < 4000; ++f) {
        main_loop.run_frames(1);
        if (!view)
            view = gui_root.find_window_by_style(style_text_view);
        if (view && view->visible)
            break;
        if (!wanted && (!answers || answered.load() > 0) && ++after_answer > 20)
            break;
        if (gtest_clock::now() - start > std::chrono::seconds(120))
            break;
    }
    CHECK(view != nullptr);
    const bool shown = view && view->visible;
    CHECK(shown == wanted);
    const gui_rect* area = view ? view->find_rect_by_kind(kind_text_area) : nullptr;
    if (wanted && area)
        CHECK(std::string(area->text) == "\n\nFair winds\n\nat the Isle");
    {
        std::lock_guard lock(m);
        CHECK((requests > 0) == c.setting);
    }
    if (c.stall) {
        // The frames went on while the server held the page.
        const uint64_t before = frames_presented.load();
        main_loop.run_frames(5);
        CHECK(frames_presented.load() >= before + 5);
    }
    // Exit: the running fetch ends within its time-out, long before the
    // server would answer.
    const gtest_clock::time_point exit_start = gtest_clock::now();
    shutdown_news();
    CHECK(gtest_clock::now() - exit_start < std::chrono::milliseconds(news_timeout_ms) + std::chrono::seconds(30));
    finish();
    close_start_window();
}

// The help group's "Manual" with the pointer: the manual opens in the
// program's own text view (no desktop opener is needed) and its text shows
// there as words, not markup; without the page a message box and the
// message log say so.
void open_the_manual(std::string& failures, bool page_there) {
    if (!open_start_window(failures, false))
        return;
    gui_events::pusher in;
    main_loop.run_frames(3);
    // The help button (button 4), then the third text button.
    click(in, -0.947f, -0.18f, -0.697f, -0.1f);
    CHECK(main_loop.run_until([] {
        const gui_rect* manual = rect_with_text(&gui_root, "Manual");
        return manual != nullptr && manual->flag(flag_shown);
    }));
    click(in, 0.5f, -0.65f, 0.7f, -0.55f);
    main_loop.run_until([] {
        return open_window(gui_root, manual_dialog) != nullptr || open_window(gui_root, message_dialog) != nullptr;
    });
    gui_window* w = open_window(gui_root, manual_dialog);
    if (!page_there) {
        CHECK(w == nullptr);
        gui_window* box = open_window(gui_root, message_dialog);
        CHECK(box != nullptr);
        CHECK(std::string(message_dialog_text).find("The manual could not be opened") != std::string::npos);
        CHECK(std::string(message_log[0]).find("The manual could not be opened") != std::string::npos);
        close_start_window();
        return;
    }
    CHECK(w != nullptr);
    const gui_window* view = w && w->child_count > 0 ? w->children[0] : nullptr;
    const gui_rect* area = view ? view->find_rect_by_kind_from_end(kind_text_area) : nullptr;
    CHECK(area != nullptr && area->text != nullptr);
    if (area && area->text) {
        const std::string text = area->text;
        CHECK(text.find("Starting a cruise") != std::string::npos);
        CHECK(text.find("Help > Keys") != std::string::npos);
        CHECK(text.find('<') == std::string::npos);
    }
    // Drawn once faded in: the text view's face holds text in the font's
    // ink.
    for (int i = 0; i < 2000 && w && w->alpha < 255.0f; ++i)
        main_loop.run_frames(1);
    CHECK(w && w->alpha >= 255.0f);
    if (view && area) {
        program_test::window_pixels shot;
        shot.grab(const_cast<gui_window*>(view));
        if (const char* png = std::getenv("QX_MANUAL_PNG"))
            testing_support::write_png(png, shot.px, shot.width, shot.height);
        std::map<uint32_t, int> colours;
        for (float y = area->y2 - 0.3f; y > area->y2 - 0.6f; y -= 0.01f)
            for (float x = area->x1 + 0.05f; x < area->x1 + 1.0f; x += 0.01f)
                ++colours[shot.at(x, y) & 0xFFFFFF];
        CHECK(colours.size() >= 2);
    }
    close_start_window();
}

// On the start screen the quit button and "Yes" end the loop.
void start_and_quit(std::string& failures) {
    if (!open_start_window(failures, false))
        return;
    gui_events::pusher in;
    main_loop.run_frames(3);
    gui_window* quit = nullptr;
    // The quit button (button 6): "No" hides the question, "Yes" ends the loop.
    click(in, -0.967f, -0.873f, -0.764f, -0.792f);
    CHECK(main_loop.run_until([] { return gui_root.is_open(quit_dialog); }));
    quit = gui_root.last_window();
    if (quit && quit->handler == quit_dialog) {
        for (int32_t i = 0; i < quit->rect_count; ++i) {
            const gui_rect* r = quit->rects[i];
            if (r->text && std::string(r->text) == "No")
                in.click((r->x1 + r->x2) / 2, (r->y1 + r->y2) / 2);
        }
        CHECK(main_loop.run_until([&] { return quit->visible == 0; }));
    }
    CHECK(!main_loop.quit_seen);
    click(in, -0.967f, -0.873f, -0.764f, -0.792f);
    CHECK(main_loop.run_until([] { return gui_root.is_open(quit_dialog); }));
    quit = gui_root.last_window();
    if (quit && quit->handler == quit_dialog) {
        for (int32_t i = 0; i < quit->rect_count; ++i) {
            const gui_rect* r = quit->rects[i];
            if (r->text && std::string(r->text) == "Yes")
                in.click((r->x1 + r->x2) / 2, (r->y1 + r->y2) / 2);
        }
    }
    CHECK(main_loop.run_until([] { return main_loop.quit_seen; }));
    CHECK(program_quitting());

    close_start_window();
}

TEST(StartToSailing, StartScreenStartsTheDemoOffTheIsle) {
    EXPECT_EQ(program_test::run_in_folder({"boats/Demo", "scenery/Isle", "models", "sounds", "weapons"},
                                          start_and_sail),
              "");
}

TEST(StartToSailing, NewUserPicksTheDemoOnTheStartScreenAndSails) {
    const std::string failures = program_test::run_in_folder(
        {"boats/Demo", "boats/Launch", "scenery/Isle", "models", "sounds", "weapons"},
        pick_demo_and_sail);
    EXPECT_EQ(failures, "");
}

TEST(StartScreenNews, PagesErrorsTheSettingAndAStalledServer) {
    const news_case cases[] = {
        {"<p>Fair winds<p>at the\nIsle", 200, true, false},
        {"<p>Fair winds", 200, false, false},
        {"<p>Gone", 404, true, false},
        {"<!DOCTYPE html><p>Fair winds", 200, true, false},
        {"<p>late", 200, true, true},
    };
    for (const news_case& c : cases) {
        testing_support::temp_dir d;
        const std::string failures = program_test::run_in(d, [&](std::string& f) { start_screen_news(f, c); });
        EXPECT_EQ(failures, "") << c.page << " status " << c.status << (c.setting ? " on" : " off");
    }
}

TEST(StartScreenHelp, ManualOpensInTheProgramsOwnTextView) {
    for (const bool page_there : {true, false}) {
        testing_support::temp_dir d;
        if (page_there)
            fs::copy(fs::path(QX_RUNTIME_DIR) / "help", fs::path(d.path()) / "help", fs::copy_options::recursive);
        // No desktop opener on the path: the manual needs none.
        const std::string report = d.file("report.txt");
        const std::string failures = program_test::in_child(
            [&](std::string& f) {
                setenv("PATH", d.path().c_str(), 1);
                fs::current_path(d.path());
                open_the_manual(f, page_there);
            },
            report);
        EXPECT_EQ(failures, "") << (page_there ? "with" : "without") << " the page";
    }
}

TEST(StartToSailing, QuitButtonAsksAndYesEndsTheLoop) {
    testing_support::temp_dir d;
    const std::string failures = program_test::run_in(d, start_and_quit);
    EXPECT_EQ(failures, "");
}

}  // namespace
