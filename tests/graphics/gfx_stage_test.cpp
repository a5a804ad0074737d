// The fixed-function programs made for each state, rendered headless: every
// case draws the same small fixture and compares its pixels with the colour
// the fixed-function formulas give, worked out here on the CPU (texture
// stage operations and argument modifiers, fog modes, alpha-test
// comparisons), and the programs are made once per state that can change
// the picture.
#include <algorithm>
#include <cmath>

#include "tests/graphics/gfx_fixture.h"

using namespace gfx_test;

namespace {

struct vtx_rhw_colours_tex {  // XYZRHW | DIFFUSE | SPECULAR | TEX1
    float x, y, z, rhw;
    uint32_t diffuse, specular;
    float u, v;
};
constexpr uint32_t fvf_rhw_colours_tex = gfx::fvf_xyzrhw | gfx::fvf_diffuse | gfx::fvf_specular | gfx::fvf_tex1;

struct rgba {
    float r, g, b, a;
};
rgba of(uint32_t argb) {
    return {((argb >> 16) & 0xFF) / 255.0f, ((argb >> 8) & 0xFF) / 255.0f, (argb & 0xFF) / 255.0f,
            (argb >> 24) / 255.0f};
}
rgba clamped(rgba c) {
    auto cl = [](float v) { return std::clamp(v, 0.0f, 1.0f); };
    return {cl(c.r), cl(c.g), cl(c.b), cl(c.a)};
}
rgba lerp(rgba a, rgba b, float t) {  // a (1 - t) + b t
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

// The inputs every case draws with.
constexpr uint32_t diffuse = 0x80C04020, specular = 0x40206080, tfactor = 0x30609030;
constexpr uint32_t texture0 = 0xA0305070, texture1 = 0x60D0A010;

// A texture stage: colour and alpha operations with their arguments.
struct stage {
    uint32_t cop, ca1, ca2, aop, aa1, aa2;
};

// The formulas of the stages, as the fixed-function pipeline defines them.
struct reference {
    rgba d = of(diffuse), s = of(specular), f = of(tfactor);

    rgba arg(uint32_t a, rgba cur, rgba t) const {
        rgba r;
        switch (a & 15) {
        case gfx::ta_diffuse: r = d; break;
        case gfx::ta_texture: r = t; break;
        case gfx::ta_tfactor: r = f; break;
        case gfx::ta_specular: r = s; break;
        default: r = cur;
        }
        if (a & gfx::ta_complement)
            r = {1 - r.r, 1 - r.g, 1 - r.b, 1 - r.a};
        if (a & gfx::ta_alphareplicate)
            r = {r.a, r.a, r.a, r.a};
        return r;
    }
    rgba op(uint32_t o, rgba a1, rgba a2, rgba cur, rgba t) const {
        auto each = [](rgba x, rgba y, auto fn) { return rgba{fn(x.r, y.r), fn(x.g, y.g), fn(x.b, y.b), fn(x.a, y.a)}; };
        switch (o) {
        case gfx::top_selectarg1: return a1;
        case gfx::top_selectarg2: return a2;
        case gfx::top_modulate: return each(a1, a2, [](float x, float y) { return x * y; });
        case gfx::top_modulate2x: return each(a1, a2, [](float x, float y) { return 2 * x * y; });
        case gfx::top_modulate4x: return each(a1, a2, [](float x, float y) { return 4 * x * y; });
        case gfx::top_add: return each(a1, a2, [](float x, float y) { return x + y; });
        case gfx::top_addsigned: return each(a1, a2, [](float x, float y) { return x + y - 0.5f; });
        case gfx::top_subtract: return each(a1, a2, [](float x, float y) { return x - y; });
        case gfx::top_blenddiffusealpha: return lerp(a2, a1, d.a);
        case gfx::top_blendtexturealpha: return lerp(a2, a1, t.a);
        case gfx::top_blendfactoralpha: return lerp(a2, a1, f.a);
        case gfx::top_blendcurrentalpha: return lerp(a2, a1, cur.a);
        case gfx::top_dotproduct3: {
            float v = 4 * ((a1.r - 0.5f) * (a2.r - 0.5f) + (a1.g - 0.5f) * (a2.g - 0.5f) + (a1.b - 0.5f) * (a2.b - 0.5f));
            return {v, v, v, v};
        }
        default: return a1;
        }
    }
    // The colour after the stages (a texture per stage, none = white).
    rgba run(const std::vector<stage>& stages, const std::vector<uint32_t>& textures) const {
        rgba cur = d;
        for (size_t i = 0; i < stages.size(); ++i) {
            const stage& st = stages[i];
            // A disabled colour operation ends the chain: later stages are not evaluated even if
            // their states are set.
            if (st.cop == gfx::top_disable)
                break;
            // Stage i samples textures[i]. A zero entry or a missing one reads as opaque white,
            // which is how the reference models a stage with no texture.
            rgba t = i < textures.size() && textures[i] ? of(textures[i]) : rgba{1, 1, 1, 1};
            rgba c = op(st.cop, arg(st.ca1, cur, t), arg(st.ca2, cur, t), cur, t);
            // When the alpha operation is disabled, the stage keeps the incoming alpha.
            float a = cur.a;
            // Alpha arguments get ta_alphareplicate forced on, so source selection and complement
            // act on the alpha channel. Only the .a of the result is kept.
            if (st.aop != gfx::top_disable)
                a = op(st.aop, arg(st.aa1 | gfx::ta_alphareplicate, cur, t), arg(st.aa2 | gfx::ta_alphareplicate, cur, t),
                       cur, t)
                        .a;
            // A dotproduct3 colour operation also writes its result into alpha, whatever the alpha
            // operation says. Each stage's output is clamped before the next stage reads it, so an
            // add that saturates in one stage stays saturated in a later modulate.
            cur = clamped({c.r, c.g, c.b, st.cop == gfx::top_dotproduct3 ? c.a : a});
        }
        return cur;
    }
};

// Turns a float into the byte a pixel is compared with: clamp, scale, then round half away from
// zero. For example 0.5 gives 127.5, which rounds to 128.
int byte_of(float v) { return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); }

// Gives names for failure messages. Any value not in the list prints "?".
const char* op_name(uint32_t op) {
    switch (op) {
    case gfx::top_selectarg1: return "selectarg1";
    case gfx::top_selectarg2: return "selectarg2";
    case gfx::top_modulate: return "modulate";
    case gfx::top_modulate2x: return "modulate2x";
    case gfx::top_modulate4x: return "modulate4x";
    case gfx::top_add: return "add";
    case gfx::top_addsigned: return "addsigned";
    case gfx::top_subtract: return "subtract";
    case gfx::top_blenddiffusealpha: return "blenddiffusealpha";
    case gfx::top_blendtexturealpha: return "blendtexturealpha";
    case gfx::top_blendfactoralpha: return "blendfactoralpha";
    case gfx::top_blendcurrentalpha: return "blendcurrentalpha";
    case gfx::top_dotproduct3: return "dotproduct3";
    default: return "?";
    }
}

// The thirteen operations tried, each as a colour operation and each as an alpha operation.
// top_disable is left out because it ends the chain.
const uint32_t all_ops[] = {gfx::top_selectarg1,        gfx::top_selectarg2,        gfx::top_modulate,
                            gfx::top_modulate2x,        gfx::top_modulate4x,        gfx::top_add,
                            gfx::top_addsigned,         gfx::top_subtract,          gfx::top_blenddiffusealpha,
                            gfx::top_blendtexturealpha, gfx::top_blendfactoralpha,  gfx::top_blendcurrentalpha,
                            gfx::top_dotproduct3};
// ta_current is included. reference::arg reaches it through its default branch.
const uint32_t all_sources[] = {gfx::ta_diffuse, gfx::ta_current, gfx::ta_texture, gfx::ta_tfactor,
                                gfx::ta_specular};
// Four combinations: no modifier, each flag alone, and both flags.
const uint32_t all_modifiers[] = {0, gfx::ta_complement, gfx::ta_alphareplicate,
                                  gfx::ta_complement | gfx::ta_alphareplicate};

// Stage 0 of every stage case: the texture modulated by the diffuse colour,
// so that the current colour differs from every other input.
const stage first = {gfx::top_modulate, gfx::ta_texture, gfx::ta_diffuse, gfx::top_modulate, gfx::ta_texture,
                     gfx::ta_diffuse};
// The last stage of the alpha cases shows the alpha as grey.
const stage show_alpha = {gfx::top_selectarg1, gfx::ta_current | gfx::ta_alphareplicate, gfx::ta_current,
                          gfx::top_disable, 0, 0};

}  // namespace

