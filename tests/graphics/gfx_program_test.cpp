// GLSL programs beside the fixed-function pipeline: constant registers, the
// eight texture slots, the instanced draw, failure reporting, and the
// fixed-function pipeline untouched around them.

#include "tests/graphics/gfx_fixture.h"

namespace {

using namespace gfx_test;

// Position in clip space straight from c0 (x offset, y offset, scale) and
// the per-instance offset; colour from the pixel constants and slot 7.
const char* const vertex_source = R"(
layout(location = 0) in vec3 a_pos;
layout(location = 9) in vec4 a_tile;
uniform vec4 vc[32];
void main() {
  gl_Position = vec4(a_pos.xy * vc[0].z + vc[0].xy + a_tile.xy, 0.5, 1.0);
}
)";
const char* const pixel_source = R"(
layout(binding = 7) uniform sampler2D slot7;
uniform vec4 pc[32];
out vec4 frag;
void main() {
  frag = pc[31] + texture(slot7, vec2(0.5, 0.5)) * pc[30].x;
}
)";

// Three floats, matching fvf_xyz and the a_pos input at location 0.
struct pos {
    float x, y, z;
};

// SetUp builds one shared full-screen quad in clip space, with its index buffer, for every test.
// TearDown releases whichever of the two is still non-null, so a test that releases one itself has
// to null the member.
class ProgramTest : public DeviceTest {
protected:
    gfx::vertex_buffer* quad = nullptr;
    gfx::index_buffer* indices = nullptr;

    void SetUp() override {
        DeviceTest::SetUp();
        ASSERT_EQ(dev->create_vertex_buffer(4 * sizeof(pos), 0, gfx::fvf_xyz, gfx::pool_managed, &quad), plat::ok);
        // 12 bytes hold the six 16-bit indices written below.
        ASSERT_EQ(dev->create_index_buffer(12, 0, gfx::pool_managed, &indices), plat::ok);
        void* p = nullptr;
        ASSERT_EQ(quad->lock(0, 0, &p), plat::ok);
        const pos v[4] = {{-1, -1, 0}, {1, -1, 0}, {-1, 1, 0}, {1, 1, 0}};
        std::memcpy(p, v, sizeof v);
        quad->unlock();
        ASSERT_EQ(indices->lock(0, 0, &p), plat::ok);
        // Two triangles, 0-1-2 and 2-1-3, cover the square.
        const uint16_t idx[6] = {0, 1, 2, 2, 1, 3};
        std::memcpy(p, idx, sizeof idx);
        indices->unlock();
        dev->set_render_state(gfx::rs_cullmode, gfx::cull_none);
        dev->set_render_state(gfx::rs_lighting, 0);
        dev->set_render_state(gfx::rs_zenable, 0);
    }
    void TearDown() override {
        if (quad)
            quad->release();
        if (indices)
            indices->release();
        DeviceTest::TearDown();
    }
    void bind_quad() {
        dev->set_fvf(gfx::fvf_xyz);
        dev->set_stream_source(0, quad, 0, sizeof(pos));
        dev->set_indices(indices);
    }
    void constants(float x, float y, float scale, uint32_t argb_colour) {
        const float c0[4] = {x, y, scale, 0};
        // Unpacks ARGB into RGB floats and forces alpha to 1. For example, 0xFF00FF00 becomes
        // (0,1,0,1) in pc[31].
        const float colour[4] = {((argb_colour >> 16) & 255) / 255.0f, ((argb_colour >> 8) & 255) / 255.0f,
                                 (argb_colour & 255) / 255.0f, 1.0f};
        ASSERT_EQ(dev->set_vertex_constants(0, c0, 1), plat::ok);
        ASSERT_EQ(dev->set_pixel_constants(31, colour, 1), plat::ok);
    }
};

