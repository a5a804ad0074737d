// The toolkit services: busy display, resources, clip box and clipboard.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/options.h"
#include "core/resources.h"
#include "graphics/texture_cache.h"
#include "gui/draw2d.h"
#include "platform/timing.h"
#include "platform/window.h"
#include "tests/gui/gui_frame.h"
#include "tests/support/screen_quad.h"
#include "tests/support/temp_dir.h"

using namespace gui_test;

namespace {

uint32_t fake_now = 0;
uint32_t fake_clock() { return fake_now; }

struct Services : testing::Test {
    static void SetUpTestSuite() { ASSERT_TRUE(open_gui_device(640, 480)); }
    static void TearDownTestSuite() { close_gui_device(); }
    void SetUp() override {
        busy_clock = fake_clock;
        fake_now = 100000;
        end_busy();
    }
    void TearDown() override {
        end_busy();
        busy_clock = plat::tick_count;
    }
};

TEST_F(Services, BusyDisplayKeepsItsDelayAndRefreshRate) {
    const uint32_t start = busy_frames_drawn;
    show_progress("not armed");
    EXPECT_EQ(busy_frames_drawn, start);
    begin_busy(1000);
    fake_now += 999;
    show_progress("within the delay");
    EXPECT_EQ(busy_frames_drawn, start);
    begin_busy(0);  // armed: keeps the earlier due time
    show_progress("still within");
    EXPECT_EQ(busy_frames_drawn, start);
    fake_now += 1;
    show_progress("Loading %s ...", "objects");
    EXPECT_EQ(busy_frames_drawn, start + 1);
    fake_now += 499;
    show_progress("again");
    EXPECT_EQ(busy_frames_drawn, start + 1);
    fake_now += 1;
    show_progress("again");
    EXPECT_EQ(busy_frames_drawn, start + 2);
    end_busy();
    fake_now += 5000;
    show_progress("ended");
    EXPECT_EQ(busy_frames_drawn, start + 2);
}

TEST_F(Services, BusyFramePixels) {
    ASSERT_NE(gui_splash_texture, nullptr);
    begin_busy(0);
    fake_now += 1500;  // half the bar's cycle
    show_progress("%s", std::string(5000, 'x').c_str());  // cut, not overrun
    const frame_pixels f = read_frame();
    // The bar: cyan at the bottom of its filled left half, the track right
    // of it shows what is behind (the splash through no fill).
    const uint32_t bar = f.gui(-0.3f, -0.045f);
    EXPECT_LT(channel(bar, 16), 60);
    EXPECT_GT(channel(bar, 8), 150);
    EXPECT_GT(channel(bar, 0), 150);
    EXPECT_FALSE(near_colour(f.gui(0.3f, -0.04f), bar, 30));
    // The message box is a pale veil over the splash; outside it the
    // splash itself (its sky is blue at the top).
    const uint32_t sky = f.gui(0.0f, 0.95f);
    EXPECT_GT(channel(sky, 0), channel(sky, 16));
    const uint32_t veil = f.gui(-0.55f, 0.35f);
    EXPECT_GT(channel(veil, 16), channel(sky, 16));
}

TEST_F(Services, Resources) {
    testing_support::temp_dir dir;
    dir.chdir_into();
    gfx::texture* t = nullptr;
    EXPECT_TRUE(load_texture_resource(resource_knob, "kn_ob.bmp", &t));
    ASSERT_NE(t, nullptr);
    // An unknown id: false, the texture untouched.
    gfx::texture* kept = t;
    EXPECT_FALSE(load_texture_resource(9999, "none.bmp", &t));
    EXPECT_EQ(t, kept);
    release_texture(&t);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));  // no file left behind
    // The menu bar's sixteen buttons and the question picture: 64 x 64.
    for (int32_t number : {185, 187, 188, 189, 190, 191, 193, 194, 195, 196, 199, 211, 213, 226, 227, 275, 128}) {
        gfx::texture* p = nullptr;
        EXPECT_TRUE(load_texture_resource(number, "menu.jpg", &p)) << number;
        if (p) {
            EXPECT_EQ(p->width(), 64) << number;
            release_texture(&p);
        }
    }
    char text[8];
    EXPECT_FALSE(load_text_resource(9999, text, sizeof text));
    // A TEXT resource without a zero byte ends at its size; the caller's
    // capacity bounds the copy.
    const uint8_t bytes[] = {'a', 'b', 'c'};
    std::memset(text, 'z', sizeof text);
    copy_resource_text(bytes, sizeof bytes, text, sizeof text);
    EXPECT_STREQ(text, "abc");
    copy_resource_text(bytes, sizeof bytes, text, 3);
    EXPECT_STREQ(text, "ab");
    const uint8_t zero[] = {'h', 0, 'x'};
    copy_resource_text(zero, sizeof zero, text, sizeof text);
    EXPECT_STREQ(text, "h");
}