// Fixture for the stage cases. Fixed render states plus two solid textures stay bound to stages 0
// and 1 for every case. Each case sets the stage states, draws, and compares the result with
// reference::run.
class StageTest : public DeviceTest {
protected:
    gfx::texture* tex[2] = {};

    void SetUp() override {
        DeviceTest::SetUp();
        // If the base setup failed fatally, the state calls below are skipped.
        if (HasFatalFailure())
            return;
        // Lighting is off so the vertex diffuse colour reaches the stages unchanged. No culling
        // and no depth test, so the rectangle always covers the sampled pixel.
        dev->set_render_state(gfx::rs_lighting, 0);
        dev->set_render_state(gfx::rs_cullmode, gfx::cull_none);
        dev->set_render_state(gfx::rs_zenable, 0);
        dev->set_render_state(gfx::rs_texturefactor, tfactor);
        tex[0] = solid_texture(texture0);
        tex[1] = solid_texture(texture1);
        // An ASSERT in SetUp stops the test before a null texture is bound.
        ASSERT_NE(tex[0], nullptr);
        ASSERT_NE(tex[1], nullptr);
        dev->set_texture(0, tex[0]);
        dev->set_texture(1, tex[1]);
    }
    void TearDown() override {
        // Textures are unbound before they are released. dev is checked because it can be null,
        // and each tex entry is checked on its own.
        if (dev) {
            dev->set_texture(0, nullptr);
            dev->set_texture(1, nullptr);
        }
        for (gfx::texture* t : tex)
            if (t)
                t->release();
        DeviceTest::TearDown();
    }

