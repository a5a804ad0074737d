// The program's device: start-up with its capability report, the derived
// values, default states, render targets, and the reset path for a resize
// and a switch between window and full screen. Also the texture cache on a
// fixture folder.
#include <SDL2/SDL.h>

#include <cstring>
#include <filesystem>
#include <sstream>

#include "app/app.h"
#include "core/log.h"
#include "core/options.h"
#include "graphics/d3d_app.h"
#include "graphics/texture_cache.h"
#include "platform/gl_context.h"
#include "tests/graphics/gfx_fixture.h"
#include "tests/graphics/program_device.h"
#include "tests/support/temp_dir.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

using namespace gfx_test;
using testing_support::temp_dir;

namespace {

// Splits the global log text into one string per line; a trailing newline adds no empty last line,
// and an empty log gives an empty vector.
std::vector<std::string> log_text_lines() {
    std::vector<std::string> out;
    std::istringstream in(log_text);
    std::string line;
    while (std::getline(in, line))
        out.push_back(line);
    return out;
}

// Output callback for stb's write-to-function API: ctx is the std::string being built, and each
// encoded chunk is appended to it in the order stb emits it.
void jpg_writer(void* ctx, void* data, int size) {
    static_cast<std::string*>(ctx)->append(static_cast<const char*>(data), static_cast<size_t>(size));
}

// Builds a w x h image of one solid RGB colour and returns it JPEG-encoded at quality 95, ready to
// be written as a file. JPEG is lossy, so readers of the result compare channels against a margin
// rather than exactly.
std::string jpg_file(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
    // The size_t cast comes before the multiplication, so w * h * 3 is computed without int
    // overflow.
    std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
    for (size_t i = 0; i < rgb.size(); i += 3) {
        rgb[i] = r;
        rgb[i + 1] = g;
        rgb[i + 2] = b;
    }
    std::string out;
    stbi_write_jpg_to_func(jpg_writer, &out, w, h, 3, rgb.data(), 95);
    return out;
}

// Each test opens the program device on a 160 x 120 window, then works inside a fresh temporary
// directory so relative texture names resolve to the files the test writes there. TearDown closes
// the device again.
class AppDeviceTest : public ::testing::Test {
protected:
    temp_dir dir;
    void SetUp() override {
        ASSERT_TRUE(open_program_device("device", 160, 120, true));
        // The directory change comes after the device is open, so only the texture lookups see the
        // temporary folder.
        dir.chdir_into();
        // load_texture records a folder here and one test clears texture_mipmaps, so both are put
        // back before every test.
        texture_folder.clear();
        texture_mipmaps = 1;
    }
    void TearDown() override { close_program_device(); }
    // Resizes the SDL window behind main_window; the device picks up the new size only when the
    // test then calls on_window_resized.
    static void set_client_size(int w, int h) { SDL_SetWindowSize(plat::sdl_window(main_window), w, h); }
    // Draws a texture into a render target and reads the middle texel. (The
    // offscreen video driver keeps its first surface size, so the back
    // buffer is not read after a resize.)
    uint32_t draw_and_read(gfx::texture* t, gfx::texture* rt, gfx::render_to_surface* rts) {
        gfx::device* d = d3d_device;
        // A failed begin_scene returns 0, as does an empty read, and callers cannot tell either
        // from a black transparent texel.
        if (rts->begin_scene(rt) != plat::ok)
            return 0;
        // Lighting off keeps the vertex colour as given, and culling off makes the strip's winding
        // irrelevant.
        d->set_render_state(gfx::rs_lighting, 0);
        d->set_render_state(gfx::rs_cullmode, gfx::cull_none);
        d->set_texture(0, t);
        d->set_texture_stage_state(0, gfx::tss_colorop, gfx::top_selectarg1);
        // The clear leaves every texel opaque black, so a texel the quad missed reads with red and
        // green at 0.
        d->clear(gfx::clear_target | gfx::clear_zbuffer, 0xFF000000, 1, 0);
        // Pretransformed vertices of x, y in pixels, z, rhw, white diffuse and u, v. The -0.5
        // offsets put texel centres on pixel centres, and the quad covers pixels 0..15 on both
        // axes.
        vtx_rhw_diffuse_tex v[4] = {{-0.5f, -0.5f, 0.5f, 1, 0xFFFFFFFF, 0, 0},
                                    {15.5f, -0.5f, 0.5f, 1, 0xFFFFFFFF, 1, 0},
                                    {-0.5f, 15.5f, 0.5f, 1, 0xFFFFFFFF, 0, 1},
                                    {15.5f, 15.5f, 0.5f, 1, 0xFFFFFFFF, 1, 1}};
        d->set_fvf(0x144);
        // Two triangles from four vertices in strip order.
        d->draw_primitive_up(gfx::pt_trianglestrip, 2, v, sizeof v[0]);
        // Unbinding stage 0 keeps the drawn texture from staying bound once the scene ends.
        d->set_texture(0, nullptr);
        rts->end_scene();
        std::vector<uint32_t> px;
        rt->read_argb(0, px);
        // px is row-major with a stride of rt->width(), so this is the texel at x = 8, y = 8,
        // inside the 16 x 16 quad.
        return px.empty() ? 0 : px[8 * rt->width() + 8];
    }
};

}  // namespace

