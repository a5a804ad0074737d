// The sea's generated pictures: the same bytes in every run, tileable, and
// the caustic frames loop from the last back to the first.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/gfx.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Reads the file in binary mode, so the bytes compared are exactly those on disk, with no newline
// translation.
std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A failed decode is recorded as a test failure naming the file, but the test goes on with
// whatever `img` then holds.
gfx::image load(const std::string& name) {
    gfx::image img;
    EXPECT_TRUE(gfx::decode_image(read_all(fs::path(QX_RUNTIME_DIR) / "models" / name), img, name.c_str())) << name;
    return img;
}

// The low byte of the ARGB pixel, indexed row by row (y * width + x).
int grey(const gfx::image& img, int x, int y) { return static_cast<int>(img.argb[static_cast<size_t>(y) * img.width + x] & 0xFF); }

// Mean difference of neighbouring columns across the seam (last to first)
// over the mean difference of neighbouring columns inside.
double seam_ratio(const gfx::image& img) {
    // For a 256-wide picture each row compares column 255 with column 0, and column 128 with 129.
    // The `max` keeps a flat interior from dividing by zero.
    double seam = 0, inside = 0;
    for (int y = 0; y < img.height; ++y) {
        seam += std::abs(grey(img, img.width - 1, y) - grey(img, 0, y));
        inside += std::abs(grey(img, img.width / 2, y) - grey(img, img.width / 2 + 1, y));
    }
    return seam / std::max(1.0, inside);
}

// Mean absolute difference of the low bytes over every pixel of `a`. `b` must hold at least as
// many pixels.
double frame_difference(const gfx::image& a, const gfx::image& b) {
    double d = 0;
    for (size_t i = 0; i < a.argb.size(); ++i)
        d += std::abs(static_cast<int>(a.argb[i] & 0xFF) - static_cast<int>(b.argb[i] & 0xFF));
    return d / static_cast<double>(a.argb.size());
}

// The generator writes into a fresh folder, and each sea picture it makes must equal, byte for
// byte, the copy the program ships.
TEST(SeaContent, GeneratedAgainGivesTheSameBytes) {
    testing_support::temp_dir dir;
    const std::string cmd = std::string(QX_BINARY_DIR) + "/content/generate/qx_contentgen " + dir.path();
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    int compared = 0;
    for (const auto& e : fs::directory_iterator(fs::path(dir.path()) / "models")) {
        const std::string name = e.path().filename().string();
        // `rfind(prefix, 0) == 0` is a starts-with test.
        if (name.rfind("water", 0) != 0 && name.rfind("waves", 0) != 0 && name != "spray.jpg" && name != "refmap.jpg")
            continue;
        EXPECT_EQ(read_all(e.path()), read_all(fs::path(QX_RUNTIME_DIR) / "models" / name)) << name;
        ++compared;
    }
    // The count catches a file that was never generated, since such a file is skipped rather than
    // failed.
    EXPECT_EQ(compared, 10 + 1 + 1 + 1 + 32);
}

TEST(SeaContent, PicturesTileAndTheCausticsLoop) {
    for (const char* name : {"water000.jpg", "water007.jpg", "spray.jpg", "waves000.jpg", "waves019.jpg"}) {
        const gfx::image img = load(name);
        ASSERT_EQ(img.width, 256);
        ASSERT_EQ(img.height, 256);
        EXPECT_LT(seam_ratio(img), 2.5) << name;
    }
    const gfx::image first = load("waves000.jpg"), second = load("waves001.jpg"), last = load("waves031.jpg");
    // The step between two neighbouring frames is the yardstick for the wrap from the last frame
    // back to the first.
    const double step = frame_difference(first, second);
    EXPECT_GT(step, 0.5);                                  // the frames move
    EXPECT_LT(frame_difference(last, first), 2.0 * step);  // and 31 flows into 0 like any other step
}

}  // namespace
