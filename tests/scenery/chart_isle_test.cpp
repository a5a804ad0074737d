// The chart of a copy of Isle: its beacons, the ports written from the
// lighthouse beam and read back, and the symbols and contours over the
// whole island.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/world_state.h"
#include "core/log.h"
#include "platform/files.h"
#include "scenery/catalog.h"
#include "scenery/chart.h"
#include "scenery/land.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

class ChartIsle : public ::testing::Test {
protected:
    void SetUp() override {
        const fs::path generated = fs::path(QX_RUNTIME_DIR) / "scenery" / "Isle";
        ASSERT_TRUE(fs::exists(generated / "objects.txt")) << generated;
        fs::create_directories(fs::path(d.path()) / "scenery");
        fs::copy(generated, fs::path(d.path()) / "scenery" / "Isle");
        fs::remove(fs::path(d.path()) / "scenery" / "Isle" / "ports.txt");
        d.chdir_into();
        current_scenery[0] = '\0';
        list_sceneries();
        l = std::make_unique<land>();
        l->load_scenery("Isle");
        ASSERT_EQ(scenery_found, 1);
    }
    void TearDown() override {
        current_scenery[0] = '\0';
        scenery_found = 0;
    }
    testing_support::temp_dir d;
    std::unique_ptr<land> l;
};

TEST_F(ChartIsle, PortsWrittenThenReadBack) {
    chart_load(l.get());
    ASSERT_GT(chart.beacon_count, 0);
    bool beam = false;
    for (int i = 0; i < chart.beacon_count; ++i)
        beam = beam || (chart.beacons[i].group == 2 && chart.beacons[i].colour == 0xC0FFFF00u);
    EXPECT_TRUE(beam);
    ASSERT_GT(chart.port_count, 0);
    EXPECT_STREQ(chart.ports[0].name, "L000");
    const std::string written = d.read("scenery/Isle/ports.txt");
    EXPECT_EQ(written.rfind("\n"), written.size() - 1);
    EXPECT_NE(written.find("\tL000\n"), std::string::npos);
    const chart_port first = chart.ports[0];
    const int count = chart.port_count;
    chart_load(l.get());
    ASSERT_EQ(chart.port_count, count);
    EXPECT_STREQ(chart.ports[0].name, "L000");
    EXPECT_NEAR(chart.ports[0].column, first.column, 0.01);
    EXPECT_NEAR(chart.ports[0].row, first.row, 0.01);
    EXPECT_EQ(d.read("scenery/Isle/ports.txt"), written);
    // A two-word port name from a hand-written file.
    d.write("scenery/Isle/ports.txt", "1.5\t2.5\tOld Harbour\n");
    chart_load(l.get());
    ASSERT_EQ(chart.port_count, 1);
    EXPECT_STREQ(chart.ports[0].name, "Old Harbour");
    // Without a scenery the tables stay empty.
    scenery_found = 0;
    chart_load(l.get());
    EXPECT_EQ(chart.beacon_count + chart.port_count, 0);
}

// The detail map list: Isle's chart picture with its edges in degrees, on
// the chart conversions of the loaded scenery.
TEST_F(ChartIsle, DetailMapSitsOnTheSceneryGeometry) {
    EXPECT_FLOAT_EQ(chart_origin_x, 5.0f);
    EXPECT_FLOAT_EQ(chart_origin_y, -43.5f);
    EXPECT_FLOAT_EQ(chart_scale_y, 100.0f / 111120.0f);
    EXPECT_FLOAT_EQ(map_cell_size, 100.0f);
    chart_load(l.get());
    ASSERT_EQ(chart.map_count, 1);
    EXPECT_STREQ(chart.maps[0].name, "chart.jpg");
    EXPECT_NEAR(chart.maps[0].x1, map_x_to_chart(384), 1e-5);
    EXPECT_NEAR(chart.maps[0].x2, map_x_to_chart(640), 1e-5);
    EXPECT_NEAR(chart.maps[0].y1, -map_y_to_chart(383), 1e-5);  // south
    EXPECT_NEAR(chart.maps[0].y2, -map_y_to_chart(639), 1e-5);  // north
    EXPECT_GT(chart.maps[0].y2, chart.maps[0].y1);
}