// Only the report's layout and order are checked against the same globals it prints, plus a few
// lower bounds the software rasteriser must meet.
TEST_F(AppDeviceTest, StartWritesTheCapabilityReport) {
    auto lines = log_text_lines();
    // The report starts at the first line of 48 dashes; an earlier log line of that form would
    // shift the comparison.
    auto first = std::find(lines.begin(), lines.end(), std::string(48, '-'));
    ASSERT_NE(first, lines.end());
    std::vector<std::string> block(first, lines.end());
    auto can = [](uint8_t b) { return std::string(b ? "Can do" : "Can't do"); };
    std::vector<std::string> expect = {
        std::string(48, '-'),
        "Adapter is " + d3d_device->adapter_description(),
        "",
        "Max texture size = " + std::to_string(max_texture_size),
        "Max textures = " + std::to_string(max_textures),
        "Max stages = " + std::to_string(max_stages),
        "Max clip planes = " + std::to_string(max_clip_planes),
        "",
        "Vertex Shader Version = " + std::to_string(vertex_shader_version),
        "Pixel Shader Version = " + std::to_string(pixel_shader_version),
        "",
        "Adapter " + can(can_a1r5g5b5) + " A1R5G5B5",
        "Adapter " + can(can_a8r8g8b8) + " A8R8G8B8",
        "Adapter " + can(can_a4r4g4b4) + " A4R4G4B4",
        "Adapter " + can(can_v8u8) + " V8U8",
        "Adapter " + can(can_l6v5u5) + " L6V5U5",
        "Adapter " + can(can_x8l8v8u8) + " L8V8U8",
        "Adapter " + can(can_d24x8) + " D24X8",
        "",
        "Adapter " + can(vertex_fog) + " VertexFog",
        "Adapter " + can(table_fog) + " TableFog",
        "Adapter " + can(bump_maps) + " BumpMaps",
        "Adapter " + can(shaders) + " Shaders",
        "",
        std::string(48, '-'),
    };
    // The log may go on after the closing dashes. The size is asserted first so that resize only
    // truncates and never pads the block with empty strings.
    ASSERT_GE(block.size(), expect.size());
    block.resize(expect.size());
    EXPECT_EQ(block, expect);
    // What this device offers on the software rasteriser.
    EXPECT_GE(max_texture_size, 2048);
    EXPECT_GE(max_clip_planes, 4);
    EXPECT_EQ(max_stages, gfx::max_stage_count);
    EXPECT_TRUE(can_a8r8g8b8 && can_a4r4g4b4 && can_a1r5g5b5 && can_v8u8 && can_d24x8);
    EXPECT_TRUE(table_fog && vertex_fog && shaders);
}

// Synthetic capabilities go through apply_device_caps. Row 2 shows a vertex version of 0x100 turns
// shaders off even with pixel 0x200. Without loaded settings, clip_captive_dialogs becomes true
// only with 4 or more clip planes: 3 gives false, 4 gives true. With loaded settings the stored
// value is kept.
TEST_F(AppDeviceTest, DerivedValuesFollowTheCapabilities) {
    struct row {
        uint32_t vs, ps;
        uint32_t clip;
        bool settings_loaded;
        uint8_t clip_option_before;
        bool shaders, clip_option_after;
    } rows[] = {
        {0x101, 0x101, 3, false, 1, true, false},
        {0x100, 0x200, 4, false, 0, false, true},
        {0x200, 0x200, 3, true, 1, true, true},  // a stored value stands
        {0x200, 0x200, 6, true, 0, true, false},
    };
    for (const auto& r : rows) {
        gfx::device_caps caps;
        caps.vertex_shader_version = r.vs;
        caps.pixel_shader_version = r.ps;
        caps.max_user_clip_planes = r.clip;
        // Width 4096 and height 2048 give a max_texture_size of 2048, the smaller side.
        caps.max_texture_width = 4096;
        caps.max_texture_height = 2048;
        caps.raster_caps = gfx::rastercaps_fogtable;  // table fog needs W or Z fog too
        options.clip_captive_dialogs = r.clip_option_before;
        // Set before each call so that its clearing can be seen: the default format_support
        // reports no D24X8.
        use_24bit_depth = 1;
        apply_device_caps(caps, format_support{}, r.settings_loaded);
        EXPECT_EQ(shaders != 0, r.shaders);
        EXPECT_EQ(options.clip_captive_dialogs != 0, r.clip_option_after);
        EXPECT_EQ(max_texture_size, 2048);
        EXPECT_EQ(table_fog, 0);
        EXPECT_EQ(use_24bit_depth, 0);  // no D24X8
    }
    // The last row's 0x200 is stored as 20.
    EXPECT_EQ(vertex_shader_version, 20);
    // Reloads the capability globals from the real device after the synthetic rows.
    query_device_caps(true);  // back to the real device
}

