// A cockpit panel's readouts and mounted screens drawn in real frames on the
// program's device (offscreen, llvmpipe): the text inside its box on the
// face, a GPS window on the panel, the device state and the toolkit's
// drawing scales as they were after the hook.
#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <cstdlib>
#include <memory>

#include "graphics/camera.h"
#include "graphics/d3d_app.h"
#include "graphics/frame.h"
#include "graphics/visual.h"
#include "gui/gui.h"
#include "gui/window.h"
#include "instruments/gps.h"
#include "instruments/panel.h"
#include "instruments/panel_readouts.h"
#include "tests/graphics/camera_fixture.h"
#include "tests/gui/gui_frame.h"
#include "tests/instruments/gps_fixture.h"

using namespace gui_test;

namespace {

constexpr int width = 640, height = 480;
constexpr uint32_t ink = 0xFFFF2020;  // the readout's colour
constexpr float panel_distance = 1.2f;  // beyond the near plane (the world scale, 1 m)

// What a test window saw while it drew on the panel.
struct screen_probe {
    int draws = 0;
    float draw_scale_x = 0, draw_scale_y = 0;
    mat4 world;
};
screen_probe probe;

// A plain window that records its drawing.
int32_t probe_dialog(gui_window* w, int32_t message) {
    if (message == msg_build) {
        w->create(-0.5f, -0.5f, 0.5f, 0.5f, style_dialog, true);
        w->custom_draw = 1;
    } else if (message == msg_draw) {
        ++probe.draws;
        probe.draw_scale_x = gui_draw_scale_x;
        probe.draw_scale_y = gui_draw_scale_y;
        probe.world = w->world;
    }
    return 0;
}

// Device state the hook must hand back as it found it.
struct device_state {
    uint32_t lighting, cull, depth_writes, depth_test;
    mat4 world;
    gfx::material material;
    gfx::texture* texture;
    float text_scale_x, text_scale_y, draw_scale_x, draw_scale_y, window_alpha;
    uint32_t window_text_colour;

    static device_state read() {
        gfx::device* d = d3d_device;
        device_state s;
        s.lighting = d->get_render_state(gfx::rs_lighting);
        s.cull = d->get_render_state(gfx::rs_cullmode);
        s.depth_writes = d->get_render_state(gfx::rs_zwriteenable);
        s.depth_test = d->get_render_state(gfx::rs_zenable);
        d->get_transform(gfx::ts_world, s.world);
        s.material = d->get_material();
        s.texture = d->get_texture(0);
        s.text_scale_x = gui_text_scale_x;
        s.text_scale_y = gui_text_scale_y;
        s.draw_scale_x = gui_draw_scale_x;
        s.draw_scale_y = gui_draw_scale_y;
        s.window_alpha = gui_window_alpha;
        s.window_text_colour = gui_window_text_colour;
        return s;
    }
};

void expect_same(const device_state& a, const device_state& b) {
    EXPECT_EQ(a.lighting, b.lighting);
    EXPECT_EQ(a.cull, b.cull);
    EXPECT_EQ(a.depth_writes, b.depth_writes);
    EXPECT_EQ(a.depth_test, b.depth_test);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(a.world.m[r][c], b.world.m[r][c]) << r << "," << c;
    EXPECT_EQ(a.material.diffuse.r, b.material.diffuse.r);
    EXPECT_EQ(a.material.diffuse.g, b.material.diffuse.g);
    EXPECT_EQ(a.material.emissive.b, b.material.emissive.b);
    EXPECT_EQ(a.material.power, b.material.power);
    EXPECT_EQ(a.texture, b.texture);
    EXPECT_EQ(a.text_scale_x, b.text_scale_x);
    EXPECT_EQ(a.text_scale_y, b.text_scale_y);
    EXPECT_EQ(a.draw_scale_x, b.draw_scale_x);
    EXPECT_EQ(a.draw_scale_y, b.draw_scale_y);
    EXPECT_EQ(a.window_alpha, b.window_alpha);
    EXPECT_EQ(a.window_text_colour, b.window_text_colour);
}

class PanelDraw : public camera_test::CameraWorld {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(open_gui_device(width, height)); }
    static void TearDownTestSuite() {
        gui_root.clear();
        close_gui_device();
    }

