#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "boats/boat.h"
#include "core/options.h"
#include "platform/files.h"
#include "platform/gfx.h"
#include "platform/text.h"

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

}  // namespace
