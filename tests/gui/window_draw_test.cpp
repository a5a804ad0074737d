#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/app.h"
#include "core/options.h"
#include "gui/draw2d.h"
#include "tests/gui/gui_frame.h"
#include "tests/gui/test_dialog.h"
#include "windows/start_screen.h"

using namespace gui_test;

namespace {

int draw_messages = 0;
// Custom drawing: a red square over the window's middle.
int32_t red_square(gui_window* w, int32_t m) {
    if (m == msg_draw) {
        ++draw_messages;
        fill_rect_solid(-0.2f, -0.2f, 0.2f, 0.2f, 0xFFFF0000);
    }
    return 0;
}

struct WindowDraw : testing::Test {
    static void SetUpTestSuite() { ASSERT_TRUE(open_gui_device(640, 480)); }
    static void TearDownTestSuite() {
        gui_root.clear();
        close_gui_device();
    }
    void SetUp() override {
        smoothed_step = 0.1f;
        draw_messages = 0;
        wireframe = 0;
        gui_root.clear();
        gui_root.handler = nullptr;
        gui_root.style = style_menu_bar;
        gui_root.visible = 1;
        gui_root.framed = 1;
        gui_root.alpha = 255;
    }
    static void frame() {
        device_clear(gfx::clear_target | gfx::clear_zbuffer, 0xFF000000, 1.0f, 0);
        set_render_states(true);
        render_gui(&gui_root);
    }
};

std::string golden_path() { return std::string(QX_SOURCE_DIR) + "/tests/gui/golden/toolkit_640x480.png"; }

}  // namespace

// A fading-in window reaches 255 after 0.5 s of frame time and stays.
TEST_F(WindowDraw, FadeInTimeline) {
    gui_window* w = gui_root.add_window();
    w->create(-0.5f, -0.5f, 0.5f, 0.5f, style_dialog, true);
    w->alpha = 0;
    w->fading_in = 1;
    const float want[] = {51.2f, 102.4f, 153.6f, 204.8f, 255.0f, 255.0f, 255.0f};
    for (float a : want) {
        frame();
        EXPECT_NEAR(w->alpha, a, 0.01f);
    }
}

// An auto-hide window stays while its rect is under the pointer, shows
// one second after the pointer leaves, fades over the next, is gone after
// two, and is back at full alpha once the pointer returns.
TEST_F(WindowDraw, AutoHideTimeline) {
    gui_window* w = gui_root.add_window();
    w->create(-0.5f, -0.5f, 0.5f, 0.5f, style_dialog, true);
    w->auto_hide = 1;
    w->handler = red_square;
    w->custom_draw = 1;
    smoothed_step = 0.25f;
    w->hovered_rect_number = 1;
    for (int i = 0; i < 12; ++i)
        frame();
    EXPECT_EQ(w->alpha, 255.0f);
    EXPECT_EQ(draw_messages, 12);
    w->hovered_rect_number = 0;
    const float want[] = {255, 255, 255, 255, 191.25f, 127.5f, 63.75f, 0};  // counter 0.25 .. 2.0
    for (float a : want) {
        frame();
        EXPECT_NEAR(w->alpha, a, 0.01f);
    }
    EXPECT_EQ(draw_messages, 20);
    frame();  // 2.25: not drawn at all
    EXPECT_EQ(draw_messages, 20);
    EXPECT_TRUE(near_rgb(read_frame().gui(0, 0), 0, 0, 0));
    for (int i = 0; i < 20; ++i)
        frame();
    EXPECT_EQ(w->fade_counter, 5.0f);
    w->hovered_rect_number = 2;
    frame();
    EXPECT_EQ(w->alpha, 255.0f);
    EXPECT_EQ(draw_messages, 21);
    EXPECT_TRUE(near_rgb(read_frame().gui(0, 0), 255, 0, 0));
}

// An active text entry shows its cursor for half of each second.
TEST_F(WindowDraw, TextEntryCursorBlinks) {
    gui_window* w = gui_root.add_window();
    w->create(-0.5f, -0.5f, 0.5f, 0.5f, style_none, false);
    gui_rect* r = w->add_rect();
    r->set(-0.4f, -0.1f, 0.4f, 0.1f, kind_long_text);
    r->set_text("AB");
    r->face = {255, 255, 255, 255};
    w->selected_number = 1;
    auto dark = [&] {
        frame_pixels f = read_frame();
        int n = 0;
        for (int y = f.gui_y(0.1f); y < f.gui_y(-0.1f); ++y)
            for (int x = f.gui_x(-0.39f); x < f.gui_x(0.39f); ++x)
                n += channel(f.at(x, y), 8) < 100;
        return n;
    };
    // The timer starts at 1 and falls by the frame time: shown while it
    // lies in [0, 0.5).
    const bool shown[] = {false, false, false, false, true, true, true, true, true, false, false};
    int with = 0, without = 0;
    for (bool s : shown) {
        frame();
        const bool in_half = r->second_factor >= 0 && r->second_factor < 0.5f;
        EXPECT_EQ(in_half, s) << r->second_factor;
        (s ? with : without) = dark();
    }
    EXPECT_GT(with, without);  // the underscore's pixels
    // Not active: no cursor, the timer rests.
    w->selected_number = 0;
    const float rest = r->second_factor;
    frame();
    EXPECT_EQ(r->second_factor, rest);
}