    gps_test::fake_world gps_world_;
    std::unique_ptr<panel> p;
    visual* hook = nullptr;
    float speed = 10.0f;  // 19.45 knots: "19.5"

    void SetUp() override {
        CameraWorld::SetUp();
        probe = screen_probe{};
        gps_link = &gps_world_;
        gps_state = gps_state_record{};
        gps_pages = gps_page_state{};
        update_gps();
        p = std::make_unique<panel>();
        p->sources.slot[0].f = &speed;
        // The panel hangs 1.2 m before the eye, facing it; its readout visual
        // sits 0.01 in front of it and calls the hook when drawn.
        ASSERT_EQ(create_frame(nullptr, &p->root), plat::ok);
        p->root->set_position(0.0f, 0.0f, panel_distance);
        ASSERT_EQ(create_visual(p->root, &hook), plat::ok);
        hook->set_position(0.0f, 0.0f, -0.01f);
        hook->hook = panel::draw_readouts;
        hook->hook_argument = reinterpret_cast<intptr_t>(p.get());
        hook->never_cull = true;
        p->readout_visual = hook;
    }
    void TearDown() override {
        // The frames and windows made here go here (the panel then holds none).
        if (p) {
            delete p->root;
            p->root = nullptr;
            p->readout_visual = nullptr;
            for (panel_item& it : p->items)
                it.item_frame = nullptr;
            for (gui_window*& w : p->screens) {
                delete w;
                w = nullptr;
            }
            p->screen_count = 0;
            p.reset();
        }
        gps_link = nullptr;
        gui_draw_scale_x = gui_draw_scale_y = 1.0f;
        CameraWorld::TearDown();
    }

    // Item i of the panel at (x, y) on it, of the kind, with its frame.
    panel_item& add_item(int32_t kind, float x, float y, float scale) {
        panel_item& it = p->items[p->item_count++];
        it.owner = p.get();
        it.kind = kind;
        it.x = x;
        it.y = y;
        it.scale = scale;
        EXPECT_EQ(create_frame(p->root, &it.item_frame), plat::ok);
        // The readout visual stays the last child: it draws after the items.
        p->root->move_child_to_end(hook);
        it.item_frame->set_position(x, y, 0.0f);
        return it;
    }
    panel_item& add_readout(int32_t kind, float x, float y) {
        panel_item& it = add_item(kind, x, y, 1.0f);
        it.readout_x = 0;
        it.readout_y = 0;
        it.text_size = 3.0f;
        it.colour = ink;
        it.bold = 1;
        ++p->readout_count;
        return it;
    }
    gui_window* add_screen(dialog_handler h, float x, float y, float scale) {
        const int32_t index = p->item_count;
        add_item(202, x, y, scale);
        gui_window* w = new gui_window;
        w->set_handler(h);
        w->set_inactive();
        p->screens[p->screen_count] = w;
        p->screen_item[p->screen_count] = index;
        ++p->screen_count;
        return w;
    }

