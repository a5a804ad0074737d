// Input goes to the top window only: a user presses, drags, turns the
// wheel and types over windows that cover other controls and the 3D view,
// through SDL's queue and the program's window procedure, at the program's
// default 600 x 400 window and at 1280 x 1024, on the start screen and in a
// cruise. Each press lands where the drawn picture shows the top window
// (the frame there changes when that window is taken away), and only the
// top window changes: not a start-screen button beneath it, not another
// window, not the camera, the view or the boat. The cases that leave
// something unchanged also do the same away from the windows (or with the
// window closed, or the typing ended), so that the test sees the input
// arrive. With QX_INPUT_SHOTS set to a folder the frames looked at are
// written there as PNGs. Each run in a child process so that the
// program's globals start clean.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/boat_dialogs.h"
#include "app/settings_dialogs.h"
#include "app/status_world.h"
#include "app/weather_dialogs.h"
#include "boats/boat.h"
#include "core/options.h"
#include "devices/mouse.h"
#include "graphics/camera.h"
#include "graphics/d3d_app.h"
#include "gui/gui.h"
#include "instruments/status_line.h"
#include "platform/gl_context.h"
#include "platform/text.h"
#include "platform/window.h"
#include "scene/scene.h"
#include "tests/support/golden.h"
#include "tests/support/gui_events.h"
#include "tests/support/program.h"
#include "windows/cruise_dialogs.h"
#include "windows/input_dialogs.h"
#include "windows/menu_bar.h"
#include "windows/news.h"
#include "windows/start_screen.h"

namespace {

using program_test::find_text;
using program_test::shown_window;
using program_test::to_gui;

program_test::loop main_loop{program_test::on_quit::drop};

struct size {
    int w, h;
};
constexpr size sizes[] = {{600, 400}, {1280, 1024}};

std::string at_size(const size& s) { return std::to_string(s.w) + " x " + std::to_string(s.h); }

// The frame drawn again, written to QX_INPUT_SHOTS/<name>.png when set.
void shot(const size& s, const std::string& name) {
    const char* dir = std::getenv("QX_INPUT_SHOTS");
    if (!dir || !*dir)
        return;
    testing_support::write_png(std::string(dir) + "/" + name + "-" + std::to_string(s.w) + "x" +
                                   std::to_string(s.h) + ".png",
                               program_test::redraw(), s.w, s.h);
}

// Whether the drawn picture shows w at the GUI point: the pixel there
// changes when w is taken out of the picture.
bool drawn_at(const size& s, gui_window* w, float gx, float gy) {
    int px = 0, py = 0;
    gui_events::gui_to_pixel(gx, gy, s.w, s.h, px, py);
    if (px < 0 || py < 0 || px >= s.w || py >= s.h)
        return false;
    const size_t at = static_cast<size_t>(py) * static_cast<size_t>(s.w) + static_cast<size_t>(px);
    const std::vector<uint32_t> with = program_test::redraw();
    w->visible = 0;
    const std::vector<uint32_t> without = program_test::redraw();
    w->visible = 1;
    return with.size() > at && without.size() > at && program_test::colour_distance(with[at], without[at]) > 8;
}

// The centre of a rect of w in GUI units.
void centre(const gui_window* w, const gui_rect* r, float& gx, float& gy) {
    to_gui(w, (r->x1 + r->x2) / 2, (r->y1 + r->y2) / 2 + (r->kind == kind_list_item ? r->position_y : 0.0f), gx,
           gy);
}

// The n-th (from 0) rect of a kind in w.
gui_rect* nth_rect(const gui_window* w, int32_t kind, int n) {
    for (int32_t i = 1; w && i <= w->rect_count; ++i)
        if (w->rect_at(i)->kind == kind && n-- == 0)
            return w->rect_at(i);
    return nullptr;
}

// The latched states of w's latching buttons (its check boxes).
std::vector<bool> boxes(const gui_window* w) {
    std::vector<bool> on;
    for (int32_t i = 1; w && i <= w->rect_count; ++i)
        if (w->rect_at(i)->kind == kind_latching_button)
            on.push_back(w->rect_at(i)->flag(flag_on));
    return on;
}

// The vertical thumb of a list or text view: where it stands.
float thumb_at(const gui_window* view) {
    const gui_rect* t = view ? view->find_rect_by_kind(kind_vertical_thumb) : nullptr;
    return t ? t->position_y : -1.0f;
}

struct user {
    size s;
    std::string& failures;
    gui_events::pusher in{};