    void set_stages(const std::vector<stage>& stages) {
        // Writes all four stages on every call, so stages left by an earlier case are disabled
        // rather than kept. A shorter list gets a disabled stage in every remaining slot.
        for (uint32_t i = 0; i < 4; ++i) {
            stage st = i < stages.size() ? stages[i] : stage{gfx::top_disable, gfx::ta_texture, gfx::ta_current,
                                                             gfx::top_disable, gfx::ta_texture, gfx::ta_current};
            dev->set_texture_stage_state(i, gfx::tss_colorop, st.cop);
            dev->set_texture_stage_state(i, gfx::tss_colorarg1, st.ca1);
            dev->set_texture_stage_state(i, gfx::tss_colorarg2, st.ca2);
            dev->set_texture_stage_state(i, gfx::tss_alphaop, st.aop);
            dev->set_texture_stage_state(i, gfx::tss_alphaarg1, st.aa1);
            dev->set_texture_stage_state(i, gfx::tss_alphaarg2, st.aa2);
        }
    }
    // The fixture: a rectangle over the whole target in the inputs' colours.
    uint32_t draw() {
        // Pretransformed corners sit at -0.5 so that pixel centres fall inside the rectangle's
        // edges. Every vertex carries the same diffuse and specular inputs the reference uses.
        vtx_rhw_colours_tex v[4] = {{-0.5f, -0.5f, 0.5f, 1, diffuse, specular, 0, 0},
                                    {63.5f, -0.5f, 0.5f, 1, diffuse, specular, 1, 0},
                                    {-0.5f, 47.5f, 0.5f, 1, diffuse, specular, 0, 1},
                                    {63.5f, 47.5f, 0.5f, 1, diffuse, specular, 1, 1}};
        dev->set_fvf(fvf_rhw_colours_tex);
        // The clear is opaque black, so a rectangle that was not drawn reads 0 in every channel.
        dev->clear(gfx::clear_target, 0xFF000000, 1, 0);
        EXPECT_EQ(dev->draw_primitive_up(gfx::pt_trianglestrip, 2, v, sizeof v[0]), plat::ok);
        // Only the centre pixel, (32, 24), is compared.
        return pixel(32, 24);
    }
    // Compares red, green and blue within 2 of the expected byte. Alpha is never read, which is
    // why the alpha cases end with show_alpha.
    void expect_colour(uint32_t got, rgba want, const std::string& what) {
        EXPECT_NEAR(red(got), byte_of(want.r), 2) << what << std::hex << " got " << got;
        EXPECT_NEAR(green(got), byte_of(want.g), 2) << what << std::hex << " got " << got;
        EXPECT_NEAR(blue(got), byte_of(want.b), 2) << what << std::hex << " got " << got;
    }
};

