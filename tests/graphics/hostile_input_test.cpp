// Hostile files at the program's readers: each is refused quickly with its
// log line (pictures, DDS, models and their texture names, elevation
// headers), and the sanitizers see no fault.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <cstring>
#include <functional>
#include <memory>

#include <zlib.h>

#include "core/log.h"
#include "graphics/d3d_app.h"
#include "graphics/mesh.h"
#include "graphics/texture_cache.h"
#include "platform/files.h"
#include "scenery/catalog.h"
#include "scenery/land.h"
#include "tests/graphics/gfx_fixture.h"
#include "tests/graphics/jpeg_fixture.h"
#include "tests/graphics/mesh_models.h"
#include "tests/graphics/program_device.h"
#include "tests/support/temp_dir.h"

using namespace gfx_test;
using namespace mesh_models;
using testing_support::temp_dir;

namespace {

// The JPEG with its frame header declaring w x h.
std::string jpeg_declaring(int w, int h) {
    std::string j = jpeg_file(16, 16, 0x808080, true);
    size_t sof = j.find("\xFF\xC0", 2);
    EXPECT_NE(sof, std::string::npos);
    j[sof + 5] = static_cast<char>(h >> 8);
    j[sof + 6] = static_cast<char>(h & 0xFF);
    j[sof + 7] = static_cast<char>(w >> 8);
    j[sof + 8] = static_cast<char>(w & 0xFF);
    return j;
}

// A Huffman table whose code counts add up to 257, before the file's own.
std::string jpeg_with_257_codes() {
    std::string j = jpeg_file(16, 16, 0x808080, true);
    std::string dht = "\xFF\xC4";
    const int len = 2 + 1 + 16 + 257;
    dht += static_cast<char>(len >> 8);
    dht += static_cast<char>(len & 0xFF);
    dht += '\x00';  // DC table 0
    std::string counts(16, '\0');
    counts[14] = 2;
    counts[15] = static_cast<char>(255);
    dht += counts;
    dht += std::string(257, '\x01');
    return j.substr(0, 2) + dht + j.substr(2);
}

// An 18-byte uncompressed 32-bit TGA header declaring 16384 x 16384.
std::string tga_header_only() {
    std::string t(18, '\0');
    t[2] = 2;
    t[12] = 0;
    t[13] = 0x40;
    t[14] = 0;
    t[15] = 0x40;
    t[16] = 32;
    return t;
}

// A 54-byte bitmap header declaring 8968 x 14850 one-bit pixels under an
// unknown compression code (the decoder would take it as plain rows).
std::string bmp_unknown_compression() {
    std::string b(54, '\0');
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = static_cast<char>(v >> (8 * i));
    };
    b[0] = 'B';
    b[1] = 'M';
    put32(10, 54);
    put32(14, 40);
    put32(18, 8968);
    put32(22, 14850);
    b[26] = 1;
    b[28] = 1;
    put32(30, 0xC9003D01u);
    return b;
}

// A DDS header with the fourcc 62 (the signed X8L8V8U8 code) and data.
std::string dds_fourcc_62() {
    gfx::dds_image img{gfx::fmt_a8r8g8b8, 4, 4, {std::vector<uint8_t>(64, 7)}};
    std::string d = gfx::write_dds(img);
    uint32_t flags = 0x4, fourcc = 62;
    std::memcpy(&d[80], &flags, 4);
    std::memcpy(&d[84], &fourcc, 4);
    return d;
}