// Screen 1024 x 768 throughout; the last two arguments, 1000 x 700, are the size used when
// maximised. A width of 1005 is more than 1024 - 20 = 1004, so the window is maximised, while 1004
// is centred at x = (1024 - 1004) / 2 = 10, y = (768 - 600) / 2 = 84. A height of 749 exceeds 748
// and also maximises, and 640 x 480 centres at 192, 144.
TEST_F(AppDeviceTest, WindowPlacementNearTheScreenSizeMaximises) {
    struct row {
        int sw, sh, w, h;
        window_placement expect;
    } rows[] = {
        {1024, 768, 1005, 600, {0, 0, 1000, 700}},   // 19 pixels narrower
        {1024, 768, 1004, 600, {10, 84, 1004, 600}},  // 20 pixels: centred
        {1024, 768, 640, 749, {0, 0, 1000, 700}},
        {1024, 768, 640, 480, {192, 144, 640, 480}},
    };
    for (const auto& r : rows) {
        window_placement p = windowed_placement(r.sw, r.sh, r.w, r.h, 1000, 700);
        EXPECT_EQ(p.x, r.expect.x);
        EXPECT_EQ(p.y, r.expect.y);
        EXPECT_EQ(p.width, r.expect.width);
        EXPECT_EQ(p.height, r.expect.height);
    }
}

// Windowed parameters take the client size, immediate presentation and D16 depth. Full screen
// takes size, refresh rate and back buffer format from display_settings, uses the default
// interval, and uses D24X8 when use_24bit_depth is set.
TEST_F(AppDeviceTest, PresentParametersForWindowAndFullScreen) {
    build_present_parameters();
    int cx, cy;
    plat::client_size(main_window, cx, cy);
    EXPECT_TRUE(present_parameters.windowed);
    EXPECT_EQ(int(present_parameters.back_buffer_width), cx);
    EXPECT_EQ(int(present_parameters.back_buffer_height), cy);
    EXPECT_EQ(present_parameters.presentation_interval, gfx::present_interval_immediate);
    EXPECT_EQ(present_parameters.auto_depth_stencil_format, gfx::fmt_d16);
    EXPECT_TRUE(present_parameters.enable_auto_depth_stencil);
    windowed = 0;
    use_24bit_depth = 1;
    // The fourth field is copied unchanged into back_buffer_format.
    display_settings = display_mode{800, 600, 60, 23};
    build_present_parameters();
    EXPECT_FALSE(present_parameters.windowed);
    EXPECT_EQ(present_parameters.back_buffer_width, 800u);
    EXPECT_EQ(present_parameters.back_buffer_height, 600u);
    EXPECT_EQ(present_parameters.back_buffer_format, 23);
    EXPECT_EQ(present_parameters.refresh_rate, 60u);
    EXPECT_EQ(present_parameters.presentation_interval, gfx::present_interval_default);
    EXPECT_EQ(present_parameters.auto_depth_stencil_format, gfx::fmt_d24x8);
    // windowed and use_24bit_depth go back to the values the other tests expect.
    windowed = 1;
    use_24bit_depth = 0;
}

// The argument selects mirrored culling: false gives clockwise with counter-clockwise as the
// reverse, and true swaps the two.
TEST_F(AppDeviceTest, DefaultStatesAndMirroredCulling) {
    options.exponential_fog = 1;
    options.mip_mapping = 0;
    wireframe = 1;
    set_render_states(false);
    gfx::device* d = d3d_device;
    EXPECT_EQ(cull_mode, gfx::cull_cw);
    EXPECT_EQ(reverse_cull_mode, gfx::cull_ccw);
    EXPECT_EQ(d->get_render_state(gfx::rs_cullmode), gfx::cull_cw);
    // With exponential_fog set, table fog is exponential and vertex fog is off.
    EXPECT_EQ(d->get_render_state(gfx::rs_fogtablemode), gfx::fog_exp);
    EXPECT_EQ(d->get_render_state(gfx::rs_fogvertexmode), gfx::fog_none);
    EXPECT_EQ(d->get_render_state(gfx::rs_fillmode), gfx::fill_wireframe);
    EXPECT_EQ(d->get_sampler_state(3, gfx::samp_mipfilter), gfx::texf_none);
    EXPECT_EQ(d->get_sampler_state(0, gfx::samp_mipmaplodbias), 0xC0000000u);
    // Greater-or-equal against a reference of 1 passes every alpha except 0.
    EXPECT_EQ(d->get_render_state(gfx::rs_alphafunc), gfx::cmp_greaterequal);
    EXPECT_EQ(d->get_render_state(gfx::rs_alpharef), 1u);
    EXPECT_EQ(d->get_texture_stage_state(0, gfx::tss_alphaop), gfx::top_modulate);
    options.exponential_fog = 0;
    options.mip_mapping = 1;
    wireframe = 0;
    // The options go back to their defaults here, and the linear fog, solid fill and linear mip
    // filter that follow come from those defaults.
    set_render_states(true);
    EXPECT_EQ(cull_mode, gfx::cull_ccw);
    EXPECT_EQ(reverse_cull_mode, gfx::cull_cw);
    EXPECT_EQ(d->get_render_state(gfx::rs_fogtablemode), gfx::fog_linear);
    EXPECT_EQ(d->get_render_state(gfx::rs_fillmode), gfx::fill_solid);
    EXPECT_EQ(d->get_sampler_state(3, gfx::samp_mipfilter), gfx::texf_linear);
}