TEST_F(StageTest, EveryColourOperationOnTheSecondStage) {
    const reference ref;
    // Two argument pairs per operation: texture with current, and specular with tfactor, a pair
    // that reads neither the texture nor the current colour. Thirteen operations times two pairs
    // gives 26 draws.
    const uint32_t arg_pairs[][2] = {{gfx::ta_texture, gfx::ta_current}, {gfx::ta_specular, gfx::ta_tfactor}};
    for (uint32_t op : all_ops)
        for (const auto& args : arg_pairs) {
            // Stage 1 is the stage under test. Its alpha operation is disabled, so alpha passes
            // through unchanged from the first stage.
            std::vector<stage> stages = {first, {op, args[0], args[1], gfx::top_disable, 0, 0}};
            set_stages(stages);
            expect_colour(draw(), ref.run(stages, {texture0, texture1}),
                          std::string(op_name(op)) + " " + std::to_string(args[0]) + "," + std::to_string(args[1]));
        }
}

TEST_F(StageTest, EveryArgumentSourceAndModifierInBothPlaces) {
    const reference ref;
    for (uint32_t source : all_sources)
        for (uint32_t modifier : all_modifiers) {
            // Five sources times four modifier sets gives 20 arguments, each drawn twice.
            const uint32_t a = source | modifier;
            // As argument 1 and as argument 2.
            const std::vector<stage> cases[] = {
                {first, {gfx::top_selectarg1, a, gfx::ta_current, gfx::top_disable, 0, 0}},
                {first, {gfx::top_selectarg2, gfx::ta_current, a, gfx::top_disable, 0, 0}},
            };
            for (const auto& stages : cases) {
                set_stages(stages);
                expect_colour(draw(), ref.run(stages, {texture0, texture1}),
                              "argument " + std::to_string(a) + " op " + op_name(stages[1].cop));
            }
        }
}

TEST_F(StageTest, EveryAlphaOperationAndArgument) {
    const reference ref;
    for (uint32_t op : all_ops) {
        // Stage 1 leaves the colour as current and applies op to texture1's alpha and the current
        // alpha. show_alpha then turns that alpha into grey so that expect_colour can check it.
        std::vector<stage> stages = {first,
                                     {gfx::top_selectarg1, gfx::ta_current, 0, op, gfx::ta_texture, gfx::ta_current},
                                     show_alpha};
        set_stages(stages);
        expect_colour(draw(), ref.run(stages, {texture0, texture1}), std::string("alpha ") + op_name(op));
    }
    for (uint32_t source : all_sources)
        for (uint32_t modifier : {0u, static_cast<uint32_t>(gfx::ta_complement)}) {
            std::vector<stage> stages = {
                first, {gfx::top_selectarg1, gfx::ta_current, 0, gfx::top_selectarg1, source | modifier, 0}, show_alpha};
            set_stages(stages);
            expect_colour(draw(), ref.run(stages, {texture0, texture1}),
                          "alpha argument " + std::to_string(source | modifier));
        }
}

