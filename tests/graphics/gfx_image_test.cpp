// Pictures for the device: DDS files (compressed and plain), decoded
// images, conversions and bad input.
#include <algorithm>
#include <cstring>
#include <random>

#include "tests/graphics/gfx_fixture.h"
#include "tests/graphics/jpeg_fixture.h"
#include "tests/support/temp_dir.h"

using namespace gfx_test;
using testing_support::temp_dir;

namespace {

// One 4x4 DXT1 block: the top two rows colour 0, the bottom two colour 1.
std::vector<uint8_t> dxt1_block(uint16_t c0, uint16_t c1) {
    std::vector<uint8_t> b(8);
    b[0] = c0 & 0xFF;
    b[1] = c0 >> 8;
    b[2] = c1 & 0xFF;
    b[3] = c1 >> 8;
    uint32_t idx = 0x55550000u;  // pixels 8..15 take index 1
    std::memcpy(&b[4], &idx, 4);
    return b;
}

// One DXT5 block: colour c everywhere; alpha 255 on the top two rows, 0 on
// the bottom two.
std::vector<uint8_t> dxt5_block(uint16_t c) {
    std::vector<uint8_t> b(16, 0);
    b[0] = 255;  // alpha 0
    b[1] = 0;    // alpha 1
    uint64_t bits = 0;
    for (int i = 8; i < 16; ++i)
        bits |= uint64_t(1) << (3 * i);
    for (int i = 0; i < 6; ++i)
        b[2 + i] = static_cast<uint8_t>(bits >> (8 * i));
    std::vector<uint8_t> colour = dxt1_block(c, c);
    std::memcpy(&b[8], colour.data(), 4);
    std::memset(&b[12], 0, 4);
    return b;
}

std::string dds_file(int32_t fmt, int w, int h, const std::vector<std::vector<uint8_t>>& levels) {
    gfx::dds_image img;
    img.format = fmt;
    img.width = w;
    img.height = h;
    img.levels = levels;
    return gfx::write_dds(img);
}

}  // namespace

class ImageDeviceTest : public DeviceTest {
protected:
    temp_dir dir;
    void draw_texture(gfx::texture* t) {
        dev->set_render_state(gfx::rs_lighting, 0);
        dev->set_render_state(gfx::rs_cullmode, gfx::cull_none);
        dev->set_render_state(gfx::rs_zenable, 0);
        dev->set_render_state(gfx::rs_alphablendenable, 1);
        dev->set_render_state(gfx::rs_srcblend, gfx::blend_srcalpha);
        dev->set_render_state(gfx::rs_destblend, gfx::blend_invsrcalpha);
        dev->set_texture(0, t);
        dev->set_texture_stage_state(0, gfx::tss_colorop, gfx::top_selectarg1);
        dev->set_texture_stage_state(0, gfx::tss_alphaop, gfx::top_selectarg1);
        dev->clear(gfx::clear_target, 0xFF000080, 1, 0);
        draw_rect(0, 0, 32, 32, 0xFFFFFFFF);
        dev->set_texture(0, nullptr);
    }
};