TEST_F(ProgramTest, ConstantsPlaceAndColourTheDraw) {
    gfx::shader_program* p = nullptr;
    ASSERT_EQ(dev->create_shader_program(vertex_source, pixel_source, &p), plat::ok);
    ASSERT_NE(p, nullptr);
    const float zero[4] = {0, 0, 0, 0};
    dev->set_pixel_constants(30, zero, 1);
    dev->clear(gfx::clear_target, 0xFF000000, 1, 0);
    dev->set_shader_program(p);
    bind_quad();
    // Scale 0.5 and x offset -0.5 map the quad's x range -1..1 to -1..0, which is the left half of
    // the screen.
    constants(-0.5f, 0.0f, 0.5f, 0xFF00FF00);  // the left half of the screen, green
    ASSERT_EQ(dev->draw_indexed_primitive(gfx::pt_trianglelist, 0, 0, 4, 0, 2), plat::ok);
    EXPECT_EQ(pixel(width / 4, height / 2), 0xFF00FF00u);
    EXPECT_EQ(pixel(3 * width / 4, height / 2), 0xFF000000u);
    // Registers out of range are refused and change nothing.
    const float big[8] = {};
    // 31 + 2 needs register 32 and 32 alone is one past the end, so both are refused. c0.z still
    // reads back as the 0.5 set above.
    EXPECT_NE(dev->set_vertex_constants(31, big, 2), plat::ok);
    EXPECT_NE(dev->set_pixel_constants(32, big, 1), plat::ok);
    EXPECT_FLOAT_EQ(dev->vertex_constants()[2], 0.5f);
    p->release();
    EXPECT_EQ(dev->get_shader_program(), nullptr);  // a released program is no longer set
}

TEST_F(ProgramTest, SlotSevenIsReadAndTheFixedPipelineComesBack) {
    gfx::shader_program* p = nullptr;
    ASSERT_EQ(dev->create_shader_program(vertex_source, pixel_source, &p), plat::ok);
    gfx::texture* red = solid_texture(0xFFFF0000);
    ASSERT_EQ(dev->set_texture(7, red), plat::ok);
    EXPECT_EQ(dev->get_texture(7), red);
    // Slots run from 0 to 7, so slot 8 is refused.
    EXPECT_NE(dev->set_texture(8, red), plat::ok);
    ASSERT_EQ(dev->set_sampler_state(7, gfx::samp_addressu, gfx::tadd_clamp), plat::ok);
    EXPECT_EQ(dev->get_sampler_state(7, gfx::samp_addressu), gfx::tadd_clamp);
    const float one[4] = {1, 0, 0, 0};
    dev->set_pixel_constants(30, one, 1);
    dev->clear(gfx::clear_target, 0xFF000000, 1, 0);
    dev->set_shader_program(p);
    bind_quad();
    constants(0, 0, 1, 0xFF0000FF);  // blue plus the red texel
    ASSERT_EQ(dev->draw_indexed_primitive(gfx::pt_trianglelist, 0, 0, 4, 0, 2), plat::ok);
    // With pc[30].x = 1, blue plus the red texel gives magenta.
    EXPECT_EQ(pixel(width / 2, height / 2), 0xFFFF00FFu);
    // Null: the recorded fixed-function states draw again.
    dev->set_shader_program(nullptr);
    // draw_rect covers only the 8x8 corner, so the centre keeps the magenta the program drew.
    draw_rect(0, 0, 8, 8, 0xFF00FF00);
    EXPECT_EQ(pixel(4, 4), 0xFF00FF00u);
    EXPECT_EQ(pixel(width / 2, height / 2), 0xFFFF00FFu);
    dev->set_texture(7, nullptr);
    red->release();
    p->release();
}