// A rect's face never takes more than its window's alpha; its frame keeps
// its own alpha.
TEST_F(WindowDraw, FaceAlphaCappedByWindowAlpha) {
    gui_window* w = gui_root.add_window();
    w->create(-0.5f, -0.5f, 0.5f, 0.5f, style_none, false);
    w->framed = 1;
    w->alpha = 100;
    gui_rect* r = w->add_rect();
    r->set(-0.4f, -0.4f, 0.4f, 0.4f, kind_plain);
    r->face = {255, 255, 255, 255};
    r->text_colour = {0, 0, 255, 255};
    frame();
    frame_pixels f = read_frame();
    EXPECT_TRUE(near_rgb(f.gui(0, 0), 100, 100, 100)) << std::hex << f.gui(0, 0);
    // The outline along x1, fully blue.
    bool blue = false;
    for (int dx = -2; dx <= 2; ++dx)
        blue = blue || near_rgb(f.at(f.gui_x(-0.4f) + dx, f.gui_y(0)), 0, 0, 255);
    EXPECT_TRUE(blue);
}

// A marker lies above the window's children and its own drawing.
TEST_F(WindowDraw, MarkerDrawnOnTop) {
    gui_window* w = gui_root.add_window();
    w->create(-0.5f, -0.5f, 0.5f, 0.5f, style_none, false);
    w->handler = red_square;
    w->custom_draw = 1;
    gui_rect* m = w->add_rect();
    m->set(-0.3f, -0.3f, 0.3f, 0.3f, kind_marker);
    m->text_colour = {0, 255, 0, 255};
    gui_window* child = w->add_window();
    child->create(-0.4f, -0.4f, 0.4f, 0.4f, style_none, false);
    child->add_rect()->set(-0.4f, -0.4f, 0.4f, 0.4f, kind_plain);
    frame();
    frame_pixels f = read_frame();
    // The crosshair's vertical line through the centre, over the red square.
    int green = 0;
    for (int dx = -2; dx <= 2; ++dx)
        green += near_rgb(f.at(f.gui_x(0) + dx, f.gui_y(0.1f)), 0, 255, 0);
    EXPECT_GE(green, 1);
    EXPECT_TRUE(near_rgb(f.gui(0.1f, 0.1f), 255, 0, 0));   // the own drawing over the child
    EXPECT_TRUE(near_rgb(f.gui(0.35f, 0.35f), 225, 225, 225));  // the child
}

// A hidden root leaves the device and the frame untouched.
TEST_F(WindowDraw, HiddenRootLeavesDeviceUntouched) {
    gui_root.add_window()->create(-0.5f, -0.5f, 0.5f, 0.5f, style_dialog, true);
    device_clear(gfx::clear_target | gfx::clear_zbuffer, 0xFF123456, 1.0f, 0);
    set_render_states(true);
    gfx::device* d = d3d_device;
    mat4 view_before;
    d->get_transform(gfx::ts_view, view_before);
    const uint32_t states[] = {gfx::rs_cullmode, gfx::rs_zenable, gfx::rs_lighting, gfx::rs_fogenable,
                               gfx::rs_fillmode};
    uint32_t before[5];
    for (int i = 0; i < 5; ++i)
        before[i] = d->get_render_state(states[i]);
    const uint32_t fvf_before = d->get_fvf();
    frame_pixels f0 = read_frame();
    gui_root.visible = 0;
    render_gui(&gui_root);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(d->get_render_state(states[i]), before[i]);
    mat4 view_after;
    d->get_transform(gfx::ts_view, view_after);
    EXPECT_EQ(std::memcmp(&view_before, &view_after, sizeof(mat4)), 0);
    EXPECT_EQ(d->get_fvf(), fvf_before);
    EXPECT_EQ(read_frame().argb, f0.argb);
}

// With the wireframe view the windows are drawn solid and the 3D state is
// back after the pass: wireframe, culling, depth, lighting, fog, mip filter.
TEST_F(WindowDraw, WireframeBackAfterSolidPass) {
    gui_window* w = gui_root.add_window();
    w->create(-0.5f, -0.5f, 0.5f, 0.5f, style_dialog, true);
    options.mip_mapping = 1;
    wireframe = 1;
    device_clear(gfx::clear_target | gfx::clear_zbuffer, 0xFF000000, 1.0f, 0);
    set_render_states(false);  // the reversed winding of a reflection pass
    gfx::device* d = d3d_device;
    EXPECT_EQ(d->get_render_state(gfx::rs_fillmode), gfx::fill_wireframe);
    d->set_render_state(gfx::rs_fogenable, 1);
    render_gui(&gui_root);
    frame_pixels f = read_frame();
    // The background filled (its face alpha 235 over black).
    EXPECT_TRUE(near_rgb(f.gui(0, 0), 207, 225, 235)) << std::hex << f.gui(0, 0);
    EXPECT_EQ(d->get_render_state(gfx::rs_fillmode), gfx::fill_wireframe);
    EXPECT_EQ(d->get_render_state(gfx::rs_cullmode), static_cast<uint32_t>(cull_mode));
    EXPECT_EQ(d->get_render_state(gfx::rs_zenable), 1u);
    EXPECT_EQ(d->get_render_state(gfx::rs_lighting), 1u);
    EXPECT_EQ(d->get_render_state(gfx::rs_fogenable), 1u);
    EXPECT_EQ(d->get_sampler_state(0, gfx::samp_mipfilter), gfx::texf_linear);
    EXPECT_EQ(d->get_sampler_state(1, gfx::samp_mipfilter), gfx::texf_linear);
    wireframe = 0;
}