// A picture that many controls show is one texture (a dialog's twelve keys
// share their skin), and it lives until the last control showing it goes.
TEST_F(Services, PicturesAreSharedUntilTheirLastUserGoes) {
    const uint64_t before = gfx::device_memory_use().textures;
    std::vector<uint32_t> first_texels;
    {
        auto keys = std::make_unique<gui_rect[]>(12);
        for (int i = 0; i < 12; ++i) {
            ASSERT_TRUE(load_texture_resource(resource_gps_button, "but_ton.bmp", &keys[i].skin));
            EXPECT_EQ(keys[i].skin, keys[0].skin) << i;
        }
        const uint64_t one = gfx::device_memory_use().textures - before;
        EXPECT_EQ(one, static_cast<uint64_t>(keys[0].skin->width()) * keys[0].skin->height() * 4);
        ASSERT_TRUE(keys[0].skin->read_argb(0, first_texels));
        gui_rect other;
        ASSERT_TRUE(load_texture_resource(resource_knob, "kn_ob.bmp", &other.skin));
        EXPECT_NE(other.skin, keys[0].skin);
        gfx::texture* survivor = nullptr;
        ASSERT_TRUE(load_texture_resource(resource_gps_button, "but_ton.bmp", &survivor));
        keys.reset();  // the dialog goes; the picture stays for its other user
        std::vector<uint32_t> texels;
        ASSERT_TRUE(survivor->read_argb(0, texels));
        EXPECT_EQ(texels, first_texels);
        release_texture(&survivor);
    }
    EXPECT_EQ(gfx::device_memory_use().textures, before);
    // Made again once every user has gone.
    gui_rect again;
    ASSERT_TRUE(load_texture_resource(resource_gps_button, "but_ton.bmp", &again.skin));
    std::vector<uint32_t> texels;
    ASSERT_TRUE(again.skin->read_argb(0, texels));
    EXPECT_EQ(texels, first_texels);
}

TEST_F(Services, ClipBoxInBothModes) {
    for (uint8_t planes : {1, 0}) {
        options.clip_captive_dialogs = planes;
        begin_2d(0xFF000000);
        const gfx::viewport before = d3d_device->get_viewport();
        mat4 view_before;
        d3d_device->get_transform(gfx::ts_view, view_before);
        set_clip_rect(-0.5f, -0.5f, 0.0f, 0.5f);
        fill_rect_solid(-0.9f, -0.9f, 0.9f, 0.9f, 0xFFFF0000);
        draw_text_box(-0.9f, -0.2f, 0.9f, 0.2f, "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWW", 1, 1, 1, 1, 1, 1);
        clear_clip_rect();
        const frame_pixels f = read_frame();
        EXPECT_TRUE(near_rgb(f.gui(-0.25f, 0.4f), 255, 0, 0)) << int(planes);
        EXPECT_TRUE(near_rgb(f.gui(-0.6f, 0.0f), 0, 0, 0)) << int(planes);
        EXPECT_TRUE(near_rgb(f.gui(0.3f, 0.0f), 0, 0, 0)) << int(planes);
        EXPECT_TRUE(near_rgb(f.gui(-0.25f, 0.7f), 0, 0, 0)) << int(planes);
        // Text inside the box shows white; none of it outside.
        bool white_inside = false, white_outside = false;
        for (int x = f.gui_x(-0.9f); x < f.gui_x(0.9f); ++x)
            for (int y = f.gui_y(0.2f); y < f.gui_y(-0.2f); ++y) {
                const bool white = near_rgb(f.at(x, y), 255, 255, 255, 40);
                // One pixel of slack on each edge.
                if (x > f.gui_x(-0.5f) + 1 && x < f.gui_x(0.0f) - 1)
                    white_inside |= white;
                else if (x < f.gui_x(-0.5f) - 1 || x > f.gui_x(0.0f) + 1)
                    white_outside |= white;
            }
        EXPECT_TRUE(white_inside) << int(planes);
        EXPECT_FALSE(white_outside) << int(planes);
        // The state is back.
        const gfx::viewport after = d3d_device->get_viewport();
        EXPECT_EQ(after.width, before.width);
        EXPECT_EQ(after.x, before.x);
        mat4 view_after;
        d3d_device->get_transform(gfx::ts_view, view_after);
        EXPECT_EQ(std::memcmp(&view_after, &view_before, sizeof view_after), 0);
        EXPECT_EQ(d3d_device->get_render_state(gfx::rs_clipplaneenable), 0u);
    }
    options.clip_captive_dialogs = 1;
}

