// The "Boat and realism settings" window over the starter scene: its
// sliders and boxes, the own boat it follows, and end to end through the
// program's loop a user making the Demo steadier, kept after a restart.
// In child processes so that the program's globals start clean.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/boat_dialogs.h"
#include "app/settings_dialogs.h"
#include "app/settings.h"
#include "app/world_boats.h"
#include "boats/boat.h"
#include "core/options.h"
#include "devices/controllers.h"
#include "graphics/d3d_app.h"
#include "graphics/frame.h"
#include "graphics/render_state.h"
#include "gui/gui.h"
#include "windows/input_dialogs.h"
#include "platform/messages.h"
#include "platform/text.h"
#include "platform/window.h"
#include "scene/scene.h"
#include "scenery/catalog.h"
#include "tests/support/gui_events.h"
#include "tests/support/pointer_user.h"
#include "tests/support/program.h"
#include "tests/support/temp_dir.h"
#include "windows/menu_bar.h"
#include "windows/start_screen.h"
#include "world/floater.h"

namespace {

program_test::loop main_loop{program_test::on_quit::stop};

// The page as a user works it: the pointer on its boxes, buttons and
// sliders' thumbs where the window draws them.
struct page {
    gui_window* w = nullptr;
    program_test::pointer_user* u = nullptr;
    gui_rect* rect(const char* prefix, int32_t kind = -1) const {
        for (int32_t i = 1; w && i <= w->rect_count; ++i) {
            gui_rect* r = w->rect_at(i);
            if (r->text && std::strncmp(r->text, prefix, std::strlen(prefix)) == 0 && (kind < 0 || r->kind == kind))
                return r;
        }
        return nullptr;
    }
    std::string text(const char* prefix, int32_t kind = -1) const {
        const gui_rect* r = rect(prefix, kind);
        return r ? r->text : "";
    }
    bool on(const char* caption) const {
        const gui_rect* r = rect(caption, kind_latching_button);
        return r && r->flag(flag_on);
    }
    void click(const gui_rect* r) const { u->click_rect(w, r); }
    gui_window* slider(int k) const {
        int seen = 0;
        for (int32_t i = 1; w && i <= w->child_count; ++i)
            if (w->window_at(i)->style == style_horizontal_slider && seen++ == k)
                return w->window_at(i);
        return nullptr;
    }
    // Slider k's thumb dragged until the slider reads value.
    void drag(int k, int32_t value) const { u->drag_to(slider(k), value); }
};

bool open_device(std::string& failures, int width, int height) {
    if (!program_test::open_window("boat settings", width, height, failures))
        return false;
    return true;
}

void close_device() {
    program_test::close_program();
}

// The page on the menu bar over the starter scene, opened as its tab in
// the graphics settings opens it.
page open_page(program_test::pointer_user& u) {
    gui_root.open_dialog(boat_settings_dialog);
    main_loop.run_until([] { return program_test::shown_window(boat_settings_dialog) != nullptr; });
    return page{program_test::top_window(boat_settings_dialog), &u};
}

void page_over_the_scene(std::string& failures) {
    if (!open_device(failures, 640, 480))
        return;
    gui_root.init();
    register_boat_dialogs();
    register_settings_dialogs();
    program_test::prepare_loop(false);
    program_test::select_start({});
    CHECK(scene.start_sailing());
    add_boat("Launch", true);
    add_boat("Sub", true);
    CHECK(scene.boat_count == 3);
    if (scene.boat_count != 3)
        return close_device();
    CHECK(board_boat(0));
    boat* demo = scene.boats[0];
    demo->yaw_dampening = 2.0f;
    demo->pitch_dampening = 1.5f;
    demo->stability_body = -3.0f;

    options.show_boat_names = 1;
    options.loop_waypoints = 0;
    options.realistic_boat_scale = 0;
    world_scale = 1.0f;
    gui_root.set_handler(menu_bar_dialog);
    messages_enabled = true;
    time_scale = 1.0f;
    program_test::pointer_user u{main_loop, failures};
    // Built: the boxes from the options, the heading before the first draw.
    gui_root.open_dialog(boat_settings_dialog);
    page p{program_test::top_window(boat_settings_dialog), &u};
    CHECK(p.w != nullptr);
    if (!p.w)
        return close_device();
    int boxes = 0;
    for (int32_t i = 1; i <= p.w->rect_count; ++i)
        boxes += p.w->rect_at(i)->kind == kind_latching_button;
    CHECK(boxes == 18);
    CHECK(p.on("Show boat names"));
    CHECK(!p.on("Loop waypoints"));
    CHECK(p.text("No boat", kind_caption_text) == "No boat selected");
    CHECK(p.text("Yaw") == "Yaw dampening");

    // The first draw shows the own boat.
    CHECK(main_loop.run_until([&] { return p.text("Boat is", kind_caption_text) == "Boat is Demo"; }));
    CHECK(p.text("Yaw") == "Yaw dampening 2.0");
    CHECK(p.slider(0) && p.slider(0)->get_slider_value() == 40);
    CHECK(p.slider(1) && p.slider(1)->get_slider_value() == 30);
    CHECK(p.text("Innertial") == "Innertial heel stability -3.0");
    CHECK(p.slider(3) && p.slider(3)->get_slider_value() == 97);

    // Sliders, each to an end the pointer reaches exactly whatever the
    // pixels' steps of its travel: 0 gives 0.0, 255 gives 12.75 ("12.8");
    // the inertial heel at 0 gives -12.75 ("-12.8"); every drag applies
    // the dampening to the boat's body at once.
    p.drag(0, 0);
    CHECK(main_loop.run_until([&] { return demo->yaw_dampening == 0.0f; }));
    CHECK(p.text("Yaw") == "Yaw dampening 0.0");
    p.drag(3, 0);
    CHECK(main_loop.run_until([&] { return demo->stability_body == -12.75f; }));
    CHECK(p.text("Innertial") == "Innertial heel stability -12.8");
    p.drag(1, 255);
    CHECK(main_loop.run_until([&] { return demo->pitch_dampening == 12.75f; }));
    CHECK(p.text("Pitch") == "Pitch dampening 12.8");
    CHECK(demo->body_frame && demo->body_frame->pitch_damping == 127.5f);
    p.drag(2, 255);
    CHECK(main_loop.run_until([&] { return demo->roll_dampening == 12.75f; }));
    CHECK(demo->body_frame && demo->body_frame->roll_damping == 127.5f);
    p.drag(4, 255);
    CHECK(main_loop.run_until([&] { return demo->stability_sails == 12.75f; }));

    // Boxes: a plain box copies all sixteen plain options, and so does even
    // the caption; "Realistic boat scale" sets the world scale and reloads
    // the boats.
    p.click(p.rect("Loop waypoints", kind_latching_button));
    CHECK(main_loop.run_until([] { return options.loop_waypoints == 1; }));
    CHECK(p.on("Loop waypoints"));
    CHECK(options.show_boat_names == 1);
    p.click(p.rect("Show boat names", kind_latching_button));
    CHECK(main_loop.run_until([] { return options.show_boat_names == 0; }));
    // The options changed elsewhere: the caption's click takes them from
    // the boxes again.
    options.loop_waypoints = 0;
    options.show_boat_names = 1;
    p.click(p.w->find_rect_by_kind(kind_caption));
    CHECK(main_loop.run_until([] { return options.loop_waypoints == 1 && options.show_boat_names == 0; }));
    CHECK(options.realistic_boat_scale == 0);
    p.click(p.rect("Realistic boat scale", kind_latching_button));
    CHECK(main_loop.run_until([] { return options.realistic_boat_scale == 1; }));
    CHECK(world_scale == 1.0f / 3.28084f);
    CHECK(std::fabs(world_scale - 0.3048f) < 1e-6f);
    // The boats are reloaded in place, each from its own folder.
    CHECK(scene.boat_count == 3 && scene.boats[0] == demo && demo->body_frame != nullptr);
    CHECK(std::string(get_boat_name(1)) == "Launch" && std::string(get_boat_name(2)) == "Sub");
    p.click(p.rect("Realistic boat scale", kind_latching_button));
    CHECK(main_loop.run_until([] { return options.realistic_boat_scale == 0; }));
    CHECK(world_scale == 1.0f);
    p.click(p.rect("Use boat LOD", kind_latching_button));
    CHECK(main_loop.run_until([] { return options.use_boat_lod == 1; }));
    CHECK(options.loop_waypoints == 1);  // the LOD box copies nothing else
    // It acts at once: every boat has its far model, and lets it go when
    // the box is cleared again.
    for (int32_t i = 0; i < scene.boat_count; ++i)
        CHECK(scene.boats[i]->far_model != nullptr);
    p.click(p.rect("Use boat LOD", kind_latching_button));
    CHECK(main_loop.run_until([] { return options.use_boat_lod == 0; }));
    for (int32_t i = 0; i < scene.boat_count; ++i)
        CHECK(scene.boats[i]->far_model == nullptr);

    // The tabs open their windows, each in place of the others.
    const auto open = [](dialog_handler h) { return gui_root.is_open(h); };
    p.click(p.rect("Water", kind_text_button));
    CHECK(main_loop.run_until([&] { return open(water_settings_dialog) && !open(boat_settings_dialog); }));
    p = open_page(u);
    p.click(p.rect("Others", kind_text_button));
    CHECK(main_loop.run_until([&] {
        return open(land_settings_dialog) && !open(water_settings_dialog) && !open(boat_settings_dialog);
    }));
    p = open_page(u);
    p.click(p.rect("Boat", kind_text_button));
    CHECK(main_loop.run_until([&] { return !open(land_settings_dialog) && open(boat_settings_dialog); }));
    p.w = program_test::top_window(boat_settings_dialog);
    if (!p.w)
        return close_device();

    // Boarding another boat renames the heading on the next draw.
    CHECK(board_boat(1));
    CHECK(main_loop.run_until([&] { return p.text("Boat is", kind_caption_text) == "Boat is Launch"; }));
    // A new own boat under the number shown: the Demo goes, the Launch
    // becomes number 1 and the Sub, boarded before the next draw, number 2.
    scene.boats[2]->yaw_dampening = 7.0f;
    remove_boat(0);
    CHECK(board_boat(1));
    CHECK(get_own_boat_number() == 2);
    CHECK(main_loop.run_until([&] { return p.text("Boat is", kind_caption_text) == "Boat is Sub"; }));
    CHECK(p.text("Yaw") == "Yaw dampening 7.0");
    CHECK(p.slider(0) && p.slider(0)->get_slider_value() == 140);

    // Without an own boat: the plain labels, sliders and "Save" do nothing.
    select_view(-4);
    CHECK(get_own_boat_number() == 0);
    CHECK(main_loop.run_until([&] { return p.text("No boat", kind_caption_text) == "No boat selected"; }));
    CHECK(p.text("Yaw") == "Yaw dampening");
    CHECK(p.slider(0)->get_slider_value() == 140);
    const float sub_yaw = scene.boats[1]->yaw_dampening;
    p.drag(0, 0);
    CHECK(main_loop.run_until([&] { return p.slider(0)->get_slider_value() == 0; }));
    CHECK(scene.boats[1]->yaw_dampening == sub_yaw);
    CHECK(p.text("Yaw") == "Yaw dampening");
    p.click(p.rect("Save boat config"));

    close_device();
}

// ---- end to end ---------------------------------------------------------------

// The program's start-up as far as these windows go: the settings file, the
// catalogues, the windows on the start screen.
bool start_program(std::string& failures) {
    reset_controller_state();
    CHECK(load_settings(settings_file_name));
    if (!open_device(failures, 640, 480))
        return false;
    program_test::prepare_loop(false);  // nothing here looks at the water's pictures
    options.show_the_news = 0;
    program_test::show_start_screen({register_boat_dialogs});
    main_loop.run_frames(3);
    return true;
}

// Start, then the boat page as its tab in the graphics settings asks for it.
page start_demo_and_open_the_boat_page(std::string& failures, program_test::pointer_user& u) {
    u.in.click((-0.953f - 0.511f) / 2, (-0.559f - 0.475f) / 2);
    CHECK(main_loop.run_until([] { return !start_screen_up && scene.own_boat != nullptr; }));
    CHECK(scene.own_boat && std::string(scene.own_boat->name) == "Demo");
    dialog_requests.boat_settings = 1;
    dialog_requests.pending = 1;
    main_loop.run_until([] {
        const gui_window* w = gui_root.last_window();
        return w && w->handler == boat_settings_dialog;
    });
    page p{gui_root.last_window(), &u};
    CHECK(p.w && p.w->handler == boat_settings_dialog);
    return p;
}

int autosave_blocks(const std::string& cfg) {
    int n = 0;
    for (size_t at = cfg.find(">> AutoSave"); at != std::string::npos; at = cfg.find(">> AutoSave", at + 1))
        ++n;
    return n;
}

std::string read_all(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Value n (1-based) of the settings file: line n + 1.
std::string settings_value(int n) {
    std::istringstream in(read_all(settings_file_name));
    std::string line;
    for (int i = 0; i <= n && std::getline(in, line); ++i) {
    }
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.pop_back();
    return line;
}

void first_run(std::string& failures) {
    if (!start_program(failures))
        return;
    program_test::pointer_user u{main_loop, failures};
    page p = start_demo_and_open_the_boat_page(failures, u);
    if (!p.w)
        return;
    CHECK(p.text("Boat is", kind_caption_text) == "Boat is Demo");
    // The yaw slider to its end.
    p.drag(0, 255);
    CHECK(main_loop.run_until([&] { return p.text("Yaw") == "Yaw dampening 12.8"; }));
    CHECK(scene.own_boat && scene.own_boat->yaw_dampening == 12.75f);
    u.click_text(p.w, "Save boat config");
    CHECK(main_loop.run_until([] { return autosave_blocks(read_all("boats/Demo/boat.cfg")) == 1; }));
    const std::string cfg = read_all("boats/Demo/boat.cfg");
    CHECK(cfg.find("\n12.75\tyaw_dampening") != std::string::npos);
    CHECK(options.show_boat_names == 1);
    u.click_text(p.w, "Show boat names");
    CHECK(main_loop.run_until([] { return options.show_boat_names == 0; }));
    CHECK(!p.on("Show boat names"));

    // Help > Keys shows the card; Options > Joystick the axes window.
    gui_root.close_dialog(boat_settings_dialog);
    main_loop.run_frames(2);
    gui_window* help = gui_root.child_count > 5 ? gui_root.children[5] : nullptr;
    CHECK(help && help->handler == help_menu);
    CHECK(help && help->rect_count >= 2 && help->rects[1]->text && std::string(help->rects[1]->text) == "Keys");
    u.menu_item(5, 1);
    CHECK(main_loop.run_until([] { return gui_root.is_open(keys_dialog); }));
    if (gui_window* keys = gui_root.last_window(); keys && keys->handler == keys_dialog) {
        const gui_window* view = keys->last_window();
        const gui_rect* area = view ? view->find_rect_by_kind(kind_text_area) : nullptr;
        CHECK(area && area->text && std::string(area->text).rfind("Controls\r\n", 0) == 0);
    }
    gui_root.close_dialog(keys_dialog);
    main_loop.run_frames(2);
    // Options > Joystick: the axes window, with no controller here.
    gui_window* options_pull = gui_root.child_count > 4 ? gui_root.children[4] : nullptr;
    CHECK(options_pull && options_pull->handler == options_menu);
    CHECK(options_pull && options_pull->rect_count >= 4 && options_pull->rects[3]->text &&
          std::string(options_pull->rects[3]->text) == "Joystick");
    u.menu_item(4, 3);
    CHECK(main_loop.run_until([] { return gui_root.is_open(joystick_axes_dialog); }));
    gui_root.close_dialog(joystick_axes_dialog);
    main_loop.run_frames(2);

    // Program > Exit > Yes: the start screen; its quit button and Yes end
    // the loop, and the program's clean end writes the settings.
    gui_window* program = gui_root.child_count > 0 ? gui_root.children[0] : nullptr;
    CHECK(program && program->handler == program_menu);
    const auto quit_asked = [] {
        const gui_window* quit = gui_root.last_window();
        return quit && quit->handler == quit_dialog && quit->visible;
    };
    CHECK(program && program->rect_count >= 4 && program->rects[3]->text &&
          std::string(program->rects[3]->text) == "Exit");
    u.menu_item(0, 3);
    main_loop.run_until(quit_asked);
    if (gui_window* quit = gui_root.last_window(); quit && quit->handler == quit_dialog)
        u.click_text(quit, "Yes");
    CHECK(main_loop.run_until([] { return start_screen_up; }));
    u.in.click((-0.967f - 0.764f) / 2, (-0.873f - 0.792f) / 2);
    main_loop.run_until(quit_asked);
    if (gui_window* quit = gui_root.last_window(); quit && quit->handler == quit_dialog)
        u.click_text(quit, "Yes");
    CHECK(main_loop.run_until([] { return main_loop.quit_seen; }));
    close_device();
    save_settings(settings_file_name);
    CHECK(settings_value(41) == "0");
}

void second_run(std::string& failures) {
    if (!start_program(failures))
        return;
    CHECK(options.show_boat_names == 0);
    program_test::pointer_user u{main_loop, failures};
    page p = start_demo_and_open_the_boat_page(failures, u);
    if (!p.w)
        return;
    CHECK(scene.own_boat && scene.own_boat->yaw_dampening == 12.75f);
    CHECK(p.slider(0) && p.slider(0)->get_slider_value() == 255);
    CHECK(p.text("Yaw") == "Yaw dampening 12.8");
    CHECK(!p.on("Show boat names"));
    u.click_text(p.w, "Save boat config");
    u.click_text(p.w, "Save boat config");
    const std::string cfg = read_all("boats/Demo/boat.cfg");
    CHECK(autosave_blocks(cfg) == 1);
    CHECK(cfg.find("\n12.75\tyaw_dampening") != std::string::npos);
    close_device();
}

TEST(BoatSettings, PageFollowsTheOwnBoatAndSetsItsValuesAndTheOptions) {
    const std::string failures = program_test::run_in_folder(
        {"boats/Demo", "boats/Launch", "boats/Sub", "scenery/Isle", "models", "sounds", "weapons"},
        page_over_the_scene);
    EXPECT_EQ(failures, "");
}

TEST(BoatSettings, AUserMakesTheDemoSteadierAndItHoldsAfterARestart) {
    testing_support::temp_dir d;
    program_test::copy_content(d, {"boats/Demo", "scenery/Isle", "models", "sounds", "weapons"});
    // The settings file as a first run leaves it: every value at its default.
    std::string failures = program_test::run_in(d, [](std::string& f) {
        reset_controller_state();
        save_settings(settings_file_name);
        if (settings_value(41) != "1")
            f += "the default settings do not show boat names\n";
    });
    ASSERT_EQ(failures, "");
    const std::string original_cfg = d.read("boats/Demo/boat.cfg");
    ASSERT_EQ(autosave_blocks(original_cfg), 0);
    failures = program_test::run_in(d, first_run);
    EXPECT_EQ(failures, "");
    failures = program_test::run_in(d, second_run);
    EXPECT_EQ(failures, "");
    // The boat's own lines stand before the one block.
    const std::string cfg = d.read("boats/Demo/boat.cfg");
    EXPECT_EQ(autosave_blocks(cfg), 1);
}

}  // namespace