TEST_F(ProgramTest, InstancesAreOffsetCopies) {
    gfx::shader_program* p = nullptr;
    ASSERT_EQ(dev->create_shader_program(vertex_source, pixel_source, &p), plat::ok);
    const float zero[4] = {0, 0, 0, 0};
    dev->set_pixel_constants(30, zero, 1);
    dev->clear(gfx::clear_target, 0xFF000000, 1, 0);
    dev->set_shader_program(p);
    bind_quad();
    constants(-0.75f, 0.0f, 0.2f, 0xFFFFFFFF);  // a small square at the left
    // Each instance takes one vec4 through a_tile. Scale 0.2 gives squares 0.4 wide centred at
    // -0.75, 0 and 0.75. The points ±0.375 fall between them.
    const float tiles[3 * 4] = {0.0f, 0, 0, 0, 0.75f, 0, 0, 0, 1.5f, 0, 0, 0};
    ASSERT_EQ(dev->draw_indexed_instanced(gfx::pt_trianglelist, 0, 0, 2, tiles, 3), plat::ok);
    const int y = height / 2;
    for (float cx : {-0.75f, 0.0f, 0.75f})
        EXPECT_EQ(pixel(static_cast<int>((cx + 1) * 0.5f * width), y), 0xFFFFFFFFu) << cx;
    for (float gap : {-0.375f, 0.375f})
        EXPECT_EQ(pixel(static_cast<int>((gap + 1) * 0.5f * width), y), 0xFF000000u) << gap;
    EXPECT_NE(dev->draw_indexed_instanced(gfx::pt_trianglelist, 0, 0, 2, tiles, 0), plat::ok);
    // Starting at index 4, two triangles would need indices 4 to 9, but the buffer holds six.
    EXPECT_NE(dev->draw_indexed_instanced(gfx::pt_trianglelist, 0, 4, 2, tiles, 1), plat::ok);  // past the indices
    p->release();
}

TEST_F(ProgramTest, BrokenSourceIsLoggedAndGivesNoProgram) {
    // p starts as a non-null value, so the later check proves that the failed call wrote null.
    gfx::shader_program* p = reinterpret_cast<gfx::shader_program*>(&p);
    EXPECT_NE(dev->create_shader_program("not glsl at all", pixel_source, &p), plat::ok);
    EXPECT_EQ(p, nullptr);
    bool logged = false;
    for (const auto& l : log_lines())
        logged |= l.find("Shader compile failed") != std::string::npos;
    EXPECT_TRUE(logged);
    EXPECT_NE(dev->create_shader_program(nullptr, pixel_source, &p), plat::ok);
    // Reading the GL error flag clears it.
    glGetError();  // the failed compile's state is not the layer's fault
}

TEST_F(ProgramTest, ReleasedBufferIsNoLongerDrawnFrom) {
    dev->set_shader_program(nullptr);
    bind_quad();
    quad->release();
    // Nulling quad stops TearDown from releasing it a second time.
    quad = nullptr;
    // The device forgot the stream: drawing without one is refused, not a
    // read of freed memory.
    EXPECT_NE(dev->draw_indexed_primitive(gfx::pt_trianglelist, 0, 0, 4, 0, 2), plat::ok);
    // A new buffer (which may get the old name) draws correctly.
    gfx::vertex_buffer* again = nullptr;
    ASSERT_EQ(dev->create_vertex_buffer(4 * sizeof(pos), 0, gfx::fvf_xyz, gfx::pool_managed, &again), plat::ok);
    void* p = nullptr;
    ASSERT_EQ(again->lock(0, 0, &p), plat::ok);
    const pos v[4] = {{-1, -1, 0.5f}, {1, -1, 0.5f}, {-1, 1, 0.5f}, {1, 1, 0.5f}};
    std::memcpy(p, v, sizeof v);
    again->unlock();
    dev->set_render_state(gfx::rs_texturefactor, 0xFF123456);
    dev->set_texture_stage_state(0, gfx::tss_colorop, gfx::top_selectarg1);
    // The texture factor is chosen for both colour and alpha, so the pixel must equal 0xFF123456
    // exactly. The indices are still bound from bind_quad.
    dev->set_texture_stage_state(0, gfx::tss_colorarg1, gfx::ta_tfactor);
    dev->set_texture_stage_state(0, gfx::tss_alphaop, gfx::top_selectarg1);
    dev->set_texture_stage_state(0, gfx::tss_alphaarg1, gfx::ta_tfactor);
    dev->clear(gfx::clear_target, 0xFF000000, 1, 0);
    dev->set_stream_source(0, again, 0, sizeof(pos));
    ASSERT_EQ(dev->draw_indexed_primitive(gfx::pt_trianglelist, 0, 0, 4, 0, 2), plat::ok);
    EXPECT_EQ(pixel(width / 2, height / 2), 0xFF123456u);
    again->release();
}

}  // namespace
