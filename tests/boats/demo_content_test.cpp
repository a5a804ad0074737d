#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <numeric>
#include <utility>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "boats/boat.h"
#include "core/options.h"
#include "platform/files.h"
#include "platform/gfx.h"
#include "platform/text.h"
#include "platform/xfile/xfile.h"
#include "platform/xfile/xmesh.h"

namespace {

// The starter boat of the content folder reads as the sloop it describes.
class DemoBoat : public ::testing::Test {
protected:
    void SetUp() override {
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(std::string(QX_SOURCE_DIR) + "/content");
        saved_option_ = options.realistic_boat_scale;
        options.realistic_boat_scale = 0;
    }
    void TearDown() override {
        options.realistic_boat_scale = saved_option_;
        std::filesystem::current_path(old_);
    }
    std::filesystem::path old_;
    uint8_t saved_option_ = 0;
};

TEST_F(DemoBoat, FilesRead) {
    auto b = std::make_unique<boat>();
    plat::copy_bounded(b->name, "Demo");
    ASSERT_TRUE(b->read_config("boats\\Demo\\boat.cfg"));
    EXPECT_FLOAT_EQ(b->boat_length, 30);
    EXPECT_EQ(b->has_sails, 1);
    EXPECT_EQ(b->has_engine, 1);
    EXPECT_EQ(b->has_prop, 1);
    EXPECT_GT(b->sur_sailb, 1.0f);
    EXPECT_EQ(b->reflective, 1);
    ASSERT_TRUE(b->read_lights());
    EXPECT_EQ(b->light_count, 4);
    EXPECT_EQ(b->light_colour[2], light_red);
    EXPECT_EQ(b->light_colour[3], light_green);
    ASSERT_TRUE(b->read_views());
    EXPECT_EQ(b->view_count, 2);
    pilot_figure p;
    ASSERT_TRUE(p.read_config("boats\\Demo\\pilot0.cfg"));
    EXPECT_STREQ(p.model_name, "pilot");
    EXPECT_FLOAT_EQ(p.scale_throt, 1.0f);
    EXPECT_FLOAT_EQ(p.steer1, 40.0f);

    char sheet[2048];
    write_boat_spec("Demo", sheet, sizeof sheet);
    EXPECT_NE(std::strstr(sheet, "boat length 30.0 ft\n"), nullptr) << sheet;
    EXPECT_NE(std::strstr(sheet, "engine power 20.0 hp\n"), nullptr);
    EXPECT_NE(std::strstr(sheet, "cruising sloop"), nullptr);
}

// The boat selection shows "boat.bmp" of the chosen boat: every starter
// boat of the program folder has its own picture, a boat on sky and sea.
TEST(StarterBoatPictures, EachBoatHasItsOwn) {
    const char* names[] = {"Demo", "Launch", "Seaplane", "Sub"};
    std::vector<std::vector<uint32_t>> seen;
    for (const char* n : names) {
        const std::string path = std::string(QX_RUNTIME_DIR) + "/boats/" + n + "/boat.bmp";
        std::string bytes;
        ASSERT_TRUE(plat::read_file(path, bytes, 1 << 20)) << path;
        gfx::image img;
        ASSERT_TRUE(gfx::decode_image(bytes, img, path.c_str())) << path;
        ASSERT_EQ(img.width, 128) << n;
        ASSERT_EQ(img.height, 96) << n;
        // The sky's corner and the sea's; the boat is what is neither.
        const uint32_t sky = img.argb[0], sea = img.argb[img.argb.size() - 1];
        int boat = 0;
        for (int y = 0; y < img.height; ++y) {
            const uint32_t row_sky = img.argb[static_cast<size_t>(y) * 128];
            for (int x = 0; x < img.width; ++x) {
                const uint32_t c = img.argb[static_cast<size_t>(y) * 128 + x];
                boat += c != row_sky && c != sky && c != sea;
            }
        }
        EXPECT_GT(boat, 400) << n << " shows no boat";
        for (const auto& other : seen)
            EXPECT_NE(other, img.argb) << n << " repeats another boat's picture";
        seen.push_back(img.argb);
    }
}

// Every opaque face of a starter boat's model belongs to a closed surface
// that faces outward: each edge of a face is met the other way round by
// another face, and each closed piece (the hull with its deck and transom,
// a cabin, a keel, a mast) encloses a positive volume. The windows' glass,
// translucent panes laid on such a surface, is left out.
TEST(StarterBoatModels, EveryPieceIsClosedAndFacesOutward) {
    for (const char* name : {"Demo", "Launch", "Sub", "Seaplane"}) {
        SCOPED_TRACE(name);
        const std::string path = std::string(QX_RUNTIME_DIR) + "/boats/" + name + "/boat.x";
        plat::xfile::document doc;
        std::string error;
        ASSERT_TRUE(plat::xfile::read_document_file(path, doc, error)) << error;
        const plat::xfile::object* mo = plat::xfile::find_first_mesh(doc);
        ASSERT_NE(mo, nullptr);
        plat::xfile::mesh_data m;
        ASSERT_TRUE(plat::xfile::build_mesh(doc, *mo, m, error)) << error;

        // Corners by position (to a thousandth of a foot).
        std::map<std::array<long, 3>, int> ids;
        std::vector<vec3> points;
        auto id_of = [&](const vec3& p) {
            const std::array<long, 3> key{std::lround(p.x * 1000.0f), std::lround(p.y * 1000.0f),
                                          std::lround(p.z * 1000.0f)};
            const auto [it, added] = ids.emplace(key, static_cast<int>(points.size()));
            if (added)
                points.push_back(p);
            return it->second;
        };
        std::vector<std::array<int, 3>> faces;
        for (uint32_t f = 0; f < m.face_count(); ++f) {
            ASSERT_LT(m.attributes[f], m.materials.size());
            if (m.materials[m.attributes[f]].diffuse.a < 1.0f)
                continue;
            std::array<int, 3> c{};
            for (int k = 0; k < 3; ++k)
                c[static_cast<size_t>(k)] = id_of(m.vertices[m.indices[3 * f + static_cast<uint32_t>(k)]].pos);
            if (c[0] != c[1] && c[1] != c[2] && c[2] != c[0])
                faces.push_back(c);
        }
        ASSERT_GT(faces.size(), 12u);

        std::map<std::pair<int, int>, int> edges;
        for (const auto& c : faces)
            for (int k = 0; k < 3; ++k)
                ++edges[{c[static_cast<size_t>(k)], c[static_cast<size_t>((k + 1) % 3)]}];
        int open = 0;
        for (const auto& [e, n] : edges) {
            const auto back = edges.find({e.second, e.first});
            if (back == edges.end() || back->second != n)
                ++open;
        }
        EXPECT_EQ(open, 0) << "edges met by no face the other way round";

        // The closed pieces: faces joined by their edges.
        std::vector<int> up(faces.size());
        std::iota(up.begin(), up.end(), 0);
        auto root = [&](int i) {
            while (up[static_cast<size_t>(i)] != i)
                i = up[static_cast<size_t>(i)] = up[static_cast<size_t>(up[static_cast<size_t>(i)])];
            return i;
        };
        std::map<std::pair<int, int>, int> first_face;
        for (size_t f = 0; f < faces.size(); ++f)
            for (int k = 0; k < 3; ++k) {
                int a = faces[f][static_cast<size_t>(k)], b = faces[f][static_cast<size_t>((k + 1) % 3)];
                if (a > b)
                    std::swap(a, b);
                const auto [it, added] = first_face.emplace(std::pair{a, b}, static_cast<int>(f));
                if (!added)
                    up[static_cast<size_t>(root(static_cast<int>(f)))] = root(it->second);
            }
        // A face's normal (b - a) x (c - a) points out of the model; the
        // volume it encloses is then positive.
        std::map<int, double> volume;
        for (size_t f = 0; f < faces.size(); ++f) {
            const vec3 a = points[static_cast<size_t>(faces[f][0])], b = points[static_cast<size_t>(faces[f][1])],
                       c = points[static_cast<size_t>(faces[f][2])];
            volume[root(static_cast<int>(f))] += vec3_dot(a, vec3_cross(b, c)) / 6.0;
        }
        for (const auto& [piece, v] : volume)
            EXPECT_GT(v, 0.0) << "a piece of face " << piece << " is turned inside out";
    }
}

}  // namespace