TEST_F(ImageDeviceTest, Dxt1AndDxt5TexturesDrawWithTheirColours) {
    // DXT1: red over blue.
    dir.write("red_blue.dds", dds_file(gfx::fmt_dxt1, 4, 4, {dxt1_block(0xF800, 0x001F)}));
    gfx::texture* t = nullptr;
    ASSERT_EQ(gfx::create_texture_from_file(dev, dir.file("red_blue.dds").c_str(), 0, 0, 0, gfx::fmt_unknown, 0, &t),
              plat::ok);
    EXPECT_EQ(t->format(), gfx::fmt_dxt1);
    draw_texture(t);
    uint32_t top = pixel(10, 4), bottom = pixel(10, 28);
    EXPECT_EQ(red(top), 255);
    EXPECT_EQ(blue(top), 0);
    EXPECT_EQ(blue(bottom), 255);
    EXPECT_EQ(red(bottom), 0);
    std::vector<uint32_t> decoded;
    ASSERT_TRUE(t->read_argb(0, decoded));
    EXPECT_EQ(decoded[0], 0xFFFF0000u);
    EXPECT_EQ(decoded[15], 0xFF0000FFu);
    t->release();

    // DXT5: green, opaque on top, transparent below (the clear colour shows).
    dir.write("green.dds", dds_file(gfx::fmt_dxt5, 4, 4, {dxt5_block(0x07E0)}));
    ASSERT_EQ(gfx::create_texture_from_file(dev, dir.file("green.dds").c_str(), 0, 0, 0, gfx::fmt_unknown, 0, &t),
              plat::ok);
    EXPECT_EQ(t->format(), gfx::fmt_dxt5);
    draw_texture(t);
    top = pixel(10, 4);
    bottom = pixel(10, 28);
    EXPECT_EQ(green(top), 255);
    EXPECT_EQ(blue(top), 0);
    EXPECT_EQ(green(bottom), 0);
    EXPECT_EQ(blue(bottom), 0x80);
    t->release();
}

TEST_F(ImageDeviceTest, DdsFilesKeepFormatAndLevelsThroughWriteAndRead) {
    gfx::texture* t = nullptr;
    ASSERT_EQ(dev->create_texture(8, 4, 0, 0, gfx::fmt_r5g6b5, gfx::pool_managed, &t), plat::ok);
    EXPECT_EQ(t->levels(), 4);
    for (int l = 0; l < t->levels(); ++l) {
        gfx::locked_rect lr;
        ASSERT_EQ(t->lock_rect(l, lr), plat::ok);
        for (int y = 0; y < t->height(l); ++y)
            for (int x = 0; x < t->width(l); ++x)
                reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(lr.bits) + y * lr.pitch)[x] =
                    static_cast<uint16_t>(l * 1000 + y * 16 + x);
        t->unlock_rect(l);
    }
    ASSERT_TRUE(gfx::save_texture_dds(t, dir.file("saved.dds").c_str()));
    std::string bytes = dir.read("saved.dds");
    gfx::dds_image back;
    ASSERT_TRUE(gfx::read_dds(bytes, back, "saved.dds"));
    EXPECT_EQ(back.format, gfx::fmt_r5g6b5);
    EXPECT_EQ(back.width, 8);
    EXPECT_EQ(back.height, 4);
    ASSERT_EQ(back.levels.size(), 4u);
    for (int l = 0; l < 4; ++l) {
        ASSERT_EQ(back.levels[l].size(), static_cast<size_t>(t->width(l) * t->height(l) * 2)) << l;
        for (int y = 0; y < t->height(l); ++y)
            for (int x = 0; x < t->width(l); ++x) {
                uint16_t v;
                std::memcpy(&v, &back.levels[l][static_cast<size_t>(y * t->width(l) + x) * 2], 2);
                EXPECT_EQ(v, l * 1000 + y * 16 + x) << l;
            }
    }
    t->release();

    // Every plain format survives the trip.
    for (int32_t fmt : {gfx::fmt_a8r8g8b8, gfx::fmt_x8r8g8b8, gfx::fmt_a1r5g5b5, gfx::fmt_a4r4g4b4, gfx::fmt_v8u8,
                        gfx::fmt_l8, gfx::fmt_dxt3}) {
        std::vector<uint8_t> level(gfx::level_size(fmt, 4, 4));
        for (size_t i = 0; i < level.size(); ++i)
            level[i] = static_cast<uint8_t>(i * 7);
        gfx::dds_image in{fmt, 4, 4, {level}}, out;
        ASSERT_TRUE(gfx::read_dds(gfx::write_dds(in), out, "x")) << fmt;
        EXPECT_EQ(out.format, fmt);
        EXPECT_EQ(out.levels, in.levels);
    }
}