// A request of twice the maximum is clamped on both sides. The shared surface is made once, at the
// first request's size, and is handed back for a smaller second target, which keeps its own 64 x
// 32 size.
TEST_F(AppDeviceTest, RenderTargetsClampBothSidesAndShareOneSurface) {
    gfx::render_to_surface* shared = nullptr;
    gfx::texture* a = nullptr;
    gfx::texture* b = nullptr;
    ASSERT_TRUE(create_render_target(&a, &shared, max_texture_size * 2, max_texture_size * 2));
    EXPECT_EQ(a->width(), max_texture_size);
    EXPECT_EQ(a->height(), max_texture_size);
    gfx::render_to_surface* first = shared;
    ASSERT_TRUE(create_render_target(&b, &shared, 64, 32));
    EXPECT_EQ(shared, first);
    EXPECT_EQ(shared->width(), max_texture_size);
    EXPECT_EQ(b->width(), 64);
    EXPECT_EQ(b->height(), 32);
    EXPECT_EQ(b->format(), gfx::fmt_r5g6b5);
    a->release();
    b->release();
    shared->release();
}

TEST_F(AppDeviceTest, ResizeAndWindowModeSwitchGoThroughTheResetPath) {
    // A 4 x 4 opaque green tile, cached below so its texture pointer can be followed across each
    // reset.
    dir.write("tile.bmp", bmp_file(4, 4, std::vector<uint32_t>(16, 0xFF00FF00)));
    std::string name = "tile.bmp";
    gfx::texture* cached = nullptr;
    ASSERT_EQ(load_texture(name, &cached, 0, true), 1);
    gfx::render_to_surface* shared = nullptr;
    gfx::texture* rt = nullptr;
    ASSERT_TRUE(create_render_target(&rt, &shared, 32, 32));

    // Runs one window change with the render targets released first and made again afterwards,
    // then checks the new target, by clearing it red and reading it back, and the cached texture.
    // An ASSERT inside the lambda returns only from the lambda, so a failed cycle does not stop
    // the ones after it.
    auto cycle = [&](const char* what, const std::function<bool()>& change) {
        // Before the reset the scene lets go of its render targets...
        rt->release();
        shared->release();
        rt = nullptr;
        shared = nullptr;
        ASSERT_TRUE(change()) << what;
        // Checks that the device is usable again after the change.
        EXPECT_EQ(test_cooperative_level(), plat::ok) << what;
        // ...and makes them again after it.
        ASSERT_TRUE(create_render_target(&rt, &shared, 32, 32)) << what;
        ASSERT_EQ(shared->begin_scene(rt), plat::ok);
        d3d_device->clear(gfx::clear_target | gfx::clear_zbuffer, 0xFFFF0000, 1, 0);
        shared->end_scene();
        std::vector<uint32_t> px;
        ASSERT_TRUE(rt->read_argb(0, px));
        EXPECT_EQ(px[0], 0xFFFF0000u) << what;
        // The cached texture is still there and draws.
        EXPECT_EQ(texture_cache[0].texture, cached);
        uint32_t c = draw_and_read(cached, rt, shared);
        // Green 255 with red 0 means the quad sampled the tile and not the black clear.
        EXPECT_EQ(green(c), 255) << what << std::hex << " " << c;
        EXPECT_EQ(red(c), 0) << what;
    };

    // Success needs both the device's back buffer and the present parameters at the new 200 x 150.
    cycle("resize", [&] {
        set_client_size(200, 150);
        if (!on_window_resized())
            return false;
        return d3d_device->back_buffer_width() == 200 && d3d_device->back_buffer_height() == 150 &&
               present_parameters.back_buffer_width == 200u;
    });
    cycle("full screen", [&] {
        windowed = 0;
        // A refresh rate of 0 here.
        display_settings = display_mode{640, 480, 0, 23};
        return apply_window_mode() && !present_parameters.windowed;
    });
    cycle("window again", [&] {
        windowed = 1;
        return apply_window_mode() && present_parameters.windowed;
    });
    rt->release();
    shared->release();
    // The cached texture is released through the cache so its use count drops.
    release_texture(&cached);
}

// ---- texture cache --------------------------------------------------------