// A text model compressed in the .x MSZIP form (one deflate stream per
// block of at most 32 KiB).
std::string mszip(const std::string& plain) {
    std::string body = plain.substr(16);
    std::string out = plain.substr(0, 16);
    out.replace(8, 4, "tzip");
    uint32_t total = static_cast<uint32_t>(plain.size());
    out.append(reinterpret_cast<const char*>(&total), 4);
    for (size_t pos = 0; pos < body.size(); pos += 32768) {
        std::string block = body.substr(pos, 32768);
        z_stream zs{};
        deflateInit2(&zs, 9, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
        std::string z(deflateBound(&zs, block.size()), '\0');
        zs.next_in = reinterpret_cast<Bytef*>(block.data());
        zs.avail_in = static_cast<uInt>(block.size());
        zs.next_out = reinterpret_cast<Bytef*>(z.data());
        zs.avail_out = static_cast<uInt>(z.size());
        deflate(&zs, Z_FINISH);
        z.resize(z.size() - zs.avail_out);
        deflateEnd(&zs);
        uint16_t usize = static_cast<uint16_t>(block.size()), csize = static_cast<uint16_t>(z.size() + 2);
        out.append(reinterpret_cast<const char*>(&usize), 2);
        out.append(reinterpret_cast<const char*>(&csize), 2);
        out += "CK";
        out += z;
    }
    return out;
}

// A Mesh declaring a vertex count, followed by that many repeated vertices
// (up to `written`).
std::string counted_mesh(uint32_t count, size_t written) {
    std::string s = "xof 0303txt 0032\nMesh Bomb {\n" + std::to_string(count) + ";\n";
    for (size_t i = 0; i < written; ++i)
        s += "0.000000;0.000000;0.000000;,\n";
    return s;
}

std::string hdr(double lower, double upper, const char* nodata) {
    char buf[512];
    std::snprintf(buf, sizeof buf,
                  "title : fixture\ndata_type : int16\nunits : degrees\nleft_x : 0\nlower_y : %g\nright_x : 0\n"
                  "upper_y : %g\nrows : 2\ncolumns : 2\ncell : 0.01\nmin_value : 0\nmax_value : 255\nno_data : %s\n",
                  lower, upper, nodata);
    return buf;
}

class HostileInputTest : public ::testing::Test {
protected:
    temp_dir outer;

    void SetUp() override {
        ASSERT_TRUE(open_program_device("hostile", 64, 64));
        texture_folder.clear();
    }
    void TearDown() override { close_program_device(); }
};

TEST_F(HostileInputTest, EachIsRefusedWithItsLogLine) {
    // The content root is a folder inside another, which holds a picture
    // that no model may reach.
    outer.write("outside.bmp", bmp_file(2, 2, std::vector<uint32_t>(4, 0xFFFF0000)));
    outer.chdir_into();
    std::filesystem::create_directory("content");
    ASSERT_EQ(::chdir("content"), 0);

    plat::write_file_atomic("big.tga", tga_header_only());
    plat::write_file_atomic("big.jpg", jpeg_declaring(16384, 16384));
    plat::write_file_atomic("bad_huffman.jpg", jpeg_with_257_codes());
    plat::write_file_atomic("signed.dds", dds_fourcc_62());
    plat::write_file_atomic("packed.bmp", bmp_unknown_compression());
    // Half a megabyte of one repeated vertex compresses far beyond the
    // ratio a real model reaches.
    plat::write_file_atomic("bomb.xx", scramble(mszip(counted_mesh(12000000, 18000))));
    plat::write_file_atomic("many.x", counted_mesh(12000000, 100));
    std::vector<triangle> quad;
    add_quad(quad, -1, -1, 1, 1, 0, 0);
    material escaping;
    escaping.texture = "../outside.bmp";
    plat::write_file_atomic("escape.x", model_file(quad, {escaping}));
    material absolute;
    absolute.texture = outer.file("outside.bmp");
    plat::write_file_atomic("absolute.x", model_file(quad, {absolute}));
    plat::write_file_atomic("a.bin", std::string(8, '\x10'));
    plat::write_file_atomic("nodata.hdr", hdr(-0.05, 0.05, "1e300"));
    plat::write_file_atomic("cell.hdr", hdr(-1e6, 1e6, "-9999"));

    auto picture = [](const char* path) {
        gfx::texture* t = nullptr;
        bool refused = gfx::create_texture_from_file(d3d_device, path, 0, 0, 1, gfx::fmt_a8r8g8b8, 0, &t) != plat::ok;
        if (t)
            t->release();
        return refused;
    };
    auto model = [](const char* path) {
        mesh* raw = nullptr;
        EXPECT_EQ(create_mesh_detached(&raw), plat::ok);
        std::unique_ptr<mesh> m(raw);
        std::string p = path;
        bool loaded = m->load(p);
        // A model whose texture is refused loads, untextured.
        return !loaded || m->textures.empty() || m->textures[0] == nullptr;
    };
    auto elevation = [](const char* hdr_path) {
        auto l = std::make_unique<land>();
        float before = l->land_size;
        bool refused = !read_elevation_header("a.bin", hdr_path, *l);
        return refused && l->land_size == before;
    };
    struct hostile_case {
        const char* what;
        std::function<bool()> refused;
        const char* log;
    } cases[] = {
        {"TGA header declaring 16384 x 16384", [&] { return picture("big.tga"); }, "Failed to load big.tga"},
        {"JPEG declaring 16384 x 16384", [&] { return picture("big.jpg"); }, "Failed to load big.jpg"},
        {"DHT table of 257 codes", [&] { return picture("bad_huffman.jpg"); }, "Huffman"},
        {"DDS with fourcc 62", [&] { return picture("signed.dds"); }, "unsupported pixel format"},
        {"bitmap with an unknown compression", [&] { return picture("packed.bmp"); }, "Failed to load packed.bmp"},
        {"compressed .xx bomb", [&] { return model("bomb.xx"); }, "too large"},
        {"Mesh beyond 16-bit indices", [&] { return model("many.x"); }, "more than 65535"},
        {"texture name with ..", [&] { return model("escape.x"); }, "leaves the content folders"},
        {"absolute texture name", [&] { return model("absolute.x"); }, "leaves the content folders"},
        {".hdr with nodata 1e300", [&] { return elevation("nodata.hdr"); }, "nodata value"},
        {".hdr with a huge cell size", [&] { return elevation("cell.hdr"); }, "bad cell size"},
    };
    for (const auto& c : cases) {
        log_clear();
        EXPECT_TRUE(c.refused()) << c.what;
        EXPECT_NE(std::strstr(log_text, c.log), nullptr) << c.what << ": " << log_text;
    }
    // Nothing the refused files named was opened outside the content root.
    for (const auto& e : texture_cache)
        EXPECT_EQ(e.name.find("outside"), std::string::npos) << e.name;
}

}  // namespace