    // One frame of the 3D pass with the panel in it.
    frame_pixels frame() {
        eye_position = main_camera.world_position();
        device_clear(gfx::clear_target | gfx::clear_zbuffer, 0xFF000000u, 1.0f, 0);
        set_render_states(true);
        d3d_device->set_render_state(gfx::rs_fogenable, 0);
        main_camera.set_view_for_pass(view_pass_normal);
        p->root->render();
        frame_pixels f = read_frame();
        if (const char* dump = std::getenv("PANEL_DUMP")) {
            static int frames = 0;
            QImage img(f.w, f.h, QImage::Format_ARGB32);
            for (int y = 0; y < f.h; ++y)
                for (int x = 0; x < f.w; ++x)
                    img.setPixel(x, y, f.at(x, y) | 0xFF000000u);
            img.save(QString("%1_%2.png").arg(dump).arg(frames++));
        }
        return f;
    }
    // The back-buffer pixel of a world point (the device's view and projection).
    static void to_pixel(const vec3& w, float* px, float* py) {
        mat4 view, proj;
        d3d_device->get_transform(gfx::ts_view, view);
        d3d_device->get_transform(gfx::ts_projection, proj);
        const vec3 ndc = vec3_transform_coord(w, view * proj);
        *px = (ndc.x + 1.0f) * 0.5f * width;
        *py = (1.0f - ndc.y) * 0.5f * height;
    }
    // Pixels near a colour in the pixel box.
    static int count(const frame_pixels& f, float x1, float y1, float x2, float y2, uint32_t colour, int tol = 60) {
        int n = 0;
        for (int y = static_cast<int>(std::floor(std::min(y1, y2))); y <= static_cast<int>(std::ceil(std::max(y1, y2)));
             ++y)
            for (int x = static_cast<int>(std::floor(std::min(x1, x2)));
                 x <= static_cast<int>(std::ceil(std::max(x1, x2))); ++x)
                n += near_colour(f.at(x, y), colour, tol) ? 1 : 0;
        return n;
    }
    // The pixel box of a box in an item's face.
    static void face_box(const panel_item& it, float x1, float y1, float x2, float y2, float box[4]) {
        to_pixel(vec3_transform_coord({x1, y1, 0}, it.item_frame->world), &box[0], &box[1]);
        to_pixel(vec3_transform_coord({x2, y2, 0}, it.item_frame->world), &box[2], &box[3]);
    }
};

}  // namespace

TEST_F(PanelDraw, ReadoutInkLiesInsideItsBoxOnTheFace) {
    panel_item& it = add_readout(102, -0.3f, 0.2f);
    frame_pixels f = frame();
    float box[4];
    face_box(it, -0.1f, -0.05f, 0.1f, 0.05f, box);
    const int inside = count(f, box[0], box[1], box[2], box[3], ink);
    EXPECT_GT(inside, 20);
    // Nothing of it outside (glyph cells are placed by their centres: their
    // edges may reach a pixel or two past the box).
    EXPECT_EQ(count(f, 0, 0, width - 1, height - 1, ink),
              count(f, box[0] - 2, box[1] + 2, box[2] + 2, box[3] - 2, ink));

    // Another value, other glyphs: the ink changes.
    speed = 0.0f;  // "0.0"
    const int zero = count(frame(), box[0], box[1], box[2], box[3], ink);
    EXPECT_GT(zero, 10);
    EXPECT_NE(zero, inside);

    // An item whose frame was out of range at this pass prints nothing.
    it.item_frame->view_range = 0.1f;
    EXPECT_EQ(count(frame(), 0, 0, width - 1, height - 1, ink), 0);
}

TEST_F(PanelDraw, FramelessAndOtherItemsPrintNothing) {
    panel_item& gone = add_readout(106, 0.0f, 0.0f);
    delete gone.item_frame;  // as after the root frame went
    gone.item_frame = nullptr;
    add_readout(201, -0.2f, 0.0f);  // a mounted-screen kind draws nothing here
    EXPECT_EQ(count(frame(), 0, 0, width - 1, height - 1, ink), 0);
}

// The heading strip (kind 114) draws the heading tape on the item's face,
// around its readout point.
TEST_F(PanelDraw, HeadingStripDrawsTheTapeOnTheFace) {
    panel_item& it = add_readout(114, 0.2f, 0.0f);
    it.text_size = 0.5f;  // a tape 0.2 x 0.25 = 0.05 to each side
    frame_pixels f = frame();
    float box[4];
    face_box(it, -0.15f, -0.08f, 0.15f, 0.08f, box);
    const int inside = count(f, box[0], box[1], box[2], box[3], ink);
    EXPECT_GT(inside, 20);
    EXPECT_EQ(count(f, 0, 0, width - 1, height - 1, ink), count(f, box[0] - 2, box[1] + 2, box[2] + 2, box[3] - 2, ink));
}