TEST_F(AppDeviceTest, TextureKindsComeFromMarksInTheName) {
    // glow=.bmp is written but never requested below.
    for (const char* f : {"sail_main.bmp", "a#b_c.bmp", "a=b_c.bmp", "plain.bmp", "glow=.bmp"})
        dir.write(f, bmp_file(2, 2, std::vector<uint32_t>(4, 0xFF808080)));
    struct row {
        const char* request;
        int32_t default_kind;
        int32_t result;
        const char* name_after;
        int32_t format;
    } rows[] = {
        {"Sail_Main.BMP", 0, 2, "sail_main.bmp", gfx::fmt_a1r5g5b5},
        {"A#B_C.bmp", 0, 4, "a#b_c.bmp", gfx::fmt_a8r8g8b8},
        {"a=b_c.bmp", 0, 3, "a=b_c.bmp", gfx::fmt_a8r8g8b8},
        {"plain.bmp", 0, 1, "plain.bmp", gfx::fmt_r5g6b5},
        {"plain.bmp", 4, 5, "plain.bmp", gfx::fmt_a8r8g8b8},
        {"nothere.bmp", 0, 0, "nothere.bmp", 0},
        {"a.bm", 0, 0, "a.bm", 0},      // too short
        {"nodotname", 0, 0, "nodotname", 0},
    };
    // A non-zero result means a load. The request is lower-cased in place, and the row's default
    // kind changes the result for an unmarked name (1 with default 0, 5 with default 4). Names
    // shorter than the a.bm row or without a dot return 0.
    for (const auto& r : rows) {
        std::string name = r.request;
        // t starts non-null so a failed load is seen to write nullptr rather than leave the
        // pointer alone.
        gfx::texture* t = reinterpret_cast<gfx::texture*>(1);
        EXPECT_EQ(load_texture(name, &t, r.default_kind, true), r.result) << r.request;
        if (r.result) {
            EXPECT_EQ(name, r.name_after);
            ASSERT_NE(t, nullptr);
            EXPECT_EQ(t->format(), r.format) << r.request;
            release_texture(&t);
        } else {
            EXPECT_EQ(t, nullptr) << r.request;
        }
    }
    // A kind-0 texture has its mip chain unless texture_mipmaps is cleared.
    std::string name = "plain.bmp";
    gfx::texture* t = nullptr;
    // The 2 x 2 image has two levels, 2 x 2 and 1 x 1, while texture_mipmaps is set, and one level
    // once it is cleared. These loads are uncached.
    load_texture(name, &t, 0, false);
    EXPECT_EQ(t->levels(), 2);
    release_texture(&t);
    texture_mipmaps = 0;
    load_texture(name, &t, 0, false);
    EXPECT_EQ(t->levels(), 1);
    release_texture(&t);
}

// The request uses backslashes, while the file on disk is Hull.bmp under boats/x.
TEST_F(AppDeviceTest, TexturesAreSearchedInTheFolderThenModelsUnderOtherExtensions) {
    std::filesystem::create_directories("boats/x");
    std::filesystem::create_directories("Models");
    dir.write("boats/x/Hull.bmp", bmp_file(2, 2, std::vector<uint32_t>(4, 0xFFFF0000)));
    dir.write("Models/deck.jpg", jpg_file(8, 8, 0, 0, 255));

    std::string name = "boats\\x\\hull.bmp";
    gfx::texture* t = nullptr;
    // The folder part goes to texture_folder, the bare name is left in the request, and the cache
    // keeps the full lower-cased path.
    ASSERT_EQ(load_texture(name, &t, 0, true), 1);
    EXPECT_EQ(texture_folder, "boats\\x");
    EXPECT_EQ(name, "hull.bmp");
    EXPECT_EQ(texture_cache[0].name, "boats\\x\\hull.bmp");
    release_texture(&t);

    // No deck.tga exists. The lookup goes on to the Models folder and to other extensions, and the
    // cache records the lower-cased path of the JPEG it found.
    name = "deck.tga";
    ASSERT_EQ(load_texture(name, &t, 0, true), 1);
    EXPECT_EQ(texture_cache[0].name, "models\\deck.jpg");
    std::vector<uint32_t> px;
    ASSERT_TRUE(t->read_argb(0, px));
    // Blue above 240 rather than 255, because the JPEG is lossy.
    EXPECT_GT(blue(px[0]), 240);
    release_texture(&t);

    // locate_file and find_file_with_ext on their own.
    std::string f = "deck.jpg";
    // The first folder has no match, so the file comes from the second one, and f is rewritten to
    // that path.
    EXPECT_TRUE(locate_file(f, "nowhere", "models"));
    EXPECT_EQ(f, "models\\deck.jpg");
    dir.write("ship.xx", "abc");
    f = "ship.x";
    // The extension is replaced and f keeps the match. With no such file the call returns false,
    // and a null extension checks the name as it stands.
    EXPECT_TRUE(find_file_with_ext(f, ".xx"));
    EXPECT_EQ(f, "ship.xx");
    f = "boat.x";
    EXPECT_FALSE(find_file_with_ext(f, ".xx"));
    f = "ship.xx";
    EXPECT_TRUE(find_file_with_ext(f, nullptr));

    // Names of any length: no overflow, just not found.
    name = std::string(5000, 'a') + ".bmp";
    EXPECT_EQ(load_texture(name, &t, 0, true), 0);
    name = std::string(3000, 'b') + "\\" + std::string(3000, 'c') + ".bmp";
    EXPECT_EQ(load_texture(name, &t, 0, true), 0);
    EXPECT_EQ(texture_folder, std::string(3000, 'b'));
}