TEST_F(StageTest, ThreeStagesAStageWithoutTextureAndSpecularAdd) {
    const reference ref;
    // Stage 2 has no texture: its texture argument reads white.
    std::vector<stage> stages = {first,
                                 {gfx::top_add, gfx::ta_texture, gfx::ta_current, gfx::top_modulate, gfx::ta_texture,
                                  gfx::ta_current},
                                 {gfx::top_modulate, gfx::ta_texture, gfx::ta_current | gfx::ta_complement,
                                  gfx::top_disable, 0, 0}};
    set_stages(stages);
    // The trailing 0 marks stage 2 as untextured in the reference. SetUp binds textures only to
    // stages 0 and 1.
    rgba want = ref.run(stages, {texture0, texture1, 0});
    expect_colour(draw(), want, "three stages");
    // The specular colour is added after the stages.
    dev->set_render_state(gfx::rs_specularenable, 1);
    rgba s = of(specular);
    // Only the colour channels get the specular colour added and clamped. Alpha stays as the
    // stages left it.
    expect_colour(draw(), clamped({want.r + s.r, want.g + s.g, want.b + s.b, want.a}), "specular add");
    dev->set_render_state(gfx::rs_specularenable, 0);
    // No stage at all: the diffuse colour.
    set_stages({{gfx::top_disable, 0, 0, gfx::top_disable, 0, 0}});
    expect_colour(draw(), of(diffuse), "no stage");
}

TEST_F(StageTest, AlphaTestComparesWithTheReference) {
    // The diffuse alpha against a reference of 0x80: the rectangle shows
    // where the comparison holds.
    set_stages({{gfx::top_selectarg2, 0, gfx::ta_diffuse, gfx::top_selectarg2, 0, gfx::ta_diffuse}});
    // The reference 0x80 sits among the three alphas drawn below, so each comparison function
    // shows which sides it keeps.
    dev->set_render_state(gfx::rs_alphatestenable, 1);
    dev->set_render_state(gfx::rs_alpharef, 0x80);
    struct row {
        uint32_t func;
        bool below, equal, above;  // kept at alpha 0x7F, 0x80, 0x81
    } rows[] = {
        {gfx::cmp_never, false, false, false},   {gfx::cmp_less, true, false, false},
        {gfx::cmp_equal, false, true, false},    {gfx::cmp_lessequal, true, true, false},
        {gfx::cmp_greater, false, false, true},  {gfx::cmp_notequal, true, false, true},
        {gfx::cmp_greaterequal, false, true, true}, {gfx::cmp_always, true, true, true},
    };
    for (const auto& r : rows) {
        dev->set_render_state(gfx::rs_alphafunc, r.func);
        const bool kept[3] = {r.below, r.equal, r.above};
        for (int i = 0; i < 3; ++i) {
            dev->clear(gfx::clear_target, 0xFF000000, 1, 0);
            // For i = 0..2 the alpha is 0x7F + i in the top byte, over red 0xFF0000. A kept
            // rectangle reads red 255; a discarded one leaves the black clear, 0.
            draw_rect(0, 0, 64, 48, (static_cast<uint32_t>(0x7F + i) << 24) | 0xFF0000);
            EXPECT_EQ(red(pixel(32, 24)), kept[i] ? 255 : 0) << "func " << r.func << " alpha " << 0x7F + i;
        }
    }
    // Off: everything is kept.
    dev->set_render_state(gfx::rs_alphatestenable, 0);
    // cmp_never would discard everything, so reading red 255 shows the function is ignored while
    // the test is off, even at alpha 0.
    dev->set_render_state(gfx::rs_alphafunc, gfx::cmp_never);
    dev->clear(gfx::clear_target, 0xFF000000, 1, 0);
    draw_rect(0, 0, 64, 48, 0x00FF0000);
    EXPECT_EQ(red(pixel(32, 24)), 255);
}