// The golden frame: every kind and style in their states, compared with a
// tolerance; QX_RENEW_GOLDEN=1 writes it anew. Spot pixels keep a bad
// golden from passing: the caption's face, the close button's X, a check
// mark beside an unchecked box.
TEST_F(WindowDraw, GoldenToolkitFrame) {
    smoothed_step = 0.016f;
    open_test_dialog();
    frame();
    frame_pixels f = read_frame();
    ASSERT_EQ(f.w, 640);
    ASSERT_EQ(f.h, 480);

    EXPECT_TRUE(near_rgb(f.gui(0.5f, 0.88f), 50, 100, 150)) << std::hex << f.gui(0.5f, 0.88f);
    // The close button at x 0.926..0.974, y 0.848..0.912: the X's crossing
    // dark, the face beside its lower arms grey.
    auto darkest = [&](float gx, float gy) {
        int least = 255;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                least = std::min(least, channel(f.at(f.gui_x(gx) + dx, f.gui_y(gy) + dy), 8));
        return least;
    };
    EXPECT_LT(darkest(0.95f, 0.88f), 60);
    EXPECT_TRUE(near_rgb(f.gui(0.95f, 0.855f), 214, 211, 206));
    // The latching button (checked) and the menu item (checked), against
    // the push button (a box nowhere): the chevron's foot in the box.
    float x1, y1, x2, y2;
    kind_cell(kind_latching_button, x1, y1, x2, y2);
    const float cx = x2 - 0.04f, foot = y1 + 0.02f + 0.004f;
    EXPECT_LT(darkest(cx, foot), 60);
    EXPECT_TRUE(near_rgb(f.gui(x2 - 0.065f, y2 - 0.03f), 255, 255, 255));  // the box's corner, unmarked

    QImage got(640, 480, QImage::Format_RGB32);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            got.setPixel(x, y, f.at(x, y) | 0xFF000000u);
    const char* renew = std::getenv("QX_RENEW_GOLDEN");
    if (renew && renew[0] == '1') {
        ASSERT_TRUE(got.save(QString::fromStdString(golden_path()), "PNG"));
        GTEST_SKIP() << "golden frame written";
    }
    QImage want(QString::fromStdString(golden_path()));
    ASSERT_FALSE(want.isNull()) << golden_path();
    ASSERT_EQ(want.width(), 640);
    ASSERT_EQ(want.height(), 480);
    int off = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            const uint32_t a = got.pixel(x, y), b = want.pixel(x, y);
            for (int s : {0, 8, 16})
                if (std::abs(channel(a, s) - channel(b, s)) > 24) {
                    ++off;
                    break;
                }
        }
    EXPECT_LE(off, 640 * 480 / 200) << "pixels off the golden frame";
}

// The start screen's first build step: the root becomes the one screen
// with its background window, drawn over the start colour.
TEST_F(WindowDraw, StartScreenShowsItsBackgroundWindow) {
    // As the program starts: the splash picture decoded ahead on the glyph
    // helper, then the root's device objects.
    gui_root.prepare_fonts();
    gui_root.init();
    EXPECT_EQ(gui_root.set_handler(start_screen_dialog), 1);
    EXPECT_EQ(gui_root.style, style_one_screen);
    // The background shows the root's splash texture itself, not a second
    // one decoded again.
    const gui_rect* bg = gui_root.find_rect_by_kind(kind_background);
    ASSERT_NE(bg, nullptr);
    EXPECT_EQ(bg->skin, gui_splash_texture);
    device_clear(gfx::clear_target | gfx::clear_zbuffer, start_screen_color, 1.0f, 0);
    set_render_states(true);
    render_gui(&gui_root);
    frame_pixels f = read_frame();
    // The splash picture fills the background: a blue sky at the top, a
    // dark sea at the bottom.
    const uint32_t sky = f.gui(0, 0.95f), sea = f.gui(0, -0.95f);
    EXPECT_GT(channel(sky, 0), channel(sky, 16) + 40) << std::hex << sky;
    EXPECT_LT(channel(sea, 16), 60) << std::hex << sea;
    EXPECT_LT(channel(sea, 8), 90) << std::hex << sea;
    EXPECT_FALSE(near_colour(sea, start_screen_color, 30));
    start_screen_up = false;
}