// A group of 300 beacons: the table keeps 256 and says so once.
TEST_F(ChartIsle, ThreeHundredBeaconsStopAtTheTable) {
    std::string group = "300\n";
    for (int i = 0; i < 300; ++i)
        group += "Beam 0." + std::to_string(100 + i % 800) + " 0.5 0 6 255 255 220\n";
    group += "0\n";
    d.write("scenery/Isle/p001.def", group);
    log_text[0] = '\0';
    chart_load(l.get());
    EXPECT_EQ(chart.beacon_count, chart_max_beacons);
    const std::string log = log_text;
    const size_t first = log.find("more than 256 beacons");
    EXPECT_NE(first, std::string::npos);
    EXPECT_EQ(log.find("more than 256 beacons", first + 1), std::string::npos);
    // The symbols built from the full table stay within the geometry.
    chart_setup(l.get(), 0, 0, 1, 1, 0, 0, 1023, 1023, 5.0f, 1);
    EXPECT_LE(chart.triangle_count, chart_buffer_stop);
}

TEST_F(ChartIsle, SymbolsOnlyAboveZoomThree) {
    chart_load(l.get());
    chart_setup(l.get(), 0, 0, 1, 1, 0, 0, 1023, 1023, 4.0f, 7);
    EXPECT_EQ(chart.owner, 7);
    EXPECT_GT(chart.triangle_count, 0);  // the beacons' discs
    EXPECT_GT(chart.line_count, 0);      // contours round the island
    float lo = 0, hi = 0;
    chart_depth_range(l.get(), 0, 0, 1023, 1023, &lo, &hi);
    EXPECT_LT(lo, 0.0f);
    EXPECT_EQ(hi, 0.0f);
    chart_setup(l.get(), 0, 0, 1, 1, 0, 0, 1023, 1023, 3.0f, 7);
    EXPECT_EQ(chart.triangle_count, 0);
    EXPECT_GT(chart.line_count, 0);
}

}  // namespace

namespace {

TEST_F(ChartIsle, DepthSamplesRowsFirst) {
    // A point where the water and its mirror across the diagonal differ (the
    // island is not symmetric): the depth follows the row, then the column.
    int found = 0;
    for (int r = 8; r < 1016 && !found; r += 8)
        for (int c = 8; c < 1016 && !found; c += 8) {
            const float h = l->grid_height(r - 0.5f, c - 0.5f);
            const float mirrored = l->grid_height(c - 0.5f, r - 0.5f);
            if (h < -1.0f && mirrored >= 0.0f) {
                EXPECT_FLOAT_EQ(chart_map_depth(l.get(), static_cast<float>(c), static_cast<float>(r)), h);
                EXPECT_FLOAT_EQ(chart_map_depth(l.get(), static_cast<float>(r), static_cast<float>(c)), 0.0f);
                found = 1;
            }
        }
    EXPECT_TRUE(found);
}

}  // namespace

#include "graphics/d3d_app.h"
#include "tests/graphics/program_device.h"

namespace {

// The overlay drawn over the whole back buffer (identity transforms, the
// chart rectangle -1..1): contour lines round the island and the beacons'
// discs in their colours; nothing for another owner.
TEST_F(ChartIsle, OverlayDrawsForItsOwnerOnly) {
    ASSERT_TRUE(gfx_test::open_program_device("chart", 128, 128));
    gfx::device* dev = d3d_device;
    auto frame_pixels = [&](int32_t owner) {
        device_clear(gfx::clear_target | gfx::clear_zbuffer, 0xFFFFFFFFu, 1.0f, 0);
        set_render_states(true);
        dev->set_render_state(gfx::rs_fogenable, 0);
        dev->set_render_state(gfx::rs_zenable, 0);
        for (uint32_t t : {gfx::ts_world, gfx::ts_view, gfx::ts_projection})
            dev->set_transform(t, mat4_identity());
        const uint32_t fvf = dev->get_fvf();
        chart_draw_overlay(owner, nullptr);
        EXPECT_EQ(dev->get_fvf(), fvf);
        std::vector<uint32_t> px;
        EXPECT_TRUE(dev->read_back_buffer(px));
        return px;
    };
    chart_load(l.get());
    ASSERT_GT(chart.port_count, 0);
    // A quarter of the grid (zoom 4) centred on the lighthouse.
    const float gx0 = chart.ports[0].column - 128, gz0 = chart.ports[0].row - 128;
    chart_setup(l.get(), -1, -1, 1, 1, gx0, gz0, gx0 + 256, gz0 + 256, 4.0f, 3);
    int ink = 0, yellow = 0;
    for (uint32_t c : frame_pixels(3)) {
        ink += (c & 0x00FFFFFF) != 0x00FFFFFF;
        const int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
        yellow += r > 200 && g > 200 && b < 150;
    }
    EXPECT_GT(ink, 50);
    EXPECT_GT(yellow, 0);  // the lighthouse beam's disc
    int other = 0;
    for (uint32_t c : frame_pixels(4))
        other += (c & 0x00FFFFFF) != 0x00FFFFFF;
    EXPECT_EQ(other, 0);
    gfx_test::close_program_device();
}

}  // namespace