// Three cached loads of one path and kind share a texture and count 3 uses. The same path as kind
// 1 takes slot 1.
TEST_F(AppDeviceTest, SharedSlotsCountTheirUses) {
    dir.write("rope.bmp", bmp_file(2, 2, std::vector<uint32_t>(4, 0xFF808080)));
    gfx::texture* a = nullptr;
    gfx::texture* b = nullptr;
    gfx::texture* c = nullptr;
    gfx::texture* k1 = nullptr;
    ASSERT_TRUE(load_texture_file("rope.bmp", &a, 0, true));
    ASSERT_TRUE(load_texture_file("rope.bmp", &b, 0, true));
    ASSERT_TRUE(load_texture_file("rope.bmp", &c, 0, true));
    EXPECT_EQ(a, b);
    EXPECT_EQ(b, c);
    EXPECT_EQ(texture_cache[0].ref_count, 3);
    // The same path as another kind takes its own slot.
    ASSERT_TRUE(load_texture_file("rope.bmp", &k1, 1, true));
    EXPECT_NE(k1, a);
    EXPECT_EQ(texture_cache[1].kind, 1);
    // Each release nulls the caller's pointer; it returns false while uses remain and true when
    // the last one frees the slot.
    EXPECT_FALSE(release_texture(&a));
    EXPECT_EQ(a, nullptr);
    EXPECT_FALSE(release_texture(&b));
    EXPECT_TRUE(release_texture(&c));
    EXPECT_EQ(texture_cache[0].texture, nullptr);
    EXPECT_TRUE(release_texture(&k1));
    gfx::texture* none = nullptr;
    // Releasing a null pointer returns true.
    EXPECT_TRUE(release_texture(&none));
    // Uncached textures are released directly.
    ASSERT_TRUE(load_texture_file("rope.bmp", &a, 0, false));
    EXPECT_EQ(texture_cache[0].texture, nullptr);
    EXPECT_TRUE(release_texture(&a));
}

TEST_F(AppDeviceTest, AFileThatCannotBeReadIsReportedAndNotCached) {
    // A BMP signature followed by 80 filler bytes, which the loader cannot decode.
    dir.write("broken.bmp", std::string("BM") + std::string(80, '\x7f'));
    std::string name = "broken.bmp";
    gfx::texture* t = reinterpret_cast<gfx::texture*>(1);
    // Clearing the log first means the search below finds only this load's message.
    log_clear();
    EXPECT_EQ(load_texture(name, &t, 0, true), 0);
    EXPECT_EQ(t, nullptr);
    EXPECT_NE(std::string(log_text).find("Cannot load texture broken.bmp"), std::string::npos);
    // The failed load left a name in no cache slot.
    for (const auto& e : texture_cache)
        EXPECT_TRUE(e.name.empty());
    // Once the file is good, the same request loads it.
    dir.write("broken.bmp", bmp_file(2, 2, std::vector<uint32_t>(4, 0xFF808080)));
    // The earlier failure is not remembered, so the same name now loads.
    name = "broken.bmp";
    EXPECT_EQ(load_texture(name, &t, 0, true), 1);
    EXPECT_NE(t, nullptr);
    release_texture(&t);
}

// Four source pixels, read back in order for kinds 2, 3 and 4; all loads are uncached so each kind
// decodes afresh.
TEST_F(AppDeviceTest, AlphaFromBrightnessRules) {
    dir.write("src.bmp", bmp_file(4, 1, {0xFF1E3C5A, 0xFFC8C8C8, 0xFFFFFFFF, 0xFF000000}));
    struct row {
        int32_t kind;
        std::vector<uint32_t> expect;
    } rows[] = {
        // (30 + 60 + 90) = 180: kind 2 alpha 60, white; kind 3 alpha 90,
        // colour kept; kind 4 below 128 gives 0, 200 gives 144, 255 gives 254.
        {2, {0x3CFFFFFF, 0xC8FFFFFF, 0xFFFFFFFF, 0x00FFFFFF}},
        {3, {0x5A1E3C5A, 0xFFC8C8C8, 0xFFFFFFFF, 0x00000000}},
        {4, {0x00FFFFFF, 0x90FFFFFF, 0xFEFFFFFF, 0x00FFFFFF}},
    };
    for (const auto& r : rows) {
        gfx::texture* t = nullptr;
        ASSERT_TRUE(load_texture_file("src.bmp", &t, r.kind, false));
        std::vector<uint32_t> px;
        ASSERT_TRUE(t->read_argb(0, px));
        EXPECT_EQ(px, r.expect) << r.kind;
        release_texture(&t);
    }
    // Kind 1: opaque black becomes transparent.
    gfx::texture* t = nullptr;
    ASSERT_TRUE(load_texture_file("src.bmp", &t, 1, false));
    std::vector<uint32_t> px;
    t->read_argb(0, px);
    // The black pixel's alpha is 0 while the white one stays at 255.
    EXPECT_EQ(px[3] >> 24, 0u);
    EXPECT_EQ(px[2] >> 24, 255u);
    release_texture(&t);
}

