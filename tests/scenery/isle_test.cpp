// The starter scenery "Isle" as the build generates it into the program's
// folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "scenery/catalog.h"
#include "scenery/land.h"
#include "tests/scenery/fixtures.h"
#include "tests/support/temp_dir.h"

using namespace scenery_fixtures;
using testing_support::temp_dir;

namespace {

namespace fs = std::filesystem;

TEST(Isle, LoadsWithItsHillToTheNorth) {
    const fs::path generated = fs::path(QX_RUNTIME_DIR) / "scenery" / "Isle";
    ASSERT_TRUE(fs::exists(generated / "scenery.cfg")) << generated;
    // Loading writes simple.bmp into the folder: work on a copy.
    temp_dir d;
    fs::create_directories(fs::path(d.path()) / "scenery");
    fs::copy(generated, fs::path(d.path()) / "scenery" / "Isle");
    d.chdir_into();

    current_scenery[0] = '\0';
    list_sceneries();
    ASSERT_EQ(scenery_catalogue_count, 1);
    auto l = std::make_unique<land>();
    l->load_scenery("Isle");
    ASSERT_EQ(scenery_found, 1);
    scenery_config cfg;
    ASSERT_TRUE(read_scenery_config("Isle", cfg));
    EXPECT_FALSE(cfg.description.empty());
    EXPECT_FLOAT_EQ(l->land_size, cfg.land_size);

    // The picture: its highest pixel lies in the upper half (north, for a
    // bottom-up BMP whose last stored row is the top of the picture).
    std::string map = d.read("scenery/Isle/map.bmp");
    ASSERT_GE(map.size(), 1078u + 1024u * 1024u);
    const uint32_t offset = get32(map, 10);
    ASSERT_GT(static_cast<int32_t>(get32(map, 22)), 0);  // bottom-up
    size_t top = 0;
    for (size_t p = 0; p < 1024u * 1024u; ++p)
        if (static_cast<uint8_t>(map[offset + p]) > static_cast<uint8_t>(map[offset + top]))
            top = p;
    const int stored_row = static_cast<int>(top / 1024);
    const int picture_row_from_top = 1023 - stored_row;
    ASSERT_LT(picture_row_from_top, 512) << "the hill is drawn in the northern half";

    // The land: the hill lies north (z > 0) of the centre, land at the
    // centre, sea bed beyond the coast on every side.
    const float cell = l->land_size;
    const float north = l->height_at(0.0f, (stored_row - 512 + 0.5f) * cell);
    const float south = l->height_at(0.0f, -(stored_row - 512 + 0.5f) * cell);
    EXPECT_GT(north, 100.0f);
    EXPECT_GT(south, 0.0f);
    EXPECT_LT(south, north / 2);
    EXPECT_GT(l->height_at(0.0f, 0.0f), 0.0f);
    for (auto xz : {std::pair{0.0f, 90.0f}, std::pair{0.0f, -90.0f}, std::pair{90.0f, 0.0f}, std::pair{-90.0f, 0.0f}}) {
        float h = l->height_at(xz.first * cell, xz.second * cell);
        EXPECT_LT(h, -5.0f) << xz.first << " " << xz.second;
        EXPECT_GT(h, -cell) << "sea bed, not the bottomless default";
    }
    EXPECT_TRUE(d.exists("scenery/Isle/simple.bmp"));
    current_scenery[0] = '\0';
    scenery_found = 0;
    scenery_catalogue_count = 0;
}

}  // namespace