TEST_F(PanelDraw, AGpsWindowShowsOnThePanel) {
    gui_window* gps = add_screen(gps_dialog, 0.15f, -0.2f, 0.4f);
    add_readout(106, -0.4f, 0.3f);  // fuel "0%"
    frame_pixels f = frame();
    // The display's middle is white, its caption grey, where the screen
    // matrix puts them.
    const mat4 m = panel_screen_matrix(p->items[0], hook->world);
    float x, y;
    to_pixel(vec3_transform_coord({-0.2f, 0.2f, 0}, m), &x, &y);
    EXPECT_GT(count(f, x - 3, y - 3, x + 3, y + 3, 0xFFFFFFFFu, 20), 30);
    // The window's transform is the screen matrix.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(gps->world.m[r][c], m.m[r][c], 1e-5f);
    // Beside the window (right of its right edge) the frame stays black.
    to_pixel(vec3_transform_coord({0.9f, 0.0f, 0}, m), &x, &y);
    EXPECT_EQ(count(f, x, y - 3, x + 5, y + 3, 0xFFFFFFFFu, 20), 0);
    // The readout still prints above it.
    EXPECT_GT(count(f, 0, 0, width - 1, height / 2.0f, ink), 20);
}

TEST_F(PanelDraw, ScreenDrawsWithItsScalesAndGetsTheOldOnesBack) {
    add_screen(probe_dialog, 0.0f, 0.0f, 0.4f);
    gui_draw_scale_x = 0.9f;
    gui_draw_scale_y = 1.1f;
    frame();
    ASSERT_EQ(probe.draws, 1);
    EXPECT_FLOAT_EQ(probe.draw_scale_x, 1.35f * 0.4f);
    EXPECT_FLOAT_EQ(probe.draw_scale_y, 0.4f);
    EXPECT_EQ(gui_draw_scale_x, 0.9f);
    EXPECT_EQ(gui_draw_scale_y, 1.1f);
    // The window's x and y axes: 0.4 and 0.3 long.
    EXPECT_NEAR(vec3_length(camera_test::row_of(probe.world, 0)), 0.4f, 1e-5f);
    EXPECT_NEAR(vec3_length(camera_test::row_of(probe.world, 1)), 0.3f, 1e-5f);

    // Behind the eye: outside the view radius, not drawn.
    main_camera.set_orientation(3.1415927f, 0.0f, 0.0f);
    frame();
    EXPECT_EQ(probe.draws, 1);
    main_camera.set_orientation(0.0f, 0.0f, 0.0f);
    // An item out of range: not drawn either.
    p->items[0].item_frame->view_range = 0.1f;
    frame();
    EXPECT_EQ(probe.draws, 1);
}