TEST_F(AppDeviceTest, BlendTextureBordersWeightsAndMirrors) {
    const int n = 64;
    // Fills an n x n R5G6B5 texture with fill, except one row and one column set to special, where
    // -1 means none. Rows are addressed through the pitch because a locked row may be wider than n
    // texels.
    auto make = [&](uint16_t fill, int special_row, int special_col, uint16_t special) {
        gfx::texture* t = nullptr;
        EXPECT_TRUE(create_texture(&t, n, n, false, gfx::fmt_r5g6b5));
        gfx::locked_rect lr;
        t->lock_rect(0, lr);
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x)
                reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(lr.bits) + y * lr.pitch)[x] =
                    (y == special_row || x == special_col) ? special : fill;
        t->unlock_rect(0);
        return t;
    };
    const uint16_t red = 31 << 11, blue = 31;
    // Only the mirrored column/row of each neighbour carries colour.
    gfx::texture* left = make(0, -1, n - 1, red);     // sampled at column W-1-x
    gfx::texture* right = make(0, -1, 0, blue);       // column 0 is read at x = W-1
    gfx::texture* top = make(0, n - 1, -1, blue);     // row H-1 is read at y = 0
    gfx::texture* bottom = make(0, 0, -1, red);       // row 0 is read at y = H-1
    gfx::texture* centre = make(0x07E0, -1, -1, 0);   // green
    gfx::texture* dest = nullptr;
    ASSERT_TRUE(create_texture(&dest, n, n, true, gfx::fmt_r5g6b5));
    // The blend reaches 16 texels in from each edge, with a weight of 1/2 at the top and left
    // edges falling by 1/32 a row, and 15/32 at the bottom and right edges.
    blend_texture_borders({left, right, top, bottom, centre, dest});
    gfx::locked_rect lr;
    ASSERT_EQ(dest->lock_rect(0, lr), plat::ok);
    auto at = [&](int y, int x) { return reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(lr.bits) + y * lr.pitch)[x]; };
    auto r5 = [](uint16_t v) { return (v >> 11) & 31; };
    auto g6 = [](uint16_t v) { return (v >> 5) & 63; };
    auto b5 = [](uint16_t v) { return v & 31; };
    // Inside rows and columns 16..48: the centre unchanged.
    EXPECT_EQ(at(16, 16), 0x07E0);
    EXPECT_EQ(at(48, 48), 0x07E0);
    EXPECT_EQ(at(32, 32), 0x07E0);
    // Row 0, column 32: half top (blue), half centre (green).
    EXPECT_EQ(b5(at(0, 32)), 15);
    EXPECT_EQ(g6(at(0, 32)), 31);
    // Row 15: weight 1/32.
    EXPECT_EQ(b5(at(15, 32)), 0);
    EXPECT_EQ(g6(at(15, 32)), 61);
    // Row 63: bottom weight 15/32 of red.
    EXPECT_EQ(r5(at(63, 32)), 14);
    EXPECT_EQ(r5(at(49, 32)), 0);
    EXPECT_EQ(g6(at(49, 32)), 61);
    // Column 0: half the left neighbour's last column.
    EXPECT_EQ(r5(at(32, 0)), 15);
    // Column 63: right weight 15/32 of its first column.
    EXPECT_EQ(b5(at(32, 63)), 14);
    // Corner: half left, then half of (half top, half centre).
    EXPECT_EQ(r5(at(0, 0)), 15);
    // The left blend comes first and the top blend then halves its result: blue 15 / 2 gives 7 and
    // green 31 / 2 gives 15.
    EXPECT_EQ(b5(at(0, 0)), 7);
    EXPECT_EQ(g6(at(0, 0)), 15);
    dest->unlock_rect(0);

    // The centre may be its own destination; a size mismatch does nothing.
    blend_texture_borders({left, right, top, bottom, centre, centre});
    gfx::texture* small = nullptr;
    ASSERT_TRUE(create_texture(&small, 32, 32, true, gfx::fmt_r5g6b5));
    blend_texture_borders({left, right, top, bottom, centre, small});
    std::vector<uint32_t> px;
    small->read_argb(0, px);
    // The 32 x 32 destination does not match the 64 x 64 sources and is expected still to read
    // white.
    EXPECT_EQ(px[0], 0xFFFFFFFFu);
    std::vector<uint32_t> c1, d1;
    centre->read_argb(0, c1);
    dest->read_argb(0, d1);
    EXPECT_EQ(c1, d1);
    for (auto* t : {left, right, top, bottom, centre, dest, small})
        t->release();
}