// A window turned in the world and seen in perspective (a screen on a
// cockpit panel): the clip keeps to the window's own box, not to a box
// along the world's axes, with clip planes and with the narrowed viewport.
TEST_F(Services, ClipBoxOfATurnedWindowKeepsToItsOwnBox) {
    const mat4 view = mat4_look_at_lh({0.0f, 0.0f, -3.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f});
    const mat4 projection = mat4_perspective_fov_lh(1.0f, 4.0f / 3.0f, 0.1f, 100.0f);
    struct turn {
        float yaw, pitch, roll;
    };
    for (const turn t : {turn{0.0f, 0.0f, 0.0f}, turn{0.9f, 0.0f, 0.0f}, turn{0.7f, 0.4f, 0.5f}, turn{-2.6f, -0.3f, 0.0f}})
        for (uint8_t planes : {1, 0}) {
            options.clip_captive_dialogs = planes;
            begin_2d(0xFF000000);
            const gfx::viewport before = d3d_device->get_viewport();
            d3d_device->set_transform(gfx::ts_view, view);
            d3d_device->set_transform(gfx::ts_projection, projection);
            const mat4 world =
                mat4_scaling(1.2f, 0.9f, 1.0f) * mat4_rotation_yaw_pitch_roll(t.yaw, t.pitch, t.roll);
            d3d_device->set_transform(gfx::ts_world, world);
            set_clip_rect(-0.5f, -0.4f, 0.3f, 0.5f);
            fill_rect_solid(-2.0f, -2.0f, 2.0f, 2.0f, 0xFFFF0000);
            clear_clip_rect();
            const frame_pixels f = read_frame();
            const testing_support::screen_quad box(world * view * projection, -0.5f, -0.4f, 0.3f, 0.5f, f.w, f.h);
            int inside = 0, area = 0, outside = 0;
            for (int y = 0; y < f.h; ++y)
                for (int x = 0; x < f.w; ++x) {
                    const float off = box.outside(x, y);
                    area += off == 0 ? 1 : 0;
                    if (near_rgb(f.at(x, y), 255, 0, 0, 40))
                        (off > 1.0f ? outside : inside)++;
                }
            EXPECT_EQ(outside, 0) << t.yaw << " " << t.pitch << " " << t.roll << " planes " << int(planes);
            EXPECT_GT(inside, area * 9 / 10) << t.yaw << " " << t.pitch << " " << t.roll << " planes " << int(planes);
            // The device is back as it was.
            mat4 v, p;
            d3d_device->get_transform(gfx::ts_view, v);
            d3d_device->get_transform(gfx::ts_projection, p);
            EXPECT_EQ(std::memcmp(&v, &view, sizeof v), 0);
            EXPECT_EQ(std::memcmp(&p, &projection, sizeof p), 0);
            EXPECT_EQ(d3d_device->get_viewport().width, before.width);
            EXPECT_EQ(d3d_device->get_render_state(gfx::rs_clipplaneenable), 0u);
        }
    options.clip_captive_dialogs = 1;
}

TEST_F(Services, ClipboardRoundTrip) {
    EXPECT_TRUE(copy_to_clipboard("Position 12.5 N"));
    EXPECT_EQ(plat::clipboard_text(), "Position 12.5 N");
    EXPECT_FALSE(copy_to_clipboard(nullptr));
}

TEST_F(Services, FontNumbersAboveFiveDrawNothing) {
    begin_2d(0xFF000000);
    font_begin(6);
    draw_text_with_font(-0.5f, -0.5f, 0.5f, 0.5f, "WWWW", 1, 0, 0, 1, 1, 0xFFFFFFFF, 6);
    draw_text_scaled(-0.5f, 0.0f, "WWWW", 0xFFFFFFFF, 1, 1, 7);
    font_end(6);
    const frame_pixels f = read_frame();
    for (uint32_t p : f.argb)
        ASSERT_TRUE(near_rgb(p, 0, 0, 0));
}

}  // namespace