TEST_F(StageTest, ProgramsAreMadeOncePerStateThatChangesThePicture) {
    set_stages({first});
    draw();
    // Baseline count taken after the first draw, once the first state's program exists.
    const uint32_t made = dev->programs_compiled();
    // Drawn again, and with states that cannot change the picture: an
    // argument the operation does not read, a disabled stage's states, fog
    // modes while fog is off, a light while lighting is off, the alpha
    // function while the test is off.
    draw();
    dev->set_texture_stage_state(0, gfx::tss_colorop, gfx::top_selectarg1);
    draw();
    const uint32_t with_select = dev->programs_compiled();
    // Changing the operation changes the picture, so the count grows by exactly one.
    EXPECT_EQ(with_select, made + 1);
    // Each of these changes is invisible here. selectarg1 does not read arg2. Stage 1 was disabled
    // by set_stages({first}), so stage 2's operation and stage 1's argument are unreachable. Fog
    // and the alpha test are off, and lighting has been off since SetUp.
    dev->set_texture_stage_state(0, gfx::tss_colorarg2, gfx::ta_specular);
    dev->set_texture_stage_state(2, gfx::tss_colorop, gfx::top_add);
    dev->set_texture_stage_state(1, gfx::tss_colorarg1, gfx::ta_tfactor);
    dev->set_render_state(gfx::rs_fogtablemode, gfx::fog_exp);
    dev->set_render_state(gfx::rs_fogvertexmode, gfx::fog_linear);
    dev->set_render_state(gfx::rs_alphafunc, gfx::cmp_less);
    gfx::light l;
    dev->set_light(0, l);
    dev->light_enable(0, true);
    draw();
    EXPECT_EQ(dev->programs_compiled(), with_select);
    // Back to the first state: its program is reused.
    dev->set_texture_stage_state(0, gfx::tss_colorarg2, gfx::ta_diffuse);
    dev->set_texture_stage_state(0, gfx::tss_colorop, gfx::top_modulate);
    draw();
    // Going back to modulate with diffuse matches the first state's program, so nothing new is
    // made.
    EXPECT_EQ(dev->programs_compiled(), with_select);
    // Fog on makes a program of its own.
    dev->set_render_state(gfx::rs_fogenable, 1);
    draw();
    EXPECT_EQ(dev->programs_compiled(), with_select + 1);
    // No log output is expected from any of these draws. The streamed message, and so front(), is
    // only evaluated when the check fails.
    EXPECT_TRUE(log_lines().empty()) << log_lines().front();
}

// Fog of a quad facing the camera at a known depth, per vertex and per
// pixel, in every mode.
class FogTest : public DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        if (HasFatalFailure())
            return;
        // The quad's z of 40 lies between near 1 and far 1000. draw_quad takes the first argument,
        // 1, as the full vertical angle in radians when it uses tan(0.5).
        dev->set_transform(gfx::ts_projection, perspective(1.0f, float(width) / height, 1.0f, 1000.0f));
        dev->set_render_state(gfx::rs_lighting, 0);
        dev->set_render_state(gfx::rs_cullmode, gfx::cull_none);
        dev->set_render_state(gfx::rs_fogenable, 1);
        dev->set_render_state(gfx::rs_fogcolor, 0xFF2040FF);
        // Fog parameters are passed as float bit patterns. Start 20, end 120 and density 0.015
        // match the constants in the test's fog formulas.
        dev->set_render_state(gfx::rs_fogstart, gfx::float_bits(20.0f));
        dev->set_render_state(gfx::rs_fogend, gfx::float_bits(120.0f));
        dev->set_render_state(gfx::rs_fogdensity, gfx::float_bits(0.015f));
        // The colour is the vertex diffuse alone, so only fog changes the pixel.
        dev->set_texture_stage_state(0, gfx::tss_colorop, gfx::top_selectarg2);
        dev->set_texture_stage_state(0, gfx::tss_colorarg2, gfx::ta_diffuse);
    }
    // A quad of half size `half` centred on (x, 0, z) in the vertex colour
    // 0xE0A060 with a specular alpha of 0x40; the colour at its centre.
    uint32_t draw_quad(float x, float z, float half) {
        struct vtx {
            float x, y, z;
            uint32_t diffuse, specular;
        } v[4] = {{x - half, half, z, 0xFFE0A060, 0x40000000},
                  {x + half, half, z, 0xFFE0A060, 0x40000000},
                  {x - half, -half, z, 0xFFE0A060, 0x40000000},
                  {x + half, -half, z, 0xFFE0A060, 0x40000000}};
        dev->set_fvf(gfx::fvf_xyz | gfx::fvf_diffuse | gfx::fvf_specular);
        dev->clear(gfx::clear_target | gfx::clear_zbuffer, 0xFF000000, 1, 0);
        EXPECT_EQ(dev->draw_primitive_up(gfx::pt_trianglestrip, 2, v, sizeof v[0]), plat::ok);
        // The centre's pixel: x / z through the projection.
        const float xs = (1.0f / std::tan(0.5f)) / (float(width) / height);
        // Maps device x from -1..1 onto a pixel column, and the middle row is used because the
        // quad is centred on y = 0. For x 20 and z 40, x / z is 0.5 before scaling.
        const int px = static_cast<int>((x / z * xs + 1) / 2 * width);
        return pixel(px, height / 2);
    }
};