    user(size at, std::string& f) : s(at), failures(f) {
        in.w = s.w;
        in.h = s.h;
        in.window_id = SDL_GetWindowID(plat::sdl_window(main_window));
    }
    // The waiting messages to the window procedure, then a frame.
    void settle() {
        gui_events::take_messages();
        main_loop.run_frames(1);
    }
    void move(float gx, float gy) {
        in.move(gx, gy);
        settle();
    }
    void click(float gx, float gy) {
        in.move(gx, gy);
        settle();
        in.click(gx, gy);
        settle();
    }
    void click_rect(const gui_window* w, const gui_rect* r) {
        if (!w || !r) {
            failures += at_size(s) + ": nothing to click\n";
            return;
        }
        float gx = 0, gy = 0;
        centre(w, r, gx, gy);
        click(gx, gy);
    }
    void drag(float x1, float y1, float x2, float y2, uint8_t button = SDL_BUTTON_LEFT) {
        in.move(x1, y1);
        in.button(x1, y1, true, button);
        for (int i = 1; i <= 6; ++i) {
            const float t = static_cast<float>(i) / 6.0f;
            in.move(x1 + (x2 - x1) * t, y1 + (y2 - y1) * t);
            settle();
        }
        in.button(x2, y2, false, button);
        settle();
    }
    void wheel(float gx, float gy, int steps) {
        in.move(gx, gy);
        settle();
        in.wheel(steps);
        gui_events::take_messages();
    }
    void key(SDL_Scancode sc) {
        in.press_key(sc);
        gui_events::take_messages();
    }
    void type(const char* text) {
        for (const char* c = text; *c; ++c) {
            in.press_key(static_cast<SDL_Scancode>(SDL_SCANCODE_A + (*c - 'a')));
            const char one[2] = {*c, 0};
            in.text(one);
        }
        gui_events::take_messages();
    }
    // Until the condition holds, a generous number of frames at most.
    template <typename Done>
    bool until(Done&& done) {
        return main_loop.run_until(done, 600);
    }
    // Until the window of the handler shows, faded in (a window opened on
    // the start screen fades in over frames, the faster the slower they
    // come), then the frame that draws it whole where the pointer will
    // look for it.
    gui_window* opened(dialog_handler h) {
        const bool shown = until([h] {
            const gui_window* w = shown_window(h);
            return w && w->alpha >= 255.0f;
        });
        main_loop.run_frames(1);
        return shown ? shown_window(h) : nullptr;
    }
    int failed = 0;
    void check(bool held, const std::string& what) {
        if (held)
            return;
        failures += at_size(s) + ": " + what + "\n";
        shot(s, "failed-" + std::to_string(++failed));
    }
};

// The program's window at the size: one as large as the screen or larger
// is made the screen's size, so it is set to the size after, as a user
// drags it.
bool open_window_at(const size& s, std::string& failures) {
    if (!program_test::open_window("input", s.w, s.h, failures))
        return false;
    if (static_cast<int>(d3d_device->get_viewport().width) != s.w ||
        static_cast<int>(d3d_device->get_viewport().height) != s.h) {
        plat::window_set_rect(main_window, 0, 0, s.w, s.h, true);
        on_window_resized();
    }
    const gfx::viewport& vp = d3d_device->get_viewport();
    if (static_cast<int>(vp.width) == s.w && static_cast<int>(vp.height) == s.h)
        return true;
    failures += at_size(s) + ": the view is " + std::to_string(vp.width) + " x " + std::to_string(vp.height) + "\n";
    return false;
}

// ---- the start screen

bool open_start_screen(const size& s, std::string& failures) {
    // The news from a local port where nothing answers, never from outside.
    plat::copy_bounded(news_page_url, "http://127.0.0.1:9/qx_news.htm");
    if (!open_window_at(s, failures))
        return false;
    program_test::prepare_loop(false);
    program_test::show_start_screen({register_boat_dialogs, register_settings_dialogs});
    // Until the start screen shows its picture buttons in a drawn frame.
    const uint64_t before = frames_presented.load();
    if (main_loop.run_until(
            [before] {
                return frames_presented.load() > before && nth_rect(&gui_root, kind_picture_button, 3) != nullptr;
            },
            600))
        return true;
    failures += at_size(s) + ": no start screen\n";
    return false;
}

// The setup group (picture button 3): the Video window, and the text
// buttons "Video", "Sound", "Joystick", "Graphics" beneath it.
void start_screen_presses(user& u) {
    gui_rect* setup = nth_rect(&gui_root, kind_picture_button, 2);
    u.click_rect(&gui_root, setup);
    gui_window* video = u.opened(video_dialog);
    u.check(video != nullptr, "no video window");
    gui_rect* sound_button = find_text(&gui_root, "Sound", kind_text_button);
    gui_rect* news_box = find_text(video, "Show The News", kind_latching_button);
    gui_rect* screen_mode = find_text(video, "Screen Mode", kind_label);
    if (!video || !sound_button || !sound_button->flag(flag_shown) || !news_box || !screen_mode) {
        u.failures += at_size(u.s) + ": no video window over the setup buttons\n";
        return;
    }
    float bx = 0, by = 0;
    centre(&gui_root, sound_button, bx, by);

    // The window's caption dragged so that its "Screen Mode" label (no
    // control) lies over the "Sound" button, which shows faintly through.
    const gui_rect* caption = video->find_rect_by_kind(kind_caption);
    float cx = 0, cy = 0, lx = 0, ly = 0;
    centre(video, caption, cx, cy);
    centre(video, screen_mode, lx, ly);
    u.drag(cx, cy, cx + bx - lx, cy + by - ly);
    centre(video, screen_mode, lx, ly);
    u.check(std::fabs(lx - bx) < 0.02f && std::fabs(ly - by) < 0.02f, "the window did not follow its caption");
    u.check(drawn_at(u.s, video, bx, by), "the video window is not drawn over the Sound button");
    const std::vector<bool> before = boxes(video);
    const bool news_on = find_text(&gui_root, "Check The News")->flag(flag_on);

    // Hovering there does not light the button up through the window.
    u.move(bx + 0.3f, by + 0.3f);
    const std::vector<uint32_t> away = program_test::redraw();
    u.move(bx, by);
    const std::vector<uint32_t> over = program_test::redraw();
    shot(u.s, "start-hover-over-label");
    int px = 0, py = 0;
    gui_events::gui_to_pixel(bx - 0.08f, by, u.s.w, u.s.h, px, py);
    const size_t at = static_cast<size_t>(py) * static_cast<size_t>(u.s.w) + static_cast<size_t>(px);
    u.check(away.size() > at && over.size() > at && program_test::colour_distance(away[at], over[at]) <= 8,
            "the Sound button lights up under the video window");

    // A press there: the label's window comes first, nothing beneath acts.
    u.click(bx, by);
    u.check(shown_window(sound_dialog) == nullptr, "a press on the video window opened the sound window");
    u.check(gui_root.last_window() == video, "the video window is no longer on top");
    u.check(boxes(video) == before, "a press on a label changed a check box");
    u.check(find_text(&gui_root, "Check The News")->flag(flag_on) == news_on, "the news button changed");

    if (shown_window(video_dialog) != video) {
        u.failures += at_size(u.s) + ": the video window went away\n";
        return;
    }
    // The check box "Show The News" over the button: the press is the box's.
    float nx = 0, ny = 0;
    centre(video, news_box, nx, ny);
    centre(video, caption, cx, cy);
    u.drag(cx, cy, cx + bx - nx, cy + by - ny);
    u.check(drawn_at(u.s, video, bx, by), "the check box is not drawn over the Sound button");
    const bool box_was = news_box->flag(flag_on);
    u.click(bx, by);
    shot(u.s, "start-check-box-over-button");
    u.check(news_box->flag(flag_on) != box_was, "the check box over the Sound button did not take the press");
    u.check(shown_window(sound_dialog) == nullptr, "a press on the check box opened the sound window");
    u.check(find_text(&gui_root, "Check The News")->flag(flag_on) == news_on, "the news button changed");

    if (shown_window(video_dialog) != video) {
        u.failures += at_size(u.s) + ": the video window went away\n";
        return;
    }
    // With the window closed the same button opens its window.
    u.click_rect(video, video->find_rect_by_kind(kind_close_button));
    u.check(!video->visible, "the close button did not close the video window");
    u.click(bx, by);
    u.check(u.until([] { return shown_window(sound_dialog) != nullptr; }),
            "the Sound button with the window closed did not open its window");
    if (gui_window* sound = shown_window(sound_dialog))
        u.click_rect(sound, sound->find_rect_by_kind(kind_close_button));
}

// The help group (picture button 4): the keys card scrolls under the
// wheel, and takes no key focus from it.
void start_screen_wheel(user& u) {
    u.click_rect(&gui_root, nth_rect(&gui_root, kind_picture_button, 3));
    gui_window* card = u.opened(keys_dialog);
    u.check(card != nullptr, "no keys card");
    gui_window* view = card ? card->find_window_by_style(style_text_view) : nullptr;
    const gui_rect* area = view ? view->find_rect_by_kind(kind_text_area) : nullptr;
    if (!area) {
        u.failures += at_size(u.s) + ": no keys card text\n";
        return;
    }
    float gx = 0, gy = 0;
    centre(view, area, gx, gy);
    const float top = thumb_at(view);
    u.wheel(gx, gy, -2);
    shot(u.s, "start-keys-card-wheel");
    u.check(thumb_at(view) < top, "the wheel over the keys card did not scroll it");
    u.check(!gui_input.key_focus, "the wheel gave the card the key focus");
    u.wheel(gx, gy, 2);
    u.check(thumb_at(view) == top, "the wheel back did not scroll the card back");
}

void start_screen_input(std::string& failures, const size& s) {
    if (!open_start_screen(s, failures))
        return;
    user u(s, failures);
    start_screen_presses(u);
    start_screen_wheel(u);
    shutdown_news();
    program_test::close_program();
}

// ---- in a cruise

// The Demo off the Isle at noon under the menu bar, in the chase view.
bool open_cruise(const size& s, std::string& failures) {
    if (!open_window_at(s, failures))
        return false;
    gui_root.init();
    register_weather_dialogs();
    register_boat_dialogs();
    install_status_world();
    program_test::prepare_loop(false);
    program_test::select_start({});
    if (!scene.start_sailing())
        return false;
    gui_root.set_handler(menu_bar_dialog);
    messages_enabled = true;
    time_scale = 1.0f;
    time_of_day = 12.0f;
    scene.place_view(false);
    // A simulated second of the cruise before the user acts: the chase
    // camera settles behind the boat.
    main_loop.run_seconds(1.0f);
    return scene.own_boat != nullptr;
}

// A point of the 3D view away from the windows and the boat: the sky at the
// top right, below the menu bar.
void sky_point(const size& s, float& gx, float& gy) {
    gx = 0.8f * s.w / 640.0f;
    gy = 0.6f * s.h / 480.0f;
}

// The keys card over the 3D view: the wheel scrolls the card and not the
// camera; a press and drags on it move neither the camera nor the view;
// the same away from it move them.
void cruise_pointer(user& u) {
    u.key(SDL_SCANCODE_K);
    gui_window* card = u.opened(keys_dialog);
    u.check(card != nullptr, "K did not open the keys card");
    gui_window* view = card ? card->find_window_by_style(style_text_view) : nullptr;
    const gui_rect* area = view ? view->find_rect_by_kind(kind_text_area) : nullptr;
    if (!area) {
        u.failures += at_size(u.s) + ": no keys card text\n";
        return;
    }
    float gx = 0, gy = 0;
    centre(view, area, gx, gy);
    u.check(drawn_at(u.s, card, gx, gy), "the keys card is not drawn where its text is");
    float sx = 0, sy = 0;
    sky_point(u.s, sx, sy);
    u.check(!drawn_at(u.s, card, sx, sy), "the keys card covers the sky point");

    // The wheel over the card: the card scrolls, the camera stays.
    main_camera.move_steps[2] = main_camera.move_steps[3] = 0.0f;
    const float distance = main_camera.orbit_distance;
    const float top = thumb_at(view);
    u.wheel(gx, gy, -3);
    u.check(thumb_at(view) < top, "the wheel over the keys card did not scroll it");
    u.check(main_camera.move_steps[2] == 0.0f && main_camera.move_steps[3] == 0.0f,
            "the wheel over the keys card moved the camera");
    // The camera takes its steps into its distance in every frame it
    // draws: the frame after the wheel would show a wrong one.
    u.settle();
    shot(u.s, "cruise-keys-card-wheel");
    u.check(main_camera.orbit_distance == distance, "the camera's distance changed under the keys card");
    // Over the sky the same wheel moves the camera: its step at once,
    // its distance in the frames that follow.
    u.wheel(sx, sy, -3);
    u.check(main_camera.move_steps[2] != 0.0f, "the wheel over the sky gave the camera no step");
    u.check(u.until([distance] { return main_camera.orbit_distance != distance; }),
            "the wheel over the sky did not move the camera");

    // A left drag over the card: no camera flight, no steering.
    const float yaw = mouse.view_yaw, pitch = mouse.view_pitch;
    main_camera.move_steps[2] = 0.0f;
    const float distance2 = main_camera.orbit_distance;
    u.drag(gx, gy, gx, gy - 0.3f);
    u.check(main_camera.move_steps[2] == 0.0f && main_camera.orbit_distance == distance2,
            "a left drag over the keys card moved the camera");
    u.check(mouse.steering_x == 0.0f && mouse.steering_y == 0.0f, "a left drag over the keys card steered");
    // A right drag over the card: the view does not turn.
    u.drag(gx, gy, gx + 0.4f, gy, SDL_BUTTON_RIGHT);
    u.check(mouse.view_yaw == yaw && mouse.view_pitch == pitch, "a right drag over the keys card turned the view");
    u.check(shown_window(keys_dialog) == card, "the keys card went away");
    // The same right drag over the sky turns it.
    u.drag(sx, sy, sx - 0.4f, sy, SDL_BUTTON_RIGHT);
    u.check(mouse.view_yaw != yaw, "a right drag over the sky did not turn the view");
    u.key(SDL_SCANCODE_KP_5);  // look ahead again
    u.key(SDL_SCANCODE_K);
}

// The boat selection's list with the key focus: its arrows, and its
// type-ahead keys while the pointer is on its window, are the list's, not
// the helm's or the boat's.
void cruise_focused_list(user& u) {
    boat* b = scene.own_boat;
    u.key(SDL_SCANCODE_B);
    gui_window* w = u.opened(select_boat_dialog);
    u.check(w != nullptr, "B did not open the boats");
    gui_window* list = w ? w->find_window_by_style_first(style_list) : nullptr;
    const gui_rect* item = list ? nth_rect(list, kind_list_item, 0) : nullptr;
    if (!item || !b) {
        u.failures += at_size(u.s) + ": no boat list\n";
        return;
    }
    u.click_rect(list, item);
    u.check(gui_input.key_focus && gui_input.focus_window == list, "the pressed list has no key focus");
    const float rudder = b->rudder_input;
    const uint8_t pilot = b->auto_pilot;
    const int32_t chosen = list->get_selected_index();
    u.key(SDL_SCANCODE_DOWN);
    // The arrow that would turn the helm away from the stop it is nearer.
    u.key(rudder > 0.0f ? SDL_SCANCODE_LEFT : SDL_SCANCODE_RIGHT);
    u.check(b->rudder_input == rudder, "arrows on the focused list moved the helm");
    u.key(SDL_SCANCODE_A);
    u.check(b->auto_pilot == pilot, "type-ahead on the focused list switched the autopilot");
    u.check(list->count_items() < 2 || list->get_selected_index() != chosen || chosen != 0,
            "the focused list did not take its arrows");
    // With the pointer over the sea the letters are the program's again: B
    // closes the boats window.
    float sx = 0, sy = 0;
    sky_point(u.s, sx, sy);
    u.move(sx, sy);
    u.key(SDL_SCANCODE_B);
    u.check(!gui_root.is_open(select_boat_dialog), "B with the pointer over the sea did not close the boats");
}

// A text field: what is typed there is the field's alone.
void cruise_typing(user& u) {
    boat* b = scene.own_boat;
    // "Program > Save": the menu's title at the top left, then its item.
    const float mx = -gui_scale_x + 0.12f, my = gui_scale_y - 0.04f;
    u.move(mx, my);
    u.click(mx, my);
    gui_window* pull = gui_root.child_count > 0 ? gui_root.children[0] : nullptr;
    if (pull && pull->style == style_pull_down)
        u.click_rect(pull, find_text(pull, "Save", kind_menu_item));
    gui_window* save = u.opened(save_cruise_dialog);
    u.check(save != nullptr, "no save window");
    gui_rect* name = save ? find_text(save, "Type here", kind_long_text) : nullptr;
    if (!name || !b) {
        u.failures += at_size(u.s) + ": no name field\n";
        return;
    }
    u.click_rect(save, name);
    u.check(gui_input.text_entry == 1, "the name field does not take typing");
    const float rudder = b->rudder_input, throttle = b->throttle;
    const uint8_t pilot = b->auto_pilot, sail = b->auto_sail;
    const float yaw = mouse.view_yaw;
    const uint8_t joystick = options.joystick_enabled;
    const int32_t panel = open_panel;
    // Each key checked where it would act, before another could undo it
    // (the autopilot's switch centres the helm).
    u.type("ajps");
    u.check(std::strstr(name->text, "ajps") != nullptr, "the field did not take the letters");
    u.check(b->auto_pilot == pilot && b->auto_sail == sail, "keys typed into the field switched the autopilot");
    u.check(options.joystick_enabled == joystick && open_panel == panel, "letters typed into the field acted");
    u.key(b->rudder_input > 0.0f ? SDL_SCANCODE_LEFT : SDL_SCANCODE_RIGHT);
    u.check(b->rudder_input == rudder, "an arrow typed into the field moved the helm");
    u.key(SDL_SCANCODE_KP_PLUS);
    u.check(b->throttle == throttle, "the keypad's + typed into the field opened the throttle");
    u.key(SDL_SCANCODE_KP_4);
    u.check(mouse.view_yaw == yaw, "the keypad typed into the field turned the view");
    shot(u.s, "cruise-typing");
    // Escape ends the typing; the window stays until the next Escape.
    u.key(SDL_SCANCODE_ESCAPE);
    u.check(!gui_input.text_entry && shown_window(save_cruise_dialog) == save,
            "Escape in the field did more than end the typing");
    u.key(SDL_SCANCODE_ESCAPE);
    u.check(!gui_root.is_open(save_cruise_dialog), "the second Escape did not close the save window");
    // Out of the field the same keys are the boat's.
    u.key(SDL_SCANCODE_LEFT);
    u.check(b->rudder_input != rudder, "Left out of the field did not move the helm");
}

// The chat line: Escape closes it and nothing else; Enter sends the line
// and reaches no window behind it.
void cruise_chat(user& u) {
    u.key(SDL_SCANCODE_Q);
    u.check(gui_root.is_open(quit_dialog), "Q did not ask to quit");
    u.key(SDL_SCANCODE_F9);
    u.check(chat_mode && gui_input.text_entry, "F9 did not open the chat line");
    u.type("ahoy");
    u.in.press_key(SDL_SCANCODE_RETURN);
    gui_events::take_messages();
    u.check(!program_quitting(), "Enter in the chat line answered the quit question");
    u.check(u.until([] { return std::strstr(message_log[0], "ahoy") != nullptr; }),
            "Enter did not send the chat line");
    u.check(gui_root.is_open(quit_dialog) && chat_mode, "Enter in the chat line closed a window");
    u.key(SDL_SCANCODE_ESCAPE);
    u.check(!chat_mode && !gui_input.text_entry, "Escape did not close the chat line");
    u.check(gui_root.is_open(quit_dialog), "Escape closed the quit question with the chat line");
    u.key(SDL_SCANCODE_ESCAPE);
    u.check(!gui_root.is_open(quit_dialog), "the next Escape did not close the quit question");
    // With no window and no chat line, Escape asks to quit.
    u.key(SDL_SCANCODE_ESCAPE);
    u.check(gui_root.is_open(quit_dialog), "Escape with nothing open did not ask to quit");
    u.key(SDL_SCANCODE_ESCAPE);
    // A press on the 3D view leaves the chat line showing but not typing,
    // and Escape still closes it, not asking to quit. (The chat key after
    // Escape first hides the message log the chat line left.)
    for (int i = 0; i < 2 && !chat_mode; ++i)
        u.key(SDL_SCANCODE_F9);
    u.check(chat_mode && gui_input.text_entry, "F9 did not open the chat line again");
    float sx = 0, sy = 0;
    sky_point(u.s, sx, sy);
    u.click(sx, sy);
    u.check(chat_mode && !gui_input.text_entry, "a press on the view closed the chat line");
    u.key(SDL_SCANCODE_ESCAPE);
    u.check(!chat_mode, "Escape did not close the chat line after a press on the view");
    u.check(!gui_root.is_open(quit_dialog), "Escape with the chat line showing asked to quit");
}

void cruise_input(std::string& failures, const size& s) {
    if (!open_cruise(s, failures)) {
        failures += at_size(s) + ": the cruise did not start\n";
        return;
    }
    user u(s, failures);
    cruise_pointer(u);
    cruise_focused_list(u);
    cruise_typing(u);
    cruise_chat(u);
    program_test::close_program();
}

}  // namespace

TEST(TopWindowInput, OnTheStartScreenOnlyTheTopWindowTakesPressesHoverAndTheWheel) {
    for (const size& s : sizes)
        EXPECT_EQ(program_test::run_in_folder({"boats/Demo", "scenery/Isle", "models", "sounds"},
                                              [&](std::string& f) { start_screen_input(f, s); }, true),
                  "")
            << at_size(s);
}

TEST(TopWindowInput, InACruiseWindowsKeepTheirPressesDragsWheelAndKeys) {
    for (const size& s : sizes)
        EXPECT_EQ(program_test::run_in_folder({"boats/Demo", "scenery/Isle", "models", "sounds", "weapons"},
                                              [&](std::string& f) { cruise_input(f, s); }, true),
                  "")
            << at_size(s);
}