// Each channel moves half way to its maximum: 0 becomes 15 of 31 in red and blue and 31 of 63 in
// green, while white stays white.
TEST_F(AppDeviceTest, LightenMovesHalfWayToWhite) {
    gfx::texture* t = nullptr;
    ASSERT_TRUE(create_texture(&t, 2, 1, false, gfx::fmt_r5g6b5));
    gfx::locked_rect lr;
    t->lock_rect(0, lr);
    static_cast<uint16_t*>(lr.bits)[0] = 0;
    static_cast<uint16_t*>(lr.bits)[1] = 0xFFFF;
    t->unlock_rect(0);
    EXPECT_TRUE(lighten_texture(t));
    t->lock_rect(0, lr);
    EXPECT_EQ(static_cast<uint16_t*>(lr.bits)[0], (15 << 11) | (31 << 5) | 15);
    EXPECT_EQ(static_cast<uint16_t*>(lr.bits)[1], 0xFFFF);
    t->unlock_rect(0);
    t->release();
    EXPECT_FALSE(lighten_texture(nullptr));
    ASSERT_TRUE(create_texture(&t, 2, 2, true, gfx::fmt_a4r4g4b4));
    // A null texture and an A4R4G4B4 texture are both refused.
    EXPECT_FALSE(lighten_texture(t));
    t->release();
}

TEST_F(AppDeviceTest, BumpTexturesFromHeightAndNormalMaps) {
    // Height in blue: 0, 40, 80, 120 across one row.
    dir.write("h.bmp", bmp_file(4, 1, {0xFF000000, 0xFF000028, 0xFF000050, 0xFF000078}));
    gfx::texture* t = nullptr;
    ASSERT_TRUE(load_bump_texture("h.bmp", &t, false, false, false));
    EXPECT_EQ(t->format(), gfx::fmt_v8u8);
    gfx::locked_rect lr;
    ASSERT_EQ(t->lock_rect(0, lr), plat::ok);
    auto* b = static_cast<int8_t*>(lr.bits);
    // The U bytes sit at even offsets. Row ends wrap, so x = 0 takes its neighbours at x = 1 and x
    // = 3: (40 - 120) / 2 = -40. At x = 1, (80 - 0) / 2 = 40, and at x = 2, (120 - 40) / 2 = 40.
    EXPECT_EQ(b[0], -40);  // (40 - 120) / 2, wrapping
    EXPECT_EQ(b[2], 40);
    EXPECT_EQ(b[4], 40);
    EXPECT_EQ(b[6], -40);  // (0 - 80) / 2
    // The image is one row, so both vertical neighbours are the same row and V is 0.
    EXPECT_EQ(b[1], 0);
    t->unlock_rect(0);
    release_texture(&t);

    dir.write("n.bmp", bmp_file(2, 2, std::vector<uint32_t>(4, 0xFFC80064)));
    ASSERT_TRUE(load_bump_texture("n.bmp", &t, true, true, true));
    EXPECT_EQ(t->levels(), 2);
    ASSERT_EQ(t->lock_rect(0, lr), plat::ok);
    b = static_cast<int8_t*>(lr.bits);
    // The pixel's channels are red 200, green 0 and blue 100. U comes from blue and V from red,
    // each minus 128.
    EXPECT_EQ(b[0], 100 - 128);
    EXPECT_EQ(b[1], 200 - 128);
    t->unlock_rect(0);
    // This cached normal-map load is recorded as kind 1, and loading it again returns the same
    // texture, so it is released twice.
    EXPECT_EQ(texture_cache[0].kind, 1);
    gfx::texture* again = nullptr;
    ASSERT_TRUE(load_bump_texture("n.bmp", &again, true, true, true));
    EXPECT_EQ(again, t);
    release_texture(&again);
    release_texture(&t);
    EXPECT_FALSE(load_bump_texture("missing.bmp", &t, false, false, true));
}

TEST(Unscramble, RestoresBytesInMemory) {
    std::string empty;
    // An empty string stays empty.
    unscramble_bytes(empty);
    EXPECT_TRUE(empty.empty());
    std::string three = {'\x10', '\x20', '\x01'};
    unscramble_bytes(three);
    // Byte i loses i: 0x20 - 1 = 0x1F, and 0x01 - 2 wraps to 0xFF.
    EXPECT_EQ(three, (std::string{'\x10', '\x1F', '\xFF'}));
    // Byte i is stored as byte + i: a scrambled file of 600 bytes comes back.
    std::string plain(600, '\0');
    for (size_t i = 0; i < plain.size(); ++i)
        plain[i] = static_cast<char>((i * 37) & 0xFF);
    std::string stored = plain;
    for (size_t i = 0; i < stored.size(); ++i)
        stored[i] = static_cast<char>(static_cast<uint8_t>(stored[i]) + static_cast<uint8_t>(i));
    temp_dir d;
    d.write("m.xx", stored);
    std::string out;
    ASSERT_TRUE(read_unscrambled_file(d.file("m.xx"), out));
    EXPECT_EQ(out, plain);
    // A missing file returns false.
    EXPECT_FALSE(read_unscrambled_file(d.file("none.xx"), out));
    // Nothing is written beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(d.path()), std::filesystem::directory_iterator()), 1);
}