// A texture is held once, by the driver: no memory copy stays after a
// lock is undone, a later lock reads the level back as it was written (a
// discarding lock does not), and a level never written locks as zeros.
TEST_F(ImageDeviceTest, TexturesAreHeldOnceAndLockReadsBackWhatWasWritten) {
    struct format_case {
        int32_t fmt;
        uint8_t mask;  // the bytes a format keeps exactly
    };
    for (const format_case& c : {format_case{gfx::fmt_a8r8g8b8, 0xFF}, {gfx::fmt_r5g6b5, 0xFF}, {gfx::fmt_a4r4g4b4, 0xFF},
                                 {gfx::fmt_l8, 0xFF}, {gfx::fmt_v8u8, 0x7F}, {gfx::fmt_dxt1, 0xFF}}) {
        const uint64_t copies = gfx::device_memory_use().texture_copies;
        gfx::texture* t = nullptr;
        ASSERT_EQ(dev->create_texture(8, 8, 2, 0, c.fmt, gfx::pool_managed, &t), plat::ok) << c.fmt;
        EXPECT_EQ(gfx::device_memory_use().texture_copies, copies) << c.fmt;
        std::vector<std::vector<uint8_t>> written(2);
        for (int l = 0; l < 2; ++l) {
            gfx::locked_rect lr;
            ASSERT_EQ(t->lock_rect(l, lr), plat::ok);
            const size_t bytes = gfx::level_size(c.fmt, t->width(l), t->height(l));
            const uint8_t* p = static_cast<uint8_t*>(lr.bits);
            EXPECT_TRUE(std::all_of(p, p + bytes, [](uint8_t b) { return b == 0; })) << c.fmt;  // never written
            written[l].resize(bytes);
            for (size_t i = 0; i < bytes; ++i)
                written[l][i] = static_cast<uint8_t>((i * 7 + l * 3) & c.mask);
            std::memcpy(lr.bits, written[l].data(), bytes);
            EXPECT_GT(gfx::device_memory_use().texture_copies, copies);
            ASSERT_EQ(t->unlock_rect(l), plat::ok);
            EXPECT_EQ(gfx::device_memory_use().texture_copies, copies) << c.fmt;
        }
        for (int l = 0; l < 2; ++l) {
            std::vector<uint8_t> back;
            ASSERT_TRUE(t->read_level(l, back));
            EXPECT_EQ(back, written[l]) << c.fmt << " level " << l;
            gfx::locked_rect lr;
            ASSERT_EQ(t->lock_rect(l, lr, gfx::lock_readonly), plat::ok);
            EXPECT_EQ(std::memcmp(lr.bits, written[l].data(), written[l].size()), 0) << c.fmt << " level " << l;
            t->unlock_rect(l);
        }
        gfx::locked_rect lr;
        ASSERT_EQ(t->lock_rect(0, lr, gfx::lock_discard), plat::ok);
        std::memset(lr.bits, 0, written[0].size());
        t->unlock_rect(0);
        std::vector<uint8_t> back;
        ASSERT_TRUE(t->read_level(0, back));
        EXPECT_TRUE(std::all_of(back.begin(), back.end(), [](uint8_t b) { return b == 0; })) << c.fmt;
        t->release();
        EXPECT_EQ(gfx::device_memory_use().texture_copies, copies) << c.fmt;
    }
}

