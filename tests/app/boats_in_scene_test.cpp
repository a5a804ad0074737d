// The boat windows over a real scene: the starter scenery "Isle" with the
// Demo, the Launch and the Sub, the program's device and window. Runs in a
// child process so that the program's globals start clean.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/boat_dialogs.h"
#include "app/world_boats.h"
#include "boats/boat.h"
#include "core/clock.h"
#include "core/netplay_flags.h"
#include "core/options.h"
#include "graphics/d3d_app.h"
#include "graphics/frame.h"
#include "graphics/render_state.h"
#include "gui/gui.h"
#include "netplay/netplay.h"
#include "platform/messages.h"
#include "platform/text.h"
#include "platform/window.h"
#include "scene/scene.h"
#include "scenery/catalog.h"
#include "tests/support/program.h"
#include "tests/support/sim_clock.h"
#include "tests/support/temp_dir.h"
#include "world/floater.h"

namespace fs = std::filesystem;

namespace {

program_test::loop main_loop{program_test::on_quit::dispatch};

struct dialog_driver {
    gui_window* w;
    // The nth push button (or check box) with this text is clicked.
    bool click(const char* text, int nth = 0) {
        for (int32_t i = 1; i <= w->rect_count; ++i) {
            gui_rect* r = w->rect_at(i);
            if (r->text && std::strcmp(r->text, text) == 0 && nth-- == 0) {
                if (r->kind == kind_latching_button)
                    r->set_flag(flag_on, !r->flag(flag_on));
                w->clicked_rect_number = i;
                gui_send(w, msg_click);
                return true;
            }
        }
        return false;
    }
    gui_window* child(int32_t style, int nth = 0) const {
        for (int32_t i = 1; i <= w->child_count; ++i)
            if (w->window_at(i)->style == style && nth-- == 0)
                return w->window_at(i);
        return nullptr;
    }
    std::vector<std::string> items(gui_window* list) const {
        std::vector<std::string> out;
        for (int32_t i = 1; list && i <= list->rect_count; ++i)
            if (list->rect_at(i)->kind == kind_list_item && list->rect_at(i)->text)
                out.emplace_back(list->rect_at(i)->text);
        return out;
    }
    std::string text_of(const char* prefix) const {
        for (int32_t i = 1; i <= w->rect_count; ++i) {
            gui_rect* r = w->rect_at(i);
            if (r->kind == kind_label && r->text && std::strncmp(r->text, prefix, std::strlen(prefix)) == 0)
                return r->text;
        }
        return "";
    }
    void drag(gui_window* slider, int32_t value) {
        slider->set_slider_value(value);
        w->clicked_child_number = w->child_number(slider);
        gui_send(w, msg_child_dragged);
    }
    void draw() { gui_send(w, msg_draw); }
};

void boat_windows(std::string& failures) {
    if (!program_test::open_window("boats", 160, 120, failures))
        return;
    gui_root.init();
    list_sceneries();
    list_boats();
    options.use_boat_lod = 0;
    program_test::select_start({});
    CHECK(scene.start_sailing());
    add_boat("Launch", true);
    add_boat("Sub", true);
    CHECK(scene.boat_count == 3);
    if (scene.boat_count != 3)
        return;
    CHECK(board_boat(1));

    gui_window root;
    root.create(-1, -1, 1, 1, style_menu_bar, false);
    root.open_dialog(boats_in_scene_dialog);
    dialog_driver d{root.last_window()};
    gui_window* in_scene = d.child(style_list, 0);
    gui_window* available = d.child(style_list, 1);
    gui_window* heading = d.child(style_horizontal_slider, 2);
    gui_window* load = d.child(style_horizontal_slider, 3);
    CHECK(d.w && in_scene && available && heading && load);
    if (!in_scene || !available || !heading || !load)
        return;
    // The catalogue sorted, nothing selected.
    CHECK(d.items(available) ==
          (std::vector<std::string>{"Demo", "Dinghy", "Diver", "Flyer", "Launch", "Seaplane", "Sub"}));
    CHECK(available->get_selected_index() < 0);

    // The first draw lists the scene with the own row selected.
    d.draw();
    CHECK(d.items(in_scene) == (std::vector<std::string>{"1. Demo", "2. Launch (me)", "3. Sub"}));
    CHECK(in_scene->get_selected_index() == 1);

    // Heading -pi/2: the slider at 191.25 (kept as 191) and "Heading 270".
    scene.boats[1]->heading = -1.5707964f;
    d.draw();
    CHECK(heading->get_slider_value() == 191);
    CHECK(d.text_of("Heading") == "Heading 270");

    // Load 127: 1.27, "Loading 127 %" while held, "Load 127 %" after a click.
    d.drag(load, 127);
    CHECK(std::fabs(scene.boats[1]->load_factor - 1.27f) < 1e-6f);
    CHECK(d.text_of("Load") == "Loading 127 %");
    d.draw();
    CHECK(d.text_of("Load") == "Loading 127 %");
    CHECK(d.click("Release all tows"));
    d.draw();
    CHECK(d.text_of("Load") == "Load 127 %");
    // Load 20: the boat keeps 0.5, shown after the next click.
    d.drag(load, 20);
    CHECK(d.text_of("Load") == "Loading 20 %");
    CHECK(d.click("Release all tows"));
    d.draw();
    CHECK(d.text_of("Load") == "Load 50 %");

    // Tows: the own boat tows the Demo; its own row does nothing.
    in_scene->select_item(0);
    CHECK(d.click("Tow selected boat"));
    CHECK(scene.boats[1]->tow_number == 1);
    CHECK(d.click("Release all tows"));
    CHECK(scene.boats[1]->tow_number == 0);
    in_scene->select_item(1);
    CHECK(d.click("Tow selected boat"));
    CHECK(scene.boats[1]->tow_number == 0);
    // A tow without an own boat releases every tow line.
    scene.boats[0]->tow_number = 3;
    boat* own = scene.own_boat;
    scene.own_boat = nullptr;
    in_scene->select_item(2);
    CHECK(d.click("Tow selected boat"));
    CHECK(scene.boats[0]->tow_number == 0);
    scene.own_boat = own;

    // During a session the right "Select boat" does nothing, "<< Add" adds
    // and tells the others.
    netplay_flags.session_active = 1;
    available->select_item_by_text("Sub");
    CHECK(d.click("Select boat", 1));
    CHECK(scene.boat_count == 3 && std::strcmp(get_own_boat_name(), "Launch") == 0);
    CHECK(d.click("<< Add"));
    CHECK(scene.boat_count == 4);
    CHECK(netplay_flags.send_request[15] != 0);
    CHECK(netplay_pending_boat_change().add == 1 && std::strcmp(netplay_pending_boat_change().name, "Sub") == 0);

    // "Select Boat" off the start screen during a session: the refusal.
    {
        gui_window root2;
        root2.create(-1, -1, 1, 1, style_menu_bar, false);
        start_screen_up = false;
        root2.open_dialog(select_boat_dialog);
        dialog_driver s{root2.last_window()};
        CHECK(s.w->find_rect_by_kind(kind_text_button) != nullptr);  // the tabs
        // The fixture boats under the filters, read from their boat.cfg.
        auto listed = [&](const char* length, const char* type) {
            gui_window* len = s.child(style_drop_down, 0);
            gui_window* typ = s.child(style_drop_down, 1);
            len->drop_down_select(length);
            typ->drop_down_select(type);
            s.w->clicked_child_number = s.w->child_number(typ);
            gui_send(s.w, msg_child_clicked);
            return s.items(s.child(style_list));
        };
        using names = std::vector<std::string>;
        CHECK(listed("Less than 20 ft", "All types") == (names{"Dinghy", "[NULL]"}));
        CHECK(listed("20 to 50 ft", "Boat") == (names{"Dinghy", "Flyer", "Launch", "Seaplane", "[NULL]"}));
        CHECK(listed("All lengths", "Airplane") == (names{"Flyer", "Seaplane", "[NULL]"}));
        CHECK(listed("All lengths", "Submarine") == (names{"Diver", "Sub", "[NULL]"}));
        CHECK(listed("All lengths", "Sailboat") == (names{"Demo", "[NULL]"}));
        CHECK(s.child(style_list)->get_selected_text() && std::string(s.child(style_list)->get_selected_text()) == "Demo");
        listed("All lengths", "All types");
        // The Demo's picture and data sheet.
        CHECK(s.w->find_rect_by_kind(kind_picture_frame)->skin != nullptr);
        CHECK(s.child(style_text_view)->line_count > 1);
        s.child(style_list)->select_item_by_text("Demo");
        CHECK(s.click("Select Boat", 1));  // the button, after the caption text
        CHECK(std::string(status_text) ==
              "Cannot replace boat in netplay session, you need to remove and add a new boat.");
        CHECK(std::strcmp(get_own_boat_name(), "Launch") == 0);
        netplay_flags.session_active = 0;
        // Outside a session the own boat becomes the chosen type in place.
        CHECK(s.click("Select Boat", 1));
        CHECK(std::strcmp(get_own_boat_name(), "Demo") == 0);
        CHECK(scene.boat_count == 4 && get_own_boat_number() == 2);
        root2.clear();
    }

    // A removal rebuilds and selects the own row again.
    d.draw();
    in_scene->select_item(0);
    CHECK(d.click("Remove >>"));
    CHECK(scene.boat_count == 3);
    d.draw();
    CHECK(d.items(in_scene) == (std::vector<std::string>{"1. Demo (me)", "2. Sub", "3. Sub"}));
    CHECK(in_scene->get_selected_index() == 0);

    // The throttle dragged to its end: "Throttle 100 %", and after ten
    // seconds of the real loop the Demo is more than a boat length ahead.
    {
        gui_window* throttle = d.child(style_horizontal_slider, 1);
        CHECK(throttle && scene.own_boat && std::strcmp(get_own_boat_name(), "Demo") == 0);
        if (throttle && scene.own_boat) {
            boat* demo = scene.own_boat;
            d.drag(throttle, 255);
            CHECK(d.text_of("Throttle") == "Throttle 100 %");
            CHECK(d.click("Release all tows"));  // any click ends the hold
            frame_sleep_ms = 0;
            // Nothing here looks at the water's pictures.
            reflection_pass_enabled = refraction_pass_enabled = false;
            messages_enabled = true;
            time_scale = 1.0f;
            auto run_one = [&] {
                const uint64_t target = frames_presented.load() + 1;
                while (frames_presented.load() < target)
                    main_loop.pass();
                d.draw();
            };
            for (int f = 0; f < 5; ++f)
                run_one();
            // Positions on the whole map: the map centre may move with the boat.
            float sx = 0, sy = 0, sz = 0;
            frame* unused = nullptr;
            get_own_world_position(&sx, &sy, &sz, &unused);
            // Ten simulated seconds, each frame the clock's full step.
            const float simulated = sim_clock::run_seconds(10.0f, run_one);
            CHECK(simulated >= 10.0f);
            CHECK(d.text_of("Throttle") == "Throttle 100 %");
            float px = 0, py = 0, pz = 0;
            get_own_world_position(&px, &py, &pz, &unused);
            const float moved = std::sqrt((px - sx) * (px - sx) + (pz - sz) * (pz - sz));
            CHECK(moved > demo->boat_length * 0.3048f);
            if (!(moved > demo->boat_length * 0.3048f))
                failures += "moved " + std::to_string(moved) + " m in " + std::to_string(simulated) + " s\n";
        }
    }

    // Select animals: the folders under "animals", not the plain file.
    {
        gui_window root3;
        root3.create(-1, -1, 1, 1, style_menu_bar, false);
        root3.open_dialog(select_animals_dialog);
        dialog_driver a{root3.last_window()};
        gui_window* scene_list = a.child(style_list, 0);
        gui_window* avail = a.child(style_list, 1);
        gui_window* view = a.child(style_text_view);
        CHECK(scene_list && avail && view);
        if (scene_list && avail && view) {
            CHECK(a.items(avail) == (std::vector<std::string>{"Gull", "Heron"}));
            CHECK(view->line_count > 1);  // the whole animal.cfg of the Gull
            const int32_t before = get_animal_count();
            avail->select_item_by_text("Gull");
            CHECK(a.click("<< Add"));
            CHECK(get_animal_count() == before + 1);
            CHECK(static_cast<int32_t>(a.items(scene_list).size()) == get_animal_count());
            // Removing every animal leaves the list empty, nothing selected.
            while (scene_list->count_items() > 0) {
                scene_list->select_item(scene_list->count_items() - 1);
                const int32_t n = get_animal_count();
                CHECK(a.click("Remove >>"));
                if (get_animal_count() != n - 1) {
                    CHECK(get_animal_count() == n - 1);
                    break;
                }
            }
            CHECK(scene_list->count_items() == 0 && scene_list->get_selected_index() < 0);
        }
        root3.clear();
    }

    // Boat views: the middle of a slider moves nothing, an end moves the
    // eye; "Add position" writes one more viewpoint; no boat disables.
    {
        gui_window root4;
        root4.create(-1, -1, 1, 1, style_menu_bar, false);
        root4.open_dialog(boat_views_dialog);
        dialog_driver v{root4.last_window()};
        gui_window* list = v.child(style_list);
        gui_window* sx = v.child(style_horizontal_slider, 0);
        CHECK(list && sx && scene.own_boat && scene.own_boat->eye_frame);
        if (list && sx && scene.own_boat && scene.own_boat->eye_frame) {
            boat* b = scene.own_boat;
            v.draw();
            CHECK(list->count_items() == b->view_count);
            const vec3 p0 = b->eye_frame->local_position();
            for (int32_t value : {127, 128}) {
                sx->set_slider_value(value);
                v.draw();
                CHECK(b->eye_frame->local_position().x == p0.x);
            }
            CHECK(v.text_of("Camera X") != "Camera X");
            sx->set_slider_value(255);
            v.draw();
            CHECK(b->eye_frame->local_position().x > p0.x);
            sx->set_slider_value(127);
            const int32_t views = b->view_count;
            CHECK(v.click("Add position"));
            CHECK(b->view_count == views);  // served by the main loop
            serve_boat_view_requests();
            CHECK(b->view_count == views + 1);
            std::ifstream cfg(fs::path("boats") / b->name / "views.cfg");
            int32_t written = -1;
            cfg >> written;
            CHECK(written == views + 1);
            v.draw();
            CHECK(list->count_items() == views + 1);
            // "Delete position" without a row does nothing.
            list->select_item(-1);
            CHECK(v.click("Delete position"));
            serve_boat_view_requests();
            CHECK(b->view_count == views + 1);
            scene.own_boat = nullptr;
            v.draw();
            CHECK(!sx->rect_at(1)->flag(flag_clickable));
            CHECK(list->count_items() == views + 1);
            scene.own_boat = b;
            v.draw();
            CHECK(sx->rect_at(1)->flag(flag_clickable));
        }
        root4.clear();
    }

    root.clear();
    program_test::close_program();
}

TEST(BoatWindows, BoatsInSceneAndSelectBoatOverTheStarterBoats) {
    testing_support::temp_dir d;
    program_test::copy_content(d, {"boats/Demo", "boats/Launch", "boats/Sub", "boats/Seaplane", "scenery/Isle",
                                   "models", "sounds", "weapons", "animals/Gull"});
    // Fixture boats: a 20-ft boat, a flying boat without sails, a diving
    // sailboat.
    const std::pair<const char*, const char*> fixtures[] = {
        {"Dinghy", "0 has_sails\n20 boat_length\n"},
        {"Flyer", "0 has_sails\n1 can_fly\n40 boat_length\n"},
        {"Diver", "1 has_sails\n1 has_elevator\n22 sur_sailb\n60 boat_length\n"},
    };
    for (const auto& [name, cfg] : fixtures) {
        fs::create_directories(fs::path(d.path()) / "boats" / name);
        std::ofstream(fs::path(d.path()) / "boats" / name / "boat.cfg") << cfg;
    }
    // A second animal folder and a plain file beside them.
    fs::create_directories(fs::path(d.path()) / "animals/Heron");
    std::ofstream(fs::path(d.path()) / "animals/notes.txt") << "not an animal\n";
    const std::string failures = program_test::run_in(d, boat_windows);
    EXPECT_EQ(failures, "");
}

}  // namespace
