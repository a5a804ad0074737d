// The editor's frame is the simulator's: the position the editor reads out
// at the centre of a map pixel converts, by the land's own geometry, back to
// the centre of that pixel's grid cell.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "scenery/catalog.h"
#include "scenery/land.h"
#include "tests/support/temp_dir.h"
#include "tools/common/text_file.h"
#include "tools/landforge/project.h"
#include "tools/landforge/view.h"

namespace fs = std::filesystem;
using testing_support::temp_dir;

TEST(LandforgeFrame, ReadoutAtAPixelCentreIsThatCellsCentre) {
    const fs::path generated = fs::path(QX_RUNTIME_DIR) / "scenery" / "Isle";
    ASSERT_TRUE(fs::exists(generated / "scenery.cfg")) << generated;

    // The simulator's land on Isle (loading writes into the folder: a copy).
    temp_dir d;
    fs::create_directories(fs::path(d.path()) / "scenery");
    fs::copy(generated, fs::path(d.path()) / "scenery" / "Isle");
    d.chdir_into();
    current_scenery[0] = '\0';
    list_sceneries();
    auto l = std::make_unique<land>();
    l->load_scenery("Isle");
    ASSERT_EQ(scenery_found, 1);

    // The editor on the same scenery.cfg and a 1024 x 1024 map picture.
    std::string text, error;
    ASSERT_TRUE(tooltext::read_file(generated / "scenery.cfg", 1 << 20, text, error)) << error;
    const landforge::geo_frame f = landforge::derive_frame(landforge::read_scenery_keys(text));
    const float pic = static_cast<float>(1024 * landforge::map_units_per_pixel);
    for (int zoom_case = 0; zoom_case < 2; ++zoom_case) {
        landforge::view_state v;
        v.zoom = zoom_case == 0 ? 1.0f : 3.5f;
        v.view_x = zoom_case == 0 ? 0.0f : -12345.0f;
        v.view_y = zoom_case == 0 ? 0.0f : 678.0f;
        for (int c : {0, 1, 511, 512, 1022, 1023})
            for (int i : {0, 1, 511, 512, 1022, 1023}) {
                // The view position of the centre of picture pixel (c, i).
                const double X = landforge::map_to_view_x(v, (c + 0.5) * landforge::map_units_per_pixel);
                const double Y = landforge::map_to_view_y(v, (i + 0.5) * landforge::map_units_per_pixel);
                const landforge::geo_point g = landforge::view_to_geo(v, f, pic, pic, X, Y);
                // The land's conversion of a longitude and a chart y (minus
                // the latitude) to a grid column and row.
                const double column = (g.east - l->east_coord) / l->deg_per_column;
                const double row = 1023.0 - (-g.north - l->south_coord) / l->deg_per_row;
                EXPECT_NEAR(column, c + 0.5, 0.01) << c << " " << i;
                EXPECT_NEAR(row, 1023 - i + 0.5, 0.01) << c << " " << i;
            }
    }
    // Metres per map unit: a pixel is one cell.
    EXPECT_NEAR(landforge::metres_per_map_unit(f, pic) * landforge::map_units_per_pixel, l->land_size, 1e-3);
    current_scenery[0] = '\0';
    scenery_found = 0;
}