TEST_F(ImageDeviceTest, CorruptFilesAreLoggedFailuresNotCrashes) {
    std::string good = dds_file(gfx::fmt_dxt1, 8, 8, {std::vector<uint8_t>(32, 1)});
    std::vector<std::string> bad = {
        "",
        "DDS ",
        good.substr(0, 100),                    // header cut short
        good.substr(0, 128 + 10),               // data cut short
        std::string("DDS ") + std::string(200, '\xFF'),  // nonsense header
    };
    // Sizes beyond the limit.
    std::string huge = good;
    uint32_t big = 1u << 30;
    std::memcpy(&huge[12], &big, 4);
    bad.push_back(huge);
    for (size_t i = 0; i < bad.size(); ++i) {
        gfx::dds_image out;
        log_lines().clear();
        EXPECT_FALSE(gfx::read_dds(bad[i], out, "bad.dds")) << i;
        EXPECT_FALSE(log_lines().empty()) << i;
    }
    // Decoders: truncated PNG / BMP / JPEG signatures, random bytes.
    std::string bmp = bmp_file(4, 4, std::vector<uint32_t>(16, 0xFF123456));
    for (const std::string& bytes : {std::string("\x89PNG\r\n\x1a\n", 8), bmp.substr(0, 60),
                                     std::string("\xFF\xD8\xFF\xE0", 4), std::string(64, 'x')}) {
        gfx::image img;
        log_lines().clear();
        EXPECT_FALSE(gfx::decode_image(bytes, img, "bad"));
        EXPECT_FALSE(log_lines().empty());
        // Without a name (a decode off the program's thread): refused, and
        // nothing logged.
        log_lines().clear();
        EXPECT_FALSE(gfx::decode_image(bytes, img, nullptr));
        EXPECT_TRUE(log_lines().empty());
    }
    // Through the texture loader: no texture, a failure result.
    dir.write("bad.bmp", bmp.substr(0, 60));
    gfx::texture* t = reinterpret_cast<gfx::texture*>(1);
    EXPECT_NE(gfx::create_texture_from_file(dev, dir.file("bad.bmp").c_str(), 0, 0, 1, gfx::fmt_r5g6b5, 0, &t),
              plat::ok);
    EXPECT_EQ(t, nullptr);
    EXPECT_NE(gfx::create_texture_from_file(dev, dir.file("missing.bmp").c_str(), 0, 0, 1, gfx::fmt_r5g6b5, 0, &t),
              plat::ok);
}

// A picture sized for its texture ahead of time (as the splash picture is,
// off the program's thread) makes the very texture the picture itself
// makes; a picture already of such a size is kept as it is.
TEST_F(ImageDeviceTest, PicturesSizedAheadMakeTheSameTexture) {
    gfx::image img;
    img.width = 5;
    img.height = 3;
    for (int i = 0; i < 15; ++i)
        img.argb.push_back(0xFF000000u | static_cast<uint32_t>(i * 0x10305));
    gfx::image sized = img;
    gfx::round_to_texture_size(sized);
    EXPECT_EQ(sized.width, 8);
    EXPECT_EQ(sized.height, 4);
    ASSERT_EQ(sized.argb.size(), 32u);
    gfx::texture *from_picture = nullptr, *from_sized = nullptr;
    ASSERT_EQ(gfx::create_texture_from_image(dev, img, 1, gfx::fmt_a8r8g8b8, 0, &from_picture), plat::ok);
    ASSERT_EQ(gfx::create_texture_from_image(dev, sized, 1, gfx::fmt_a8r8g8b8, 0, &from_sized), plat::ok);
    std::vector<uint8_t> a, b;
    ASSERT_TRUE(from_picture->read_level(0, a));
    ASSERT_TRUE(from_sized->read_level(0, b));
    EXPECT_EQ(a, b);
    from_picture->release();
    from_sized->release();
    const gfx::image kept = sized;
    gfx::round_to_texture_size(sized);
    EXPECT_EQ(sized.argb, kept.argb);
}

