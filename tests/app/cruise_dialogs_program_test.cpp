// The cruise windows end to end through the program's loop, on a program
// folder with three cruises of two sceneries and the last cruise: the
// start screen's cruise button lists them (sorted, the last cruise
// selected), a scenery filters them, the previews and the description
// show, "Delete" asks and only "Yes" deletes, "Open" sails the chosen
// cruise; during the cruise "Program > Save" refuses a bad name and writes
// a typed name with a two-line description, "Program > Load" lists it with
// the others and "Network > Connect" opens the netplay window. In a child process so
// that the program's globals start clean.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/world_state.h"
#include "boats/boat.h"
#include "core/netplay_flags.h"
#include "core/options.h"
#include "graphics/camera.h"
#include "graphics/d3d_app.h"
#include "windows/cruise_dialogs.h"
#include "gui/gui.h"
#include "netplay/netplay.h"
#include "netplay/netplay_session.h"
#include "windows/menu_bar.h"
#include "windows/netplay_dialog.h"
#include "platform/messages.h"
#include "platform/window.h"
#include "scene/scene.h"
#include "scenery/catalog.h"
#include "scenery/land.h"
#include "tests/support/gui_events.h"
#include "tests/support/program.h"
#include "tests/support/temp_dir.h"
#include "windows/start_screen.h"

namespace fs = std::filesystem;

