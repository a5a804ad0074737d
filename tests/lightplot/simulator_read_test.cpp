// The beacon files as both sides read them: the editor's fixtures and the
// generated beacons of Isle give the simulator's reader the editor's counts,
// times, flags and sector rows, and the mount that the editor keeps as text.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "scenery/blinker.h"
#include "tools/lightplot/beacon_file.h"

namespace fs = std::filesystem;

namespace {

std::string read_all(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

void expect_same(const fs::path& p) {
    SCOPED_TRACE(p.string());
    lightplot::beacon editor;
    std::string error;
    ASSERT_TRUE(lightplot::read_beacon_file(p, editor, error)) << error;
    beacon_def sim;
    ASSERT_TRUE(parse_beacon_def(read_all(p), sim, error)) << error;
    ASSERT_EQ(sim.step_count, std::min<int>(editor.segment_count, beacon_def::max_steps));
    for (int i = 0; i < sim.step_count; ++i) {
        EXPECT_FLOAT_EQ(sim.end_times[i], editor.segments[i + 1][0]) << i;
        EXPECT_EQ(sim.on_flags[i], editor.segments[i + 1][1] > 0 ? 1 : 0) << i;
    }
    ASSERT_EQ(sim.sector_count, std::min<int>(editor.sector_count, beacon_def::max_sectors));
    for (int i = 0; i < sim.sector_count; ++i)
        for (int k = 0; k < 4; ++k)
            EXPECT_FLOAT_EQ(sim.sectors[i][k], editor.sectors[i + 1][k]) << i << " " << k;
    // The mount is what the editor keeps after the sectors.
    std::string kept;
    for (int i = 0; i < editor.kept_line_count; ++i)
        kept += editor.kept_lines[i] + " ";
    if (sim.has_mount)
        EXPECT_NE(kept.find(sim.mount_name), std::string::npos) << kept;
}

TEST(BeaconFilesBothWays, EditorFixturesReadTheSame) {
    const fs::path f = fs::path(LIGHTPLOT_FIXTURES);
    for (const char* name : {"beacons/blink1.def", "beacons/Blink_Harbour.DEF", "expected_edit.def"})
        expect_same(f / name);
}

TEST(BeaconFilesBothWays, GeneratedBeaconsOfIsle) {
    const fs::path isle = fs::path(QX_RUNTIME_DIR) / "scenery" / "Isle";
    for (const char* name : {"blinkRG.def", "blinkL.def"}) {
        expect_same(isle / name);
        // The editor writes them back byte for byte.
        lightplot::beacon b;
        std::string error;
        ASSERT_TRUE(lightplot::read_beacon_file(isle / name, b, error)) << error;
        EXPECT_EQ(lightplot::format_beacon(b), read_all(isle / name)) << name;
    }
}

}  // namespace