TEST_F(PanelDraw, DeviceStateComesBackAsItWas) {
    struct layout {
        bool readouts, screens;
    };
    for (layout l : {layout{true, false}, layout{false, true}, layout{true, true}}) {
        SCOPED_TRACE(testing::Message() << "readouts " << l.readouts << " screens " << l.screens);
        if (l.readouts)
            add_readout(102, -0.3f, 0.2f);
        if (l.screens)
            add_screen(probe_dialog, 0.1f, -0.1f, 0.3f);
        set_render_states(true);
        main_camera.set_view_for_pass(view_pass_normal);
        p->root->cull();
        // States unlike the hook's own, so that a hard-coded restore shows.
        gfx::device* d = d3d_device;
        d->set_render_state(gfx::rs_cullmode, gfx::cull_cw);
        d->set_render_state(gfx::rs_zwriteenable, 0);
        d->set_render_state(gfx::rs_lighting, 1);
        gfx::material odd;
        odd.diffuse = {0.25f, 0.5f, 0.75f, 1};
        odd.power = 7;
        d->set_material(odd);
        d->set_transform(gfx::ts_world, hook->world);
        gui_draw_scale_x = 1.25f;
        gui_draw_scale_y = 0.75f;
        gui_window_alpha = 100.0f;
        gui_window_text_colour = 0x64FFFFFFu;
        update_text_scale();
        const device_state before = device_state::read();
        const int draws = probe.draws;
        panel::draw_readouts(reinterpret_cast<intptr_t>(p.get()));
        expect_same(before, device_state::read());
        EXPECT_EQ(probe.draws, draws + (l.screens ? 1 : 0));
        // Again with depth writes on and the program's cull mode.
        d->set_render_state(gfx::rs_zwriteenable, 1);
        d->set_render_state(gfx::rs_cullmode, static_cast<uint32_t>(cull_mode));
        const device_state on = device_state::read();
        panel::draw_readouts(reinterpret_cast<intptr_t>(p.get()));
        expect_same(on, device_state::read());
        TearDown();
        SetUp();
    }
}

TEST_F(PanelDraw, NoPanelOrNothingToDrawLeavesTheDeviceAlone) {
    set_render_states(true);
    const device_state before = device_state::read();
    panel::draw_readouts(0);
    expect_same(before, device_state::read());
    panel::draw_readouts(reinterpret_cast<intptr_t>(p.get()));
    expect_same(before, device_state::read());
}

TEST(PanelScreenMatrix, ScalesTurnsAndPlacesTheWindowOnThePanel) {
    panel_item item;
    item.scale = 0.4f;
    item.x = 1.0f;
    item.y = 2.0f;
    item.z = 3.0f;
    item.beta = 1.5707964f;  // a quarter turn of yaw
    // A panel standing at (10, 0, 0), its axes the world's, scaled by 2.
    const mat4 w = mat4_scaling(2, 2, 2) * mat4_translation(10, 0, 0);
    const mat4 m = panel_screen_matrix(item, w);
    // The window's origin lands on the item: (1, 2, 3) x 2 + (10, 0, 0).
    EXPECT_NEAR(m.m[3][0], 12.0f, 1e-5f);
    EXPECT_NEAR(m.m[3][1], 4.0f, 1e-5f);
    EXPECT_NEAR(m.m[3][2], 6.0f, 1e-5f);
    // Window x is item scale x panel scale long and turned by the yaw;
    // window y is 0.75 of that along up.
    const vec3 ex = vec3_transform_normal({1, 0, 0}, m);
    const vec3 ey = vec3_transform_normal({0, 1, 0}, m);
    EXPECT_NEAR(vec3_length(ex), 0.8f, 1e-5f);
    EXPECT_NEAR(ey.x, 0.0f, 1e-5f);
    EXPECT_NEAR(ey.y, 0.6f, 1e-5f);
    const vec3 turned = vec3_transform_normal({1, 0, 0}, mat4_rotation_yaw_pitch_roll(1.5707964f, 0, 0));
    EXPECT_NEAR(ex.x, turned.x * 0.8f, 1e-5f);
    EXPECT_NEAR(ex.z, turned.z * 0.8f, 1e-5f);
    EXPECT_NEAR(std::fabs(ex.z), 0.8f, 1e-5f);
    // Pitch and roll take part in the order yaw, pitch, roll.
    item.alfa = 0.3f;
    item.gama = -0.2f;
    const mat4 r = panel_screen_matrix(item, mat4{});
    const mat4 want = mat4_scaling(0.4f, 0.3f, 1) * mat4_rotation_yaw_pitch_roll(1.5707964f, 0.3f, -0.2f) *
                      mat4_translation(1, 2, 3);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(r.m[i][j], want.m[i][j], 1e-5f);
}
