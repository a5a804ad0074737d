// The cruise windows: "Select cruise" (list, filter by scenery, previews,
// description, open, delete) and "Save cruise".
#include "windows/cruise_dialogs.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>

#include "state/cruise_state.h"
#include "state/map_geometry.h"
#include "state/program_state.h"
#include "state/world_link.h"
#include "boats/boat.h"
#include "core/log.h"
#include "core/options.h"
#include "devices/sound.h"
#include "devices/speech.h"
#include "gui/gui.h"
#include "platform/files.h"
#include "platform/text.h"
#include "platform/timing.h"
#include "scene/cruise_save.h"
#include "scene/scene.h"
#include "scenery/catalog.h"
#include "scenery/land.h"

namespace {

// The head is read from the file's first bytes only; the four items fit
// in far less.
constexpr size_t head_bytes = 1024;
// A list row's text holds the name and ".def" is added to it.
constexpr size_t list_name_max = gui_text_small - 5;
constexpr const char* all_cruises = "# All Cruises";

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// The next whitespace-separated word of text from pos (empty at the end).
std::string_view next_word(std::string_view text, size_t& pos) {
    while (pos < text.size() && is_blank(text[pos]))
        ++pos;
    const size_t start = pos;
    while (pos < text.size() && !is_blank(text[pos]))
        ++pos;
    return text.substr(start, pos - start);
}

// A whole word as a decimal integer.
bool word_to_int(std::string_view word, int32_t& out) {
    if (word.empty() || word.size() > 11)
        return false;
    char buf[16];
    std::memcpy(buf, word.data(), word.size());
    buf[word.size()] = 0;
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(buf, &end, 10);
    if (errno != 0 || end != buf + word.size() || v < INT32_MIN || v > INT32_MAX)
        return false;
    out = static_cast<int32_t>(v);
    return true;
}

bool usable_name(std::string_view name) {
    return plat::is_safe_name(name, cruise_name_max);
}

// "<name>.def" of a list name.
std::string def_file(const char* name) {
    return std::string(name) + ".def";
}

// The list name of a "*.def" file: everything before the ending ".def".
std::string list_name(const std::string& file) {
    return file.size() >= 4 ? file.substr(0, file.size() - 4) : std::string();
}

void stop_speech_and_music() {
    if (speech_available)
        speech_stop();
    if (options.play_music)
        music_stop();
}

// A picture rect shows "boats\<name>\boat.bmp" or "scenery\<name>\scenery.bmp"
// with the name as its text. A name not usable in a path, "[NULL]" and a
// missing picture leave the area empty.
void show_preview(gui_rect* r, const char* folder, const char* picture, const char* name) {
    if (!r)
        return;
    r->set_text(name ? name : "");
    char path[160] = "";
    if (name && usable_name(name) && std::strcmp(name, "[NULL]") != 0)
        std::snprintf(path, sizeof path, "%s\\%s\\%s", folder, name, picture);
    if (path[0] && plat::file_exists(path))
        reload_texture(path, &r->skin);
    else
        reload_texture(nullptr, &r->skin);
}

const char* own_boat_name() {
    return scene.own_boat && scene.own_boat->name[0] ? scene.own_boat->name : "[NULL]";
}

const char* loaded_scenery_name() {
    return current_scenery[0] ? current_scenery : "[NULL]";
}

// ---- "Select cruise" ---------------------------------------------------------

// The handler state: the controls by pointer (the message dialog opened as
// a child may change the order of the children).
enum select_slot : int {
    select_cruise_list = 0,
    select_scenery_list,
    select_description,
    select_boat_preview,
    select_scenery_preview,
};

// The cruise a "Delete" asked about: "Yes" deletes this one, whatever the
// list shows by then.
char pending_delete[gui_text_small] = "";

gui_window* slot_window(gui_window* w, int slot) {
    return w->state[slot].window;
}

// The list name of the current cruise (cruise_name less ".def").
std::string current_list_name() {
    std::string n = cruise_name;
    if (n.size() >= 4 && plat::iequals(std::string_view(n).substr(n.size() - 4), ".def"))
        n.resize(n.size() - 4);
    return n;
}

// Description and previews of the selected cruise, from the start
// selection that read_cruise_header filled.
void show_selected_cruise(gui_window* w) {
    gui_window* list = slot_window(w, select_cruise_list);
    const char* name = list ? list->get_selected_text() : nullptr;
    if (!name)
        return;
    if (gui_window* view = slot_window(w, select_description))
        view->load_text_file(def_file(name).c_str());
    show_preview(w->state[select_boat_preview].rect, "boats", "boat.bmp", start_boat_name);
    show_preview(w->state[select_scenery_preview].rect, "scenery", "scenery.bmp", start_scenery_name);
}

// The cruise list of one scenery (or all), sorted, the current cruise
// selected.
void fill_cruise_list(gui_window* w, const char* scenery) {
    gui_window* list = slot_window(w, select_cruise_list);
    if (!list)
        return;
    list->clear_list();
    const bool all = !scenery || std::strcmp(scenery, all_cruises) == 0;
    for (const std::string& name : list_cruise_names(all ? nullptr : scenery))
        list->add_list_item(name.c_str());
    list->sort_list();
    list->select_item_by_text(current_list_name().c_str());
}

void build_select_cruise(gui_window* w) {
    const float k = select_cruise_factor();
    w->clear();
    w->visible = 1;
    for (gui_state_slot& s : w->state)
        s.pointer = nullptr;
    const float x1 = -0.85f * k, y1 = -0.95f * k, x2 = 0.85f * k, y2 = 0.9f * k;
    w->create(x1, y1, x2, y2, style_dialog, true);
    w->set_caption("Select cruise");
    // The scenery list is wide enough for "# All Cruises" beside the check
    // mark at the smallest scale the window is drawn at.
    if (gui_rect* r = w->add_rect()) {
        r->set(-0.8f * k, 0.71f * k, -0.3f * k, 0.79f * k, kind_caption_text);
        r->set_text("Select scenery");
    }
    if (gui_window* c = w->add_window()) {
        c->create(-0.26f * k, -0.25f * k, 0.8f * k, 0.2f * k, style_list, true);
        w->state[select_cruise_list].window = c;
    }
    if (gui_window* c = w->add_window()) {
        c->create(-0.8f * k, -0.25f * k, -0.3f * k, 0.71f * k, style_list, true);
        w->state[select_scenery_list].window = c;
    }
    if (gui_window* c = w->add_window()) {
        c->create(-0.8f * k, -0.75f * k, 0.8f * k, -0.28f * k, style_text_view, true);
        w->state[select_description].window = c;
    }
    if (gui_rect* r = w->add_rect()) {
        r->set(0.22f * k, 0.24f * k, 0.8f * k, 0.79f * k, kind_picture_frame);
        w->state[select_boat_preview].rect = r;
    }
    if (gui_rect* r = w->add_rect()) {
        r->set(-0.26f * k, 0.24f * k, 0.18f * k, 0.79f * k, kind_picture_frame);
        w->state[select_scenery_preview].rect = r;
    }
    if (gui_rect* r = w->add_rect()) {
        r->set(-0.8f * k, -0.9f * k, -0.05f * k, -0.78f * k, kind_push_button);
        r->set_text("Delete selected cruise");
    }
    if (gui_rect* r = w->add_rect()) {
        r->set(0.05f * k, -0.9f * k, 0.8f * k, -0.78f * k, kind_push_button);
        r->set_text("Open selected cruise");
    }
    fill_cruise_list(w, nullptr);
    if (gui_window* sceneries = slot_window(w, select_scenery_list)) {
        sceneries->add_list_item(all_cruises);
        for (int32_t i = 0; i < std::min(scenery_catalogue_count, catalogue_capacity); ++i)
            if (scenery_catalogue[i].name[0])
                sceneries->add_list_item(scenery_catalogue[i].name);
        sceneries->sort_list();
        sceneries->select_item(0);
    }
    show_selected_cruise(w);
}

void open_selected_cruise(gui_window* w) {
    gui_window* list = slot_window(w, select_cruise_list);
    const char* name = list ? list->get_selected_text() : nullptr;
    if (!name)
        return;
    const std::string file = def_file(name);
    if (start_screen_up) {
        dialog_requests.menu_bar_screen = 1;
        dialog_requests.pending = 1;
        start_screen_up = false;
        stop_speech_and_music();
    }
    plat::copy_bounded(cruise_name, file);
    request_cruise_load(file.c_str());
    simulation_start_ms = plat::tick_count();
}

void ask_delete_selected_cruise(gui_window* w) {
    gui_window* list = slot_window(w, select_cruise_list);
    const char* name = list ? list->get_selected_text() : nullptr;
    if (!name)
        return;
    plat::copy_bounded(pending_delete, name);
    std::snprintf(message_caption, sizeof message_caption, "%s - Delete Cruise", window_title);
    std::snprintf(message_dialog_text, sizeof message_dialog_text, "OK to delete cruise\n%s", name);
    // The question is this window's own child: its "Yes" comes back here.
    w->open_own_dialog(message_dialog);
}

int32_t on_select_list(gui_window* w) {
    gui_window* clicked = w->clicked_window();
    if (!clicked)
        return 0;
    if (clicked == slot_window(w, select_cruise_list)) {
        const char* name = clicked->get_selected_text();
        if (!name)
            return 1;
        plat::copy_bounded(cruise_name, def_file(name));
        if (read_cruise_header(cruise_name))
            show_selected_cruise(w);
        return 1;
    }
    if (clicked == slot_window(w, select_scenery_list)) {
        const char* scenery = clicked->get_selected_text();
        if (!scenery)
            return 1;
        // Copied: the refill below does not touch this list, but the text
        // is a rect's buffer.
        char chosen[gui_text_small];
        plat::copy_bounded(chosen, scenery);
        fill_cruise_list(w, chosen);
        show_preview(w->state[select_scenery_preview].rect, "scenery", "scenery.bmp", chosen);
        return 1;
    }
    return 0;
}

// What a click on the scenery list does, for the list's current choice.
void as_scenery_list_click(gui_window* w) {
    gui_window* sceneries = slot_window(w, select_scenery_list);
    if (!sceneries)
        return;
    w->clicked_child_number = w->child_number(sceneries);
    on_select_list(w);
    w->clicked_child_number = 0;
}

}  // namespace