namespace {

constexpr int width = 640, height = 480;

program_test::loop main_loop{program_test::on_quit::drop};

// Frames until the window has faded in (one-screen dialogs fade in).
void run_until_opaque(const gui_window* w) {
    for (int i = 0; i < 2000 && w && w->alpha < 255.0f; ++i)
        main_loop.run_frames(1);
    main_loop.run_frames(2);
}

// A point of a window's own frame on the screen (GUI units).
void to_screen(const gui_window* w, float x, float y, float& sx, float& sy) {
    sx = x * w->world.m[0][0] + y * w->world.m[1][0] + w->world.m[3][0];
    sy = x * w->world.m[0][1] + y * w->world.m[1][1] + w->world.m[3][1];
}

void click_rect(gui_events::pusher& in, const gui_window* w, const gui_rect* r) {
    float x = 0, y = 0;
    to_screen(w, (r->x1 + r->x2) / 2 + r->position_x, (r->y1 + r->y2) / 2 + r->position_y, x, y);
    in.click(x, y);
    main_loop.run_frames(3);
}

using program_test::find_text;

std::vector<std::string> items(const gui_window* list) {
    std::vector<std::string> out;
    for (int32_t i = 1; list && i <= list->rect_count; ++i)
        if (list->rect_at(i)->kind == kind_list_item && list->rect_at(i)->text)
            out.emplace_back(list->rect_at(i)->text);
    return out;
}

gui_window* child_list(const gui_window* w, int nth) {
    for (int32_t i = 1; w && i <= w->child_count; ++i)
        if (w->window_at(i)->style == style_list && nth-- == 0)
            return w->window_at(i);
    return nullptr;
}

gui_window* dialog_with(const gui_window* parent, dialog_handler h) {
    for (int32_t i = parent->child_count; i >= 1; --i)
        if (parent->window_at(i)->handler == h)
            return parent->window_at(i);
    return nullptr;
}

// The colour in the middle of a rect's lower-left quarter (clear of its
// centred text), from the frame just presented.
uint32_t colour_in(const gui_window* w, const gui_rect* r) {
    float x = 0, y = 0;
    to_screen(w, r->x1 + (r->x2 - r->x1) * 0.25f, r->y1 + (r->y2 - r->y1) * 0.25f, x, y);
    int px = 0, py = 0;
    gui_events::gui_to_pixel(x, y, width, height, px, py);
    std::vector<uint32_t> frame;
    if (!d3d_device->read_back_buffer(frame) || frame.size() < static_cast<size_t>(width) * height)
        return 0;
    return frame[static_cast<size_t>(py) * width + static_cast<size_t>(px)];
}

bool near_colour(uint32_t c, int r, int g, int b) {
    const int cr = (c >> 16) & 0xFF, cg = (c >> 8) & 0xFF, cb = c & 0xFF;
    return std::abs(cr - r) < 24 && std::abs(cg - g) < 24 && std::abs(cb - b) < 24;
}

// A solid 24-bit picture.
void write_bmp(const fs::path& path, int r, int g, int b) {
    constexpr int side = 32;
    std::string s(54 + side * side * 3, '\0');
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    s[0] = 'B';
    s[1] = 'M';
    put32(2, static_cast<uint32_t>(s.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, side);
    put32(22, side);
    s[26] = 1;
    s[28] = 24;
    for (int i = 0; i < side * side; ++i) {
        s[54 + i * 3] = static_cast<char>(b);
        s[54 + i * 3 + 1] = static_cast<char>(g);
        s[54 + i * 3 + 2] = static_cast<char>(r);
    }
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << s;
}

std::string cruise_text(const std::string& scenery, const std::string& boat, int column, int row,
                        const std::string& description) {
    return scenery + "\n" + boat + "\n" + std::to_string(column) + "\n" + std::to_string(row) +
           "\n7\n0\n0\n0\n1\n0\n@\n" + description + "\n";
}

// The files of the folder but the log.
std::vector<std::string> cruise_files(const std::string& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename() != "Logfile.txt")
            out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// Opens a menu of the menu bar (0 Program ... 5 Help) and clicks its item.
void menu_item(gui_events::pusher& in, int menu, int item) {
    const float x = -1.0f + static_cast<float>(menu) * 0.24f + 0.12f, y = 1.0f - 0.04f;
    in.move(x, y);
    main_loop.run_frames(3);
    in.click(x, y);
    main_loop.run_until([menu] { return program_test::menu_open(menu); });
    gui_window* pull = gui_root.child_count > menu ? gui_root.children[menu] : nullptr;
    if (!pull || pull->rect_count <= item)
        return;
    const gui_rect* r = pull->rects[item];
    in.click((r->x1 + r->x2) / 2, (r->y1 + r->y2) / 2);
    main_loop.run_frames(3);
}

// Clicks the menu item and waits until the window of handler h shows: that
// window, or null when it did not show.
gui_window* open_from_menu(gui_events::pusher& in, int menu, int item, dialog_handler h) {
    menu_item(in, menu, item);
    main_loop.run_until([h] {
        const gui_window* w = dialog_with(&gui_root, h);
        return w && w->visible;
    });
    gui_window* w = dialog_with(&gui_root, h);
    return w && w->visible ? w : nullptr;
}

void type_into(gui_events::pusher& in, const gui_window* w, const gui_rect* field, size_t erase, const char* text) {
    click_rect(in, w, field);
    for (size_t i = 0; i < erase; ++i)
        in.press_key(SDL_SCANCODE_BACKSPACE);
    in.text(text);
    main_loop.run_frames(3);
}

void cruise_windows(std::string& failures, const std::string& dir) {
    if (!program_test::open_window("cruises", width, height, failures))
        return;
    list_sceneries();
    list_boats();
    // The second scenery is a folder of its own in the catalogue.
    if (find_scenery_entry("Reef") < 0 && scenery_catalogue_count < catalogue_capacity)
        std::strcpy(scenery_catalogue[scenery_catalogue_count++].name, "Reef");
    options.use_boat_lod = 0;
    options.show_the_news = 0;
    frame_sleep_ms = 0;
    program_test::show_start_screen();
    gui_events::pusher in;
    main_loop.run_frames(3);

    // The start screen read the last cruise's head: its names and centre.
    CHECK(std::string(start_scenery_name) == "Isle");
    CHECK(std::string(start_boat_name) == "Demo");
    CHECK(start_map_column == 500 && start_map_row == 440);

    // Button 1: the select cruise window, as large as 640 x 480 holds it.
    in.click((-0.943f - 0.251f) / 2, (0.509f + 0.595f) / 2);
    main_loop.run_until([] { return dialog_with(&gui_root, select_cruise_dialog) != nullptr; });
    gui_window* w = dialog_with(&gui_root, select_cruise_dialog);
    CHECK(w != nullptr);
    if (!w)
        return;
    run_until_opaque(w);
    CHECK(select_cruise_factor() > 1.0f && w->own.m[0][0] == 1.0f);
    gui_window* cruises = child_list(w, 0);
    gui_window* sceneries = child_list(w, 1);
    CHECK(items(cruises) == (std::vector<std::string>{"# Last Cruise", "Cape", "Harbour", "Shoals"}));
    CHECK(cruises->get_selected_text() && std::string(cruises->get_selected_text()) == "# Last Cruise");
    CHECK(items(sceneries) == (std::vector<std::string>{"# All Cruises", "Isle", "Reef"}));
    gui_window* view = w->find_window_by_style(style_text_view);
    const gui_rect* area = view ? view->find_rect_by_kind(kind_text_area) : nullptr;
    CHECK(area && std::string(area->text) == "This cruise was saved by the program.\n");

    // A click on "Shoals": its description and the Reef and Skiff pictures.
    click_rect(in, cruises, find_text(cruises, "Shoals"));
    CHECK(main_loop.run_until([&] { return std::string(cruise_name) == "Shoals.def"; }));
    CHECK(area && std::string(area->text) == "Through the shoals\n");
    const gui_rect* boat_preview = nullptr;
    const gui_rect* scenery_preview = nullptr;
    for (int32_t i = 1; i <= w->rect_count; ++i)
        if (w->rect_at(i)->kind == kind_picture_frame)
            (boat_preview ? scenery_preview : boat_preview) = w->rect_at(i);
    CHECK(boat_preview && std::string(boat_preview->text) == "Skiff");
    CHECK(scenery_preview && std::string(scenery_preview->text) == "Reef");
    if (boat_preview && scenery_preview) {
        main_loop.run_frames(2);
        const uint32_t boat = colour_in(w, boat_preview), place = colour_in(w, scenery_preview);
        CHECK(near_colour(boat, 200, 40, 200));
        CHECK(near_colour(place, 40, 180, 60));
        if (!near_colour(boat, 200, 40, 200) || !near_colour(place, 40, 180, 60)) {
            char text[96];
            std::snprintf(text, sizeof text, "previews %08x %08x\n", boat, place);
            failures += text;
        }
    }

    // A scenery lists its cruises only; "# All Cruises" every one.
    click_rect(in, sceneries, find_text(sceneries, "Isle"));
    CHECK(main_loop.run_until(
        [&] { return items(cruises) == (std::vector<std::string>{"# Last Cruise", "Cape", "Harbour"}); }));
    click_rect(in, sceneries, find_text(sceneries, "# All Cruises"));
    CHECK(main_loop.run_until([&] { return items(cruises).size() == 4u; }));

    // "Delete": "No" keeps the files, "Yes" removes the cruise and its tracks.
    click_rect(in, cruises, find_text(cruises, "Cape"));
    click_rect(in, w, find_text(w, "Delete selected cruise"));
    main_loop.run_until([&] {
        const gui_window* q = dialog_with(w, message_dialog);
        return q && q->visible;
    });
    gui_window* question = dialog_with(w, message_dialog);
    CHECK(question && question->visible);
    if (question) {
        click_rect(in, question, find_text(question, "No"));
        CHECK(main_loop.run_until([&] { return !question->visible; }));
        CHECK(fs::exists(dir + "/Cape.def") && fs::exists(dir + "/Cape.pt9"));
        click_rect(in, w, find_text(w, "Delete selected cruise"));
        CHECK(main_loop.run_until([&] { return question->visible; }));
        click_rect(in, question, find_text(question, "Yes"));
    }
    CHECK(main_loop.run_until([&] { return !fs::exists(dir + "/Cape.def"); }));
    for (int k = 0; k < 10; ++k)
        CHECK(!fs::exists(dir + "/Cape.pt" + std::to_string(k)));
    CHECK(fs::exists(dir + "/Harbour.def"));
    CHECK(items(cruises) == (std::vector<std::string>{"# Last Cruise", "Harbour", "Shoals"}));

    // "Open": the cruise's place and boat sail under the menu bar.
    click_rect(in, cruises, find_text(cruises, "Harbour"));
    click_rect(in, w, find_text(w, "Open selected cruise"));
    CHECK(main_loop.run_until([&] { return !start_screen_up; }));
    CHECK(gui_root.handler == menu_bar_dialog);
    CHECK(std::string(current_scenery) == "Isle");
    CHECK(scene.boat_count == 1);
    CHECK(scene.own_boat && std::string(scene.own_boat->name) == "Demo");

    // "Program > Save": a bad name is refused with a message, nothing is
    // written; a good one with a two-line description is taken.
    gui_window* save = open_from_menu(in, 0, 2, save_cruise_dialog);
    CHECK(save != nullptr);
    if (save) {
        gui_rect* name = find_text(save, "Type here", kind_long_text);
        gui_rect* description = find_text(save, "Description", kind_long_text);
        CHECK(name && description);
        if (name && description) {
            const auto before = cruise_files(dir);
            type_into(in, save, name, 9, "../x");
            CHECK(std::string(name->text) == "../x");
            click_rect(in, save, find_text(save, "Apply"));
            main_loop.run_until([] {
                const gui_window* m = dialog_with(&gui_root, message_dialog);
                return m && m->visible;
            });
            gui_window* message = dialog_with(&gui_root, message_dialog);
            CHECK(message && message->visible);
            if (message) {
                const gui_rect* label = message->find_rect_by_kind_from_end(kind_label);
                CHECK(label && std::string(label->text) == cruise_name_problem("../x"));
                click_rect(in, message, find_text(message, "OK"));
                CHECK(main_loop.run_until([&] { return !message->visible; }));
            }
            CHECK(save->visible);
            CHECK(cruise_files(dir) == before);
            CHECK(!fs::exists(fs::path(dir).parent_path() / "x.def"));
            type_into(in, save, name, 4, "Evening sail");
            type_into(in, save, description, 11, "Calm water");
            in.press_key(SDL_SCANCODE_RETURN);
            in.text("Home by six");
            CHECK(main_loop.run_until([&] { return std::string(name->text) == "Evening sail"; }));
            CHECK(main_loop.run_until([&] { return std::string(description->text) == "Calm water\nHome by six"; }));
            click_rect(in, save, find_text(save, "Apply"));
            CHECK(main_loop.run_until([&] { return !save->visible; }));
            CHECK(!gui_keyboard_capture);
            CHECK(main_loop.run_until([&] { return fs::exists(dir + "/Evening sail.def"); }));
        }
    }

    // "Program > Load" during the cruise lists the cruises on the desktop.
    gui_window* load = open_from_menu(in, 0, 1, select_cruise_dialog);
    CHECK(load != nullptr);
    if (load) {
        gui_window* listed = child_list(load, 0);
        CHECK(items(listed) == (std::vector<std::string>{"# Last Cruise", "Evening sail", "Harbour", "Shoals"}));
        // The saved cruise's head and description as the window reads them.
        if (gui_rect* saved = find_text(listed, "Evening sail")) {
            click_rect(in, listed, saved);
            CHECK(main_loop.run_until([&] { return std::string(start_scenery_name) == "Isle"; }));
            CHECK(std::string(start_boat_name) == "Demo");
            const gui_window* text = load->find_window_by_style(style_text_view);
            const gui_rect* shown = text ? text->find_rect_by_kind(kind_text_area) : nullptr;
            CHECK(shown && std::string(shown->text).rfind("Calm water\nHome by six", 0) == 0);
        }
        // Its close button hides it.
        click_rect(in, load, load->find_rect_by_kind(kind_close_button));
        CHECK(main_loop.run_until([&] { return !load->visible; }));
    }

    // "Network > Connect": the netplay window.
    gui_window* net = open_from_menu(in, 3, 1, netplay_dialog);
    CHECK(net != nullptr);
    if (net) {
        const gui_rect* caption = net->find_rect_by_kind(kind_caption);
        CHECK(caption && std::string(caption->text) == "Start a netplay session");
    }

    program_test::close_program();
}

// A click on the control of w with this text (a failure where there is
// none).
void click_text(std::string& failures, gui_events::pusher& in, const gui_window* w, const char* text) {
    if (const gui_rect* r = w ? find_text(w, text) : nullptr)
        click_rect(in, w, r);
    else
        failures += std::string("no control ") + text + "\n";
}

// The message box shown over the windows, or null.
gui_window* shown_message() {
    gui_window* m = dialog_with(&gui_root, message_dialog);
    return m && m->visible ? m : nullptr;
}

// The field clicked, its text taken back with Backspace, the text typed and
// Enter pressed, as SDL key and text events; false when the field never
// took the keys. Enter ends the field's typing and leaves its text as
// typed (else a failure is noted).
bool type_and_enter(std::string& failures, gui_events::pusher& in, const gui_window* w, gui_rect* field,
                    const char* text) {
    if (!field) {
        failures += std::string("no field for ") + text + "\n";
        return false;
    }
    click_rect(in, w, field);
    if (!main_loop.run_until([&] { return gui_input.text_entry && text_entry_rect == field; })) {
        failures += std::string("the field for ") + text + " took no typing\n";
        return false;
    }
    for (size_t n = field->flag(flag_prompt) ? 0 : std::strlen(field->text); n > 0; --n)
        in.press_key(SDL_SCANCODE_BACKSPACE);
    in.text(text);
    in.press_key(SDL_SCANCODE_RETURN);
    // The keys taken: the text shows, and Enter ended the typing or went
    // into the field as a line break (the erased text counts for nothing
    // until then: an empty text starts every text).
    const size_t n = std::strlen(text);
    main_loop.run_until([&] {
        const bool line_break = std::strlen(field->text) > n && (field->text[n] == '\r' || field->text[n] == '\n');
        return std::strncmp(field->text, text, n) == 0 && (!gui_input.text_entry || line_break);
    });
    if (gui_input.text_entry || std::string(field->text) != text)
        failures += std::string("after ") + text + " and Enter the field holds \"" + field->text + "\"" +
                    (gui_input.text_entry ? " and still types" : "") + "\n";
    return true;
}

// The message box's text once a press made it show (and its OK pressed),
// or "" when the press showed none before pass() held.
std::string message_after(std::string& failures, gui_events::pusher& in, const std::function<bool()>& pass) {
    main_loop.run_until([&] { return shown_message() != nullptr || pass(); });
    gui_window* m = shown_message();
    if (!m)
        return "";
    const gui_rect* label = m->find_rect_by_kind_from_end(kind_label);
    const std::string said = label && label->text ? label->text : "?";
    click_text(failures, in, m, "OK");
    main_loop.run_until([&] { return !m->visible; });
    return said;
}

// During a cruise a user types a value into a one-line field and ends it
// with Enter before pressing the window's button: the value is taken as
// shown (a saved cruise, a hosted session). What a window refuses it says
// in the message box.
void enter_ends_a_field(std::string& failures, const std::string& dir) {
    if (!program_test::open_window("fields", width, height, failures))
        return;
    gui_root.init();
    program_test::prepare_loop(false);
    program_test::select_start({});
    CHECK(scene.start_sailing());
    gui_root.set_handler(menu_bar_dialog);
    start_screen_up = false;
    messages_enabled = true;
    netplay_program_session().bind_address = "127.0.0.1";
    netplay_program_session().publish_ip = false;
    gui_events::pusher in;
    main_loop.run_frames(3);

    // "Program > Save": the name T9 and Enter, then Apply.
    gui_window* save = open_from_menu(in, 0, 2, save_cruise_dialog);
    CHECK(save != nullptr);
    if (save && type_and_enter(failures, in, save, find_text(save, "Type here", kind_long_text), "T9")) {
        click_text(failures, in, save, "Apply");
        const std::string said = message_after(failures, in, [&] { return fs::exists(dir + "/T9.def"); });
        CHECK(said == "");
        if (!said.empty())
            failures += "Save refused T9: " + said + "\n";
        CHECK(main_loop.run_until([&] { return fs::exists(dir + "/T9.def") && !save->visible; }));
    }
    // (A refused name leaves the window open: it is cancelled.)
    if (save && save->visible) {
        click_text(failures, in, save, "Cancel");
        main_loop.run_until([&] { return !save->visible; });
    }

    // "Network > Connect": the own port typed and ended with Enter, then
    // "Host a new session" (0: a port the system picks).
    gui_window* net = open_from_menu(in, 3, 1, netplay_dialog);
    CHECK(net != nullptr);
    if (!net) {
        program_test::close_program();
        return;
    }
    const auto field = [&](int n) -> gui_rect* {
        for (int32_t i = 1; i <= net->rect_count; ++i)
            if (net->rect_at(i)->kind == kind_long_text && n-- == 0)
                return net->rect_at(i);
        return nullptr;
    };
    const auto active = [] { return netplay_flags.session_active != 0; };
    if (type_and_enter(failures, in, net, field(0), "0")) {
        click_text(failures, in, net, "Host a new session");
        const std::string said = message_after(failures, in, active);
        CHECK(said == "");
        if (!said.empty())
            failures += "Host refused the port 0: " + said + "\n";
        CHECK(main_loop.run_until(active));
        CHECK(main_loop.run_until([&] { return find_text(net, "Netplay session is active") != nullptr; }));
        click_text(failures, in, net, "Disconnect and close session");
        CHECK(main_loop.run_until([&] { return !active() && find_text(net, "Host a new session"); }));
    }

    // Refused: each press says why in the message box, and no session runs.
    netplay_session holder;
    holder.bind_address = "127.0.0.1";
    holder.publish_ip = false;
    CHECK(holder.start(true, "Holder", "", "0"));
    const std::string held = std::to_string(holder.bound_port());
    struct refusal {
        std::vector<std::pair<int, std::string>> typed;  // each field typed into, in turn
        const char* button;
        std::string said;
    };
    const std::string blank = "The player name is blank: enter the name the other players will know you by.";
    const refusal refusals[] = {
        {{{0, "70000"}}, "Host a new session", "The port \"70000\" is not a number from 0 to 65535."},
        {{{0, held}}, "Host a new session", "Port " + held + " cannot be opened: another program may be using it."},
        {{{2, "no.such.host.invalid"}}, "Join an existing session",
         "The host \"no.such.host.invalid\" cannot be found."},
        // The player name erased, or only blanks left in it, where the port
        // and the host would be taken.
        {{{0, "0"}, {1, ""}}, "Host a new session", blank},
        {{{2, "127.0.0.1"}, {1, "   "}}, "Join an existing session", blank},
    };
    for (const refusal& r : refusals) {
        bool typed = true;
        std::string shown;
        for (const auto& [n, text] : r.typed) {
            typed = typed && type_and_enter(failures, in, net, field(n), text.c_str());
            shown += (shown.empty() ? "\"" : ", \"") + text + "\"";
        }
        if (!typed)
            continue;
        click_text(failures, in, net, r.button);
        const std::string said = message_after(failures, in, active);
        CHECK(!active() && !netplay_program_session().joining());
        if (active() || netplay_program_session().joining()) {
            netplay_close();
            main_loop.run_until([&] { return !active(); });
        }
        if (said != r.said)
            failures += std::string(r.button) + " with " + shown + " said \"" + said + "\", not \"" + r.said + "\"\n";
    }
    holder.close();
    program_test::close_program();
}

TEST(CruiseDialogsProgram, EnterEndsAFieldAndTheWindowsSayWhatTheyRefuse) {
    testing_support::temp_dir d;
    program_test::copy_content(d, {"boats/Demo", "scenery/Isle", "models", "sounds", "weapons"});
    const std::string failures = program_test::run_in(d, [&](std::string& f) { enter_ends_a_field(f, d.path()); });
    EXPECT_EQ(failures, "");
}

TEST(CruiseDialogsProgram, ListPreviewDeleteOpenSaveAndConnect) {
    testing_support::temp_dir d;
    program_test::copy_content(d, {"boats/Demo", "scenery/Isle", "models", "sounds", "weapons"});
    // A second scenery and boat of our own, each with its picture only.
    write_bmp(fs::path(d.path()) / "scenery/Reef/scenery.bmp", 40, 180, 60);
    write_bmp(fs::path(d.path()) / "boats/Skiff/boat.bmp", 200, 40, 200);
    d.write("# Last Cruise.def", cruise_text("Isle", "Demo", 488, 428, "This cruise was saved by the program."));
    d.write("Harbour.def", cruise_text("Isle", "Demo", 488, 420, "Round the harbour"));
    d.write("Cape.def", cruise_text("Isle", "Demo", 500, 500, "Out to the cape"));
    d.write("Shoals.def", cruise_text("Reef", "Skiff", 100, 100, "Through the shoals"));
    for (int k = 0; k < 10; ++k)
        d.write("Cape.pt" + std::to_string(k), "0\n");
    const std::string failures = program_test::run_in(d, [&](std::string& f) { cruise_windows(f, d.path()); });
    EXPECT_EQ(failures, "");
}

}  // namespace
