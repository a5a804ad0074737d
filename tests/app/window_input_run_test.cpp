// Window input through the program's loop: SDL events reach the windows
// through the window procedure and the mouse's hand-off, frames are drawn
// by run_frame.
#include <gtest/gtest.h>

#include <string>

#include "app/app.h"
#include "graphics/d3d_app.h"
#include "graphics/texture_cache.h"
#include "gui/gui.h"
#include "platform/window.h"
#include "tests/support/gui_events.h"
#include "tests/support/program.h"

namespace {

// A dialog with a list of three items and a text field.
int32_t run_dialog(gui_window* w, int32_t message) {
    if (message != msg_build)
        return 0;
    w->create(-0.6f, -0.6f, 0.6f, 0.6f, style_dialog, true);
    w->set_caption("Run");
    gui_window* list = w->add_window();
    list->create(-0.55f, -0.2f, 0.0f, 0.4f, style_list, true);
    for (const char* t : {"Alpha", "Bravo", "Charlie"})
        list->add_list_item(t);
    gui_rect* field = w->add_rect();
    field->set(0.05f, -0.3f, 0.55f, -0.2f, kind_long_text);
    return 1;
}

struct WindowInputRun : testing::Test {
    gui_events::pusher input;
    gui_window* dialog = nullptr;

    void SetUp() override {
        std::string failures;
        ASSERT_TRUE(program_test::open_window("input", 640, 480, failures)) << failures;
        gui_root.init();
        gui_root.clear();
        gui_root.handler = nullptr;
        gui_root.style = style_menu_bar;
        gui_root.visible = 1;
        gui_root.open_dialog(run_dialog);
        dialog = gui_root.last_window();
        app_minimized = false;
        start_screen_up = true;
        frame_sleep_ms = 0;
        messages_enabled = true;
        frame();
    }
    void TearDown() override {
        gui_root.clear();
        clear_gui_input();
        release_texture(&gui_splash_texture);
        program_test::close_program();
        plat::video_shutdown();
    }
    static void frame() { gui_events::pump([] { run_frame(); }); }
};

TEST_F(WindowInputRun, ScriptedSession) {
    ASSERT_NE(dialog, nullptr);
    // Drag by the caption.
    input.drag(0.0f, 0.56f, 0.2f, 0.46f);
    frame();
    EXPECT_NEAR(dialog->own.m[3][0], 0.2f, 0.01f);
    EXPECT_NEAR(dialog->own.m[3][1], -0.1f, 0.01f);
    // An edge sets the west-east cursor; away from it the arrow returns.
    input.move(0.2f - 0.6f, 0.0f);
    frame();
    EXPECT_EQ(plat::current_cursor(), plat::cursor_kind::size_we);
    input.move(-0.95f, 0.9f);
    frame();
    EXPECT_EQ(plat::current_cursor(), plat::cursor_kind::arrow);
    // Typing into the field: the 121st character is refused.
    input.click(0.2f + 0.3f, -0.1f - 0.25f);
    frame();
    ASSERT_TRUE(gui_input.text_entry);
    input.text(std::string(125, 'k').c_str());
    frame();
    gui_rect* field = dialog->find_rect_by_kind(kind_long_text);
    EXPECT_EQ(std::string(field->text), std::string(120, 'k'));
    input.press_key(SDL_SCANCODE_BACKSPACE);
    frame();
    EXPECT_EQ(std::string(field->text).size(), 119u);
    // The wheel does nothing without focus.
    gui_window* list = dialog->window_at(1);
    input.wheel(-1);
    frame();
    EXPECT_EQ(list->get_selected_index(), -1);
    // A click on the first item focuses the list; the wheel and the keys
    // move the choice; Enter clicks it and ends the focus.
    input.click(0.2f - 0.3f, -0.1f + 0.35f);
    frame();
    ASSERT_TRUE(gui_input.key_focus);
    EXPECT_EQ(list->get_selected_index(), 0);
    input.wheel(-1);
    frame();
    EXPECT_EQ(list->get_selected_index(), 1);
    input.press_key(SDL_SCANCODE_DOWN);
    frame();
    EXPECT_EQ(list->get_selected_index(), 2);
    input.press_key(SDL_SCANCODE_RETURN);
    frame();
    EXPECT_FALSE(gui_input.key_focus);
    EXPECT_STREQ(list->get_selected_text(), "Charlie");
}

}  // namespace