// ---- cruise files ---------------------------------------------------------------

bool read_cruise_head(const char* file_name, cruise_head& head) {
    if (!file_name || !*file_name)
        return false;
    // A cruise that is not there is no fault (the last cruise before the
    // first exit); one that is there and cannot be read is logged.
    if (!plat::file_exists(file_name))
        return false;
    std::ifstream in(plat::resolve_path(file_name), std::ios::binary);
    if (!in) {
        log_printf("Cannot open the cruise %s", file_name);
        return false;
    }
    char buf[head_bytes];
    in.read(buf, sizeof buf);
    const std::string_view text(buf, static_cast<size_t>(in.gcount()));
    size_t pos = 0;
    const std::string_view scenery = next_word(text, pos);
    const std::string_view boat = next_word(text, pos);
    if (!usable_name(scenery) || !usable_name(boat)) {
        log_printf("Cruise %s: its scenery and boat names are missing or not usable", file_name);
        return false;
    }
    cruise_head h;
    plat::copy_bounded(h.scenery, scenery);
    plat::copy_bounded(h.boat, boat);
    int32_t column = 0, row = 0;
    if (word_to_int(next_word(text, pos), column) && word_to_int(next_word(text, pos), row) && column >= -12 &&
        column < map_side - 12 && row >= -12 && row < map_side - 12) {
        h.has_centre = true;
        h.column = column + 12;
        h.row = row + 12;
    }
    head = h;
    return true;
}