TEST_F(FogTest, EveryModePerVertexAndPerPixel) {
    // Linear fog with start 20 and end 120 is (120 - d) / 100, so depth 40 gives 0.8.
    auto linear = [](float d) { return (120 - d) / 100; };
    // At depth 40: exp(-0.6) ≈ 0.549.
    auto expo = [](float d) { return std::exp(-0.015f * d); };
    // At depth 40: exp(-0.36) ≈ 0.698.
    auto expo2 = [](float d) { return std::exp(-(0.015f * d) * (0.015f * d)); };
    // Eye distance to the quad's centre is sqrt(400 + 1600) ≈ 44.72. Linear range fog therefore
    // gives about 0.753, against 0.8 for plane depth.
    const float depth = 40, range = std::sqrt(20.0f * 20.0f + 40.0f * 40.0f);  // the quad at (20, 0, 40)
    struct row {
        uint32_t table, vertex, range_fog;
        float fog;  // the share of the object's colour
        const char* what;
    } rows[] = {
        {gfx::fog_linear, gfx::fog_none, 0, linear(depth), "table linear"},
        {gfx::fog_exp, gfx::fog_none, 0, expo(depth), "table exp"},
        {gfx::fog_exp2, gfx::fog_none, 0, expo2(depth), "table exp2"},
        {gfx::fog_none, gfx::fog_linear, 0, linear(depth), "vertex linear"},
        {gfx::fog_none, gfx::fog_exp, 0, expo(depth), "vertex exp"},
        {gfx::fog_none, gfx::fog_exp2, 0, expo2(depth), "vertex exp2"},
        // Range fog takes the distance to the eye; table fog ignores it.
        {gfx::fog_none, gfx::fog_linear, 1, linear(range), "vertex linear range"},
        {gfx::fog_none, gfx::fog_exp2, 1, expo2(range), "vertex exp2 range"},
        {gfx::fog_linear, gfx::fog_none, 1, linear(depth), "table linear, range on"},
        // Neither mode: the specular alpha is the fog factor.
        {gfx::fog_none, gfx::fog_none, 0, 0x40 / 255.0f, "specular alpha"},
    };
    // The object's vertex colour, c, and the fog colour, f.
    const rgba c = of(0xFFE0A060), f = of(0xFF2040FF);
    for (const auto& r : rows) {
        dev->set_render_state(gfx::rs_fogtablemode, r.table);
        dev->set_render_state(gfx::rs_fogvertexmode, r.vertex);
        dev->set_render_state(gfx::rs_rangefogenable, r.range_fog);
        // A small quad: per-vertex and per-pixel values agree at its centre.
        const uint32_t got = draw_quad(20, 40, 2);
        // A fog factor of 1 keeps the object colour and 0 gives the fog colour. For table linear
        // at depth 40, red is 0.8 * 0xE0/255 + 0.2 * 0x20/255 ≈ 0.728, byte 186.
        const rgba want = lerp(f, c, r.fog);
        // The tolerance is 3 here, one more than the stage cases use.
        EXPECT_NEAR(red(got), byte_of(want.r), 3) << r.what << std::hex << " got " << got;
        EXPECT_NEAR(green(got), byte_of(want.g), 3) << r.what << std::hex << " got " << got;
        EXPECT_NEAR(blue(got), byte_of(want.b), 3) << r.what << std::hex << " got " << got;
    }
    // Fog off: the colour itself.
    dev->set_render_state(gfx::rs_fogenable, 0);
    // The last row's table, vertex and range states stay set; only fogenable changes.
    const uint32_t got = draw_quad(20, 40, 2);
    EXPECT_NEAR(red(got), 0xE0, 2);
    EXPECT_NEAR(green(got), 0xA0, 2);
    EXPECT_NEAR(blue(got), 0x60, 2);
}
