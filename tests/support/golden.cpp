/*
 * Compares a rendered frame, given as packed 0xRRGGBB pixels, with a golden PNG, or rewrites that
 * PNG when QX_UPDATE_GOLDEN asks for it. The frame passes only if its size matches, few enough
 * pixels differ beyond the channel tolerance, and the mean difference stays low. A failing frame
 * is saved to a temporary folder so it can be viewed.
 */
#include "tests/support/golden.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb/stb_image.h>

namespace testing_support {

namespace {

// The top byte of each pixel is dropped, and red, green and blue follow as three bytes.
std::vector<uint8_t> to_rgb(const std::vector<uint32_t>& px) {
    std::vector<uint8_t> rgb;
    rgb.reserve(px.size() * 3);
    for (uint32_t c : px) {
        rgb.push_back(static_cast<uint8_t>(c >> 16));
        rgb.push_back(static_cast<uint8_t>(c >> 8));
        rgb.push_back(static_cast<uint8_t>(c));
    }
    return rgb;
}

}  // namespace

bool write_png(const std::string& path, const std::vector<uint32_t>& px, int w, int h) {
    // Pixels past w*h are still converted, but the writer reads only h rows of w*3 bytes.
    if (w <= 0 || h <= 0 || px.size() < static_cast<size_t>(w) * static_cast<size_t>(h))
        return false;
    const std::vector<uint8_t> rgb = to_rgb(px);
    return stbi_write_png(path.c_str(), w, h, 3, rgb.data(), w * 3) != 0;
}

bool updating_goldens() {
    const char* v = std::getenv("QX_UPDATE_GOLDEN");
    // Any non-empty value other than "0" turns updating on.
    return v && *v && std::strcmp(v, "0") != 0;
}

void expect_like_golden(const std::vector<uint32_t>& px, int w, int h, const std::string& path,
                        const golden_tolerance& tolerance) {
    ASSERT_GT(w, 0);
    ASSERT_GT(h, 0);
    ASSERT_EQ(px.size(), static_cast<size_t>(w) * static_cast<size_t>(h)) << path;
    if (updating_goldens()) {
        ASSERT_TRUE(write_png(path, px, w, h)) << "cannot write " << path;
        std::printf("golden picture written: %s\n", path.c_str());
        return;
    }
    int gw = 0, gh = 0, channels = 0;
    // Asking for 3 channels makes the buffer RGB whatever the file stores, so pixel k sits at 3k.
    stbi_uc* rgb = stbi_load(path.c_str(), &gw, &gh, &channels, 3);
    ASSERT_NE(rgb, nullptr) << path << ": " << stbi_failure_reason()
                            << " (QX_UPDATE_GOLDEN=1 makes the picture)";
    const bool same_size = gw == w && gh == h;
    int differing = 0;
    double sum = 0;
    if (same_size)
        for (size_t k = 0; k < px.size(); ++k) {
            const uint32_t c = px[k];
            // A pixel's difference is its largest channel difference: 0x00FF8040 against (250,
            // 128, 70) gives 5, 0 and 6, so 6.
            const int d = std::max({std::abs(static_cast<int>((c >> 16) & 0xFF) - rgb[3 * k]),
                                    std::abs(static_cast<int>((c >> 8) & 0xFF) - rgb[3 * k + 1]),
                                    std::abs(static_cast<int>(c & 0xFF) - rgb[3 * k + 2])});
            differing += d > tolerance.channel;
            sum += d;
        }
    stbi_image_free(rgb);
    // A size mismatch skips the comparison and always fails.
    const double mean = same_size ? sum / static_cast<double>(px.size()) : 0.0;
    // The product is truncated: a share of 0.01 allows 10 of 1000 pixels, but only 1 of 150.
    const int allowed = static_cast<int>(tolerance.differing_share * static_cast<double>(px.size()));
    const bool ok = same_size && differing <= allowed && mean < tolerance.mean;
    if (ok)
        return;
    std::error_code ec;
    const std::filesystem::path dir = std::filesystem::temp_directory_path(ec) / "qx-golden-failures";
    std::filesystem::create_directories(dir, ec);
    // The saved frame takes the golden's file name, so a later failure of the same golden
    // overwrites it.
    const std::string actual = (dir / std::filesystem::path(path).filename()).string();
    const bool kept = write_png(actual, px, w, h);
    if (!same_size)
        ADD_FAILURE() << path << " is " << gw << " x " << gh << ", the frame " << w << " x " << h;
    else
        ADD_FAILURE() << path << ": " << differing << " pixels differ by more than " << tolerance.channel
                      << " in a channel (at most " << allowed << "), mean difference " << mean << " (below "
                      << tolerance.mean << ")";
    if (kept)
        std::printf("the frame that failed: %s\n", actual.c_str());
}

}  // namespace testing_support