bool read_cruise_header(const char* file_name) {
    cruise_head head;
    if (!read_cruise_head(file_name, head))
        return false;
    plat::copy_bounded(start_scenery_name, head.scenery);
    plat::copy_bounded(start_boat_name, head.boat);
    if (gui_root.style == style_one_screen) {
        if (head.has_centre) {
            start_map_column = head.column;
            start_map_row = head.row;
            start_position_chosen = true;
        } else {
            log_printf("Cruise %s: the map centre is missing or outside the grid; it stays at %d, %d", file_name,
                       start_map_column, start_map_row);
        }
    }
    return true;
}

std::vector<std::string> list_cruise_names(const char* scenery) {
    std::vector<std::string> names;
    for (const plat::dir_entry& e : plat::list_directory("*.def")) {
        if (e.is_directory)
            continue;
        std::string name = list_name(e.name);
        if (!plat::is_safe_name(name, list_name_max)) {
            log_printf("The cruise file %s is not listed: its name is not usable", e.name.c_str());
            continue;
        }
        if (scenery) {
            cruise_head head;
            if (!read_cruise_head(e.name.c_str(), head) || std::strcmp(head.scenery, scenery) != 0)
                continue;
        }
        names.push_back(std::move(name));
    }
    std::sort(names.begin(), names.end());
    return names;
}

void delete_cruise_files(const char* name) {
    if (!name || !plat::is_safe_name(name, list_name_max))
        return;
    delete_cruise(def_file(name));
}

const char* cruise_name_problem(const char* name) {
    if (!name || !*name)
        return "Please type a name for the cruise.";
    const std::string_view n(name);
    if (n.size() > cruise_name_max)
        return "A cruise name may have at most 39 characters.";
    for (unsigned char c : n)
        if (c < 32 || c == 127)
            return "A cruise name may not hold control characters.";
    if (n.find_first_of("/\\:") != std::string_view::npos || n.find("..") != std::string_view::npos)
        return "A cruise name may not hold \\, /, : or \"..\".";
    return nullptr;
}