TEST(ImageDecoder, JpegAndTgaPicturesDecode) {
    struct jpeg_case {
        const char* what;
        std::string bytes;
        uint32_t want;
    } cases[] = {
        {"baseline colour", jpeg_file(24, 16, 0xC86432), 0xFFC86432},
        {"progressive colour", jpeg_file(17, 9, 0x3080F0, false, true), 0xFF3080F0},
        {"grey", jpeg_file(8, 8, 0x5A0000, true), 0xFF5A5A5A},
    };
    auto near = [](uint32_t a, uint32_t b) {
        for (int s = 0; s < 32; s += 8)
            if (std::abs(static_cast<int>((a >> s) & 0xFF) - static_cast<int>((b >> s) & 0xFF)) > 4)
                return false;
        return true;
    };
    for (const auto& c : cases) {
        gfx::image img;
        ASSERT_TRUE(gfx::decode_image(c.bytes, img, c.what)) << c.what;
        ASSERT_EQ(img.argb.size(), static_cast<size_t>(img.width) * img.height) << c.what;
        for (uint32_t px : img.argb)
            ASSERT_TRUE(near(px, c.want)) << c.what << std::hex << " " << px;
    }
    // A JPEG cut short decodes as grey in the library: refused here.
    const std::string whole = jpeg_file(64, 64, 0xC86432);
    gfx::image img;
    EXPECT_FALSE(gfx::decode_image(whole.substr(0, whole.size() * 2 / 3), img, "cut.jpg"));
    // A picture above the device's largest texture is refused before decoding.
    EXPECT_FALSE(gfx::decode_image(jpeg_file(32, 16, 0), img, "wide.jpg", 16));
    EXPECT_TRUE(gfx::decode_image(jpeg_file(16, 16, 0), img, "square.jpg", 16));

    // A 2 x 1 uncompressed 24-bit TGA, bottom row first, and the same as runs.
    std::string tga(18, '\0');
    tga[2] = 2;
    tga[12] = 2;
    tga[14] = 1;
    tga[16] = 24;
    ASSERT_TRUE(gfx::decode_image(tga + std::string("\x30\x20\x10\x03\x02\x01", 6), img, "a.tga"));
    EXPECT_EQ(img.argb, (std::vector<uint32_t>{0xFF102030, 0xFF010203}));
    tga[2] = 10;
    ASSERT_TRUE(gfx::decode_image(tga + std::string("\x81\x30\x20\x10", 4), img, "runs.tga"));
    EXPECT_EQ(img.argb, (std::vector<uint32_t>{0xFF102030, 0xFF102030}));
    // Too short for the pixels its header declares.
    tga[2] = 2;
    EXPECT_FALSE(gfx::decode_image(tga + std::string("\x30\x20\x10", 3), img, "short.tga"));
}

TEST(DdsWriter, WritesOnlyWhatItReads) {
    // The signed formats a DDS header has no description for are not
    // written, so every file written reads back.
    for (int32_t fmt : {gfx::fmt_l6v5u5, gfx::fmt_x8l8v8u8}) {
        gfx::dds_image img{fmt, 4, 4, {std::vector<uint8_t>(gfx::level_size(fmt, 4, 4), 1)}};
        EXPECT_FALSE(gfx::dds_can_hold(fmt));
        EXPECT_EQ(gfx::write_dds(img), "") << fmt;
    }
    for (int32_t fmt : {gfx::fmt_r8g8b8, gfx::fmt_r5g6b5, gfx::fmt_x1r5g5b5, gfx::fmt_a8, gfx::fmt_dxt1, gfx::fmt_dxt5}) {
        gfx::dds_image in{fmt, 4, 4, {std::vector<uint8_t>(gfx::level_size(fmt, 4, 4), 0x5C)}}, out;
        ASSERT_TRUE(gfx::dds_can_hold(fmt));
        ASSERT_TRUE(gfx::read_dds(gfx::write_dds(in), out, "x")) << fmt;
        EXPECT_EQ(out.format, fmt);
        EXPECT_EQ(out.levels, in.levels);
    }
}

