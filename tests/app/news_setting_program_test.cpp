// "Check The News" on the start screen and "Show The News" in the video
// window are one setting, end to end through the program's loop: unticking
// either unticks the other, at once where both are on the screen, and the
// settings file keeps it for the next start. Every input is a mouse event
// pushed through SDL's queue; each run in a child process so that the
// program's globals start clean, the two runs in one folder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/app.h"
#include "app/boat_dialogs.h"
#include "app/settings.h"
#include "app/settings_dialogs.h"
#include "core/options.h"
#include "gui/gui.h"
#include "platform/text.h"
#include "tests/support/gui_events.h"
#include "tests/support/pointer_user.h"
#include "tests/support/program.h"
#include "tests/support/temp_dir.h"
#include "windows/news.h"
#include "windows/start_screen.h"

namespace {

program_test::loop main_loop{program_test::on_quit::stop};

using program_test::find_text;
using program_test::shown_window;

bool ticked(const gui_window* w, const char* text) {
    const gui_rect* r = find_text(w, text);
    return r && r->flag(flag_on);
}

// As start-up does: the settings file, the window, the start screen. The
// news (on in the default settings) from a local port where nothing
// answers, never from outside.
bool start_program(std::string& failures) {
    load_settings(settings_file_name);
    plat::copy_bounded(news_page_url, "http://127.0.0.1:9/qx_news.htm");
    if (!program_test::open_window("news", 640, 480, failures))
        return false;
    program_test::prepare_loop(false);
    program_test::show_start_screen({register_boat_dialogs, register_settings_dialogs});
    main_loop.run_frames(3);
    return true;
}

void end_program() {
    shutdown_news();
    program_test::close_program([] { save_settings(settings_file_name); });
}

// The start screen's news button, clicked at its end away from the video
// window, which opens over the screen's middle.
void click_news_button(program_test::pointer_user& s) {
    const gui_rect* b = find_text(&gui_root, "Check The News");
    if (!b) {
        s.failures += "no news button\n";
        return;
    }
    float gx = 0, gy = 0;
    program_test::to_gui(&gui_root, b->x2 - 0.05f, (b->y1 + b->y2) / 2, gx, gy);
    s.in.move(gx, gy);
    main_loop.run_frames(2);
    s.in.click(gx, gy);
    main_loop.run_frames(3);
}

// "Options" opens the video window.
gui_window* open_video(program_test::pointer_user& s) {
    int seen = 0;
    for (int32_t k = 1; k <= gui_root.rect_count; ++k)
        if (gui_root.rect_at(k)->kind == kind_picture_button && seen++ == 2)
            s.click_rect(&gui_root, gui_root.rect_at(k));
    main_loop.run_until([] { return shown_window(video_dialog) != nullptr; });
    return shown_window(video_dialog);
}

void untick_both_ways(std::string& failures) {
    if (!start_program(failures))
        return;
    program_test::pointer_user s{main_loop, failures};
    CHECK(options.show_the_news == 1);
    CHECK(ticked(&gui_root, "Check The News"));

    // The video window's box unticked and accepted: the start screen's
    // button follows.
    gui_window* video = open_video(s);
    CHECK(video != nullptr);
    CHECK(ticked(video, "Show The News"));
    s.click_text(video, "Show The News");
    CHECK(main_loop.run_until([&] { return !ticked(video, "Show The News"); }));
    CHECK(ticked(&gui_root, "Check The News"));  // a choice until "Accept"
    s.click_text(video, "Accept");
    CHECK(main_loop.run_until([] { return shown_window(video_dialog) == nullptr; }));
    CHECK(options.show_the_news == 0);
    CHECK(!ticked(&gui_root, "Check The News"));

    // The start screen's button ticked and unticked while the video window
    // is open: its box follows each time.
    video = open_video(s);
    CHECK(video && !ticked(video, "Show The News"));
    click_news_button(s);
    CHECK(main_loop.run_until([] { return options.show_the_news == 1; }));
    CHECK(ticked(&gui_root, "Check The News"));
    CHECK(video && ticked(video, "Show The News"));
    click_news_button(s);
    CHECK(main_loop.run_until([] { return options.show_the_news == 0; }));
    CHECK(video && !ticked(video, "Show The News"));
    // "Accept" keeps what both show.
    if (video)
        s.click_text(video, "Accept");
    CHECK(main_loop.run_until([] { return shown_window(video_dialog) == nullptr; }));
    CHECK(options.show_the_news == 0);
    CHECK(!ticked(&gui_root, "Check The News"));
    end_program();
}

void find_it_off(std::string& failures) {
    if (!start_program(failures))
        return;
    program_test::pointer_user s{main_loop, failures};
    CHECK(options.show_the_news == 0);
    CHECK(!ticked(&gui_root, "Check The News"));
    gui_window* video = open_video(s);
    CHECK(video && !ticked(video, "Show The News"));
    end_program();
}

TEST(NewsSetting, CheckTheNewsAndShowTheNewsAreOneSetting) {
    testing_support::temp_dir d;
    program_test::copy_content(d, {"boats/Demo", "scenery/Isle", "models", "sounds"});
    EXPECT_EQ(program_test::run_in(d, untick_both_ways, true), "");
    // The settings file keeps it: value 184 is off.
    const std::vector<std::string> lines = testing_support::lines_of(d.read("qx.ini"));
    ASSERT_GT(lines.size(), 184u);
    EXPECT_EQ(lines[184], "0");
    EXPECT_EQ(program_test::run_in(d, find_it_off, true), "");
}

}  // namespace