// ---- the windows -----------------------------------------------------------------

int32_t select_cruise_dialog(gui_window* window, int32_t message) {
    switch (message) {
    case msg_build: build_select_cruise(window); return 1;
    case msg_child_pressed: return on_select_list(window);
    case msg_shown_again:
        // Shown again: cruises saved or deleted meanwhile are listed as
        // they are now.
        as_scenery_list_click(window);
        return 1;
    case msg_click:
        if (window->clicked_text_is("Open selected cruise"))
            open_selected_cruise(window);
        else if (window->clicked_text_is("Delete selected cruise"))
            ask_delete_selected_cruise(window);
        return 1;
    case msg_yes: {
        if (!pending_delete[0])
            return 1;
        delete_cruise_files(pending_delete);
        pending_delete[0] = 0;
        // The list is refreshed as a click on the scenery list does.
        as_scenery_list_click(window);
        return 1;
    }
    default: return 0;
    }
}

namespace {

enum save_slot : int {
    save_name_field = 0,
    save_description,
};

void apply_save(gui_window* w) {
    const gui_rect* field = w->state[save_name_field].rect;
    const gui_rect* description = w->state[save_description].rect;
    // A field that still shows its prompt holds nothing the user typed.
    const auto typed = [](const gui_rect* r) { return r && r->text && !r->flag(flag_prompt) ? r->text : ""; };
    const char* name = typed(field);
    if (const char* problem = cruise_name_problem(name)) {
        // Nothing is written; the window stays open for another name.
        show_message_dialog("Save Cruise", problem, true);
        return;
    }
    const std::string file = def_file(name);
    if (!save_cruise(file.c_str(), typed(description))) {
        // Not written: the user is told, the window stays open.
        show_message_dialog("Save Cruise", "The cruise could not be saved.", true);
        return;
    }
    w->visible = 0;
    // The keys go back to the boat and the camera.
    clear_gui_input();
}

}  // namespace

int32_t save_cruise_dialog(gui_window* window, int32_t message) {
    switch (message) {
    case msg_build: {
        gui_window* w = window;
        w->clear();
        w->visible = 1;
        for (gui_state_slot& s : w->state)
            s.pointer = nullptr;
        w->create(-0.73f, -0.8f, 0.73f, 0.88f, style_dialog, true);
        w->set_caption("Save cruise");
        if (gui_rect* r = w->add_rect(0.02f, 0.05f, 0.69f, 0.75f, kind_picture_frame, nullptr)) {
            r->set_flag(flag_text_centred, false);
            show_preview(r, "boats", "boat.bmp", own_boat_name());
        }
        if (gui_rect* r = w->add_rect(-0.69f, 0.05f, -0.02f, 0.75f, kind_picture_frame, nullptr)) {
            r->set_flag(flag_text_centred, false);
            show_preview(r, "scenery", "scenery.bmp", loaded_scenery_name());
        }
        w->add_rect(-0.69f, -0.75f, -0.04f, -0.65f, kind_push_button, "Apply");
        w->add_rect(0.04f, -0.75f, 0.69f, -0.65f, kind_push_button, "Cancel");
        // The name and the description show their prompts until the user
        // types into them. The label takes the room its text needs at its
        // size; the name field the rest of the row.
        if (gui_rect* r = w->add_rect(-0.2f, -0.1f, 0.69f, 0.0f, kind_long_text, "Type here")) {
            r->set_flag(flag_prompt, true);
            w->state[save_name_field].rect = r;
        }
        w->add_rect(-0.69f, -0.1f, -0.22f, 0.0f, kind_label, "Type cruise name here");
        if (gui_rect* r = w->add_rect(-0.69f, -0.6f, 0.69f, -0.15f, kind_long_text, "Description")) {
            r->set_flag(flag_text_multiline, true);
            r->set_flag(flag_prompt, true);
            w->state[save_description].rect = r;
        }
        return 1;
    }
    case msg_click:
        if (window->clicked_text_is("Apply"))
            apply_save(window);
        else if (window->clicked_text_is("Cancel")) {
            window->visible = 0;
            clear_gui_input();
        }
        return 1;
    default: return 0;
    }
}

float select_cruise_factor() {
    // The layout spans 1.7 by 1.85, its frame 0.02 more on each side.
    const float fits = std::min((2.0f * gui_scale_x - 0.04f) / 1.7f, (2.0f * gui_scale_y - 0.04f) / 1.85f);
    return std::clamp(fits, 1.0f, 1.5f);
}