TEST_F(ImageDeviceTest, BitmapsLoadTopRowFirstWithColourKeyAndMipChain) {
    // 3x2 picture (not a power of two: the texture is 4x2).
    std::vector<uint32_t> px = {0xFFFF0000, 0xFF000000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF, 0xFF0000FF};
    dir.write("pic.bmp", bmp_file(3, 2, px));
    gfx::image img;
    ASSERT_TRUE(gfx::decode_image(dir.read("pic.bmp"), img, "pic.bmp"));
    EXPECT_EQ(img.argb, px);

    dir.write("key.bmp", bmp_file(2, 2, {0xFF000000, 0xFFFFFFFF, 0xFFFFFFFF, 0xFF000000}));
    gfx::texture* t = nullptr;
    ASSERT_EQ(gfx::create_texture_from_file(dev, dir.file("key.bmp").c_str(), 0, 0, 1, gfx::fmt_a1r5g5b5, 0xFF000000,
                                            &t),
              plat::ok);
    std::vector<uint32_t> got;
    ASSERT_TRUE(t->read_argb(0, got));
    EXPECT_EQ(got, (std::vector<uint32_t>{0x00000000, 0xFFFFFFFF, 0xFFFFFFFF, 0x00000000}));
    t->release();

    ASSERT_EQ(gfx::create_texture_from_file(dev, dir.file("pic.bmp").c_str(), 0, 0, 0, gfx::fmt_r5g6b5, 0, &t),
              plat::ok);
    EXPECT_EQ(t->width(), 4);
    EXPECT_EQ(t->height(), 2);
    EXPECT_EQ(t->levels(), 3);
    ASSERT_TRUE(t->read_argb(2, got));
    ASSERT_EQ(got.size(), 1u);
    t->release();
}

TEST_F(ImageDeviceTest, SignedTwoChannelTexturesSampleSigned) {
    gfx::texture* t = nullptr;
    ASSERT_EQ(dev->create_texture(2, 2, 1, 0, gfx::fmt_v8u8, gfx::pool_managed, &t), plat::ok);
    gfx::locked_rect lr;
    ASSERT_EQ(t->lock_rect(0, lr), plat::ok);
    auto* b = static_cast<int8_t*>(lr.bits);
    for (int i = 0; i < 4; ++i) {
        reinterpret_cast<int8_t*>(static_cast<uint8_t*>(lr.bits) + (i / 2) * lr.pitch)[(i % 2) * 2] = 127;
        reinterpret_cast<int8_t*>(static_cast<uint8_t*>(lr.bits) + (i / 2) * lr.pitch)[(i % 2) * 2 + 1] = -127;
    }
    (void)b;
    t->unlock_rect(0);
    // u (= red) positive shows, v (= green) negative clamps to 0.
    draw_texture(t);
    uint32_t c = pixel(10, 10);
    EXPECT_EQ(red(c), 255);
    EXPECT_EQ(green(c), 0);
    t->release();
}

TEST(DdsReader, MutatedFilesNeverReadOutOfBounds) {
    // A valid file with a mip chain, then many copies with bytes changed or
    // cut: every answer is either a failure or levels of the right sizes.
    std::vector<std::vector<uint8_t>> levels;
    for (int l = 0, s = 16; s >= 1; ++l, s /= 2)
        levels.emplace_back(gfx::level_size(gfx::fmt_a8r8g8b8, s, s), static_cast<uint8_t>(l));
    gfx::dds_image img{gfx::fmt_a8r8g8b8, 16, 16, levels};
    const std::string good = gfx::write_dds(img);
    std::mt19937 rng(1);
    int accepted = 0;
    for (int i = 0; i < 2000; ++i) {
        std::string bad = good;
        int changes = 1 + static_cast<int>(rng() % 4);
        for (int c = 0; c < changes; ++c)
            bad[rng() % 128] = static_cast<char>(rng() & 0xFF);  // the header
        if (rng() % 3 == 0)
            bad.resize(rng() % bad.size());
        gfx::dds_image out;
        if (!gfx::read_dds(bad, out, "mutated"))
            continue;
        ++accepted;
        ASSERT_FALSE(out.levels.empty());
        for (size_t l = 0; l < out.levels.size(); ++l)
            EXPECT_EQ(out.levels[l].size(),
                      gfx::level_size(out.format, std::max(1, out.width >> l), std::max(1, out.height >> l)));
    }
    EXPECT_GT(accepted, 0);  // changes in unused header bytes still read
}
